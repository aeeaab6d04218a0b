// The interface's only way to native code: typed calls, channels, events and the desktop check.
export { invoke, Channel } from "./invoke";
export { listen, once, type Unlisten } from "./events";
export { isDesktop, InvokeError, type Payload } from "./transport";
export { FakeBridge, installFakeBridge, restoreBridge } from "./fake";
export { haptic, type HapticPattern } from "./haptics";
export { secretDelete, secretExists, secretSet, type SecretKey } from "./secrets";
export * as fs from "./plugins/fs";
export { Store, type StoreFile } from "./plugins/store";
export * as dialog from "./plugins/dialog";
export { openUrl } from "./plugins/opener";
export * as shellWindow from "./plugins/window";
export * as updater from "./plugins/updater";
export type { UpdateHandle, DownloadEvent } from "./plugins/updater";
