// The settings page: its sections, the confirmation every card uses, the settings row, and the
// places where other parts of the interface put their cards.
export { SettingsPage } from "./SettingsPage";
export { ConfirmProvider, useConfirm, CONFIRM_MS, type Confirm } from "./confirm";
export { SettingsRow, RowPlaceholders, type SettingsRowProps } from "./SettingsRow";
export { installSettingsPieces, SettingsPiecesProvider, useSettingsPieces, type SettingsPieces, type Placed } from "./settingsPieces";
export { useCardSettings, writeSettings, confirmedChange } from "./useCardSettings";
export { audioDaysOf } from "./general";
