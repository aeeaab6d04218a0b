// The desktop plug-ins the interface calls: files, dialogs, the opener, the store, the window and updates.
export * as fs from "./fs";
export * as dialog from "./dialog";
export * as shellWindow from "./window";
export * as updater from "./updater";
export { Store, type StoreFile } from "./store";
export { openUrl } from "./opener";
export type { DownloadEvent, UpdateHandle } from "./updater";
