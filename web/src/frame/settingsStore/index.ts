// The settings store: the only way screens read and write settings.json.
export { loadSettings, setSetting, forgetSettingsMemos, DESKTOP_ONLY, CANVAS_BASE_EVENT, MAC_WIDGETS_EVENT } from "./store";
export { loadSettings as readSettings, loadSettingsOf as readSettingsOf, setSetting as writeSetting } from "./store";
export { cleanSetting, isOn } from "./clean";
export { SETTING_KEYS, isSettingKey, type SettingKey, type Settings } from "./keys";
export { useCanvasSite } from "./canvasSite";
