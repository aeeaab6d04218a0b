// The 24 settings keys, in the order of the record that `loadSettings` answers. No other key is
// ever written through the settings store.
export const SETTING_KEYS = [
  "vaultPath",
  "vaultInclude",
  "canvasBaseUrl",
  "quickModel",
  "deepModel",
  "floatingOrb",
  "wemiLook",
  "wemiAccent",
  "wemiNotify",
  "wemiQuietFrom",
  "wemiQuietTo",
  "wemiCitation",
  "wemiHome",
  "wemiNoNotch",
  "wemiPeek",
  "wemiSneak",
  "canvasTokenExpires",
  "macWidgets",
  "recordingAudioDays",
  "wemiPoint",
  "wemiPointChord",
  "wemiPointSpeak",
  "wemiPointActions",
  "wemiPointTalkBack",
] as const;

export type SettingKey = (typeof SETTING_KEYS)[number];

// Every value is text; `vaultPath` alone may be null, when native code knows no home folder.
export type Settings = { [K in SettingKey]: K extends "vaultPath" ? string | null : string };

export function isSettingKey(key: string): key is SettingKey {
  return (SETTING_KEYS as readonly string[]).includes(key);
}
