// The interface's only way to native code: typed calls, channels, events and the desktop check.
export { invoke, Channel } from "./invoke";
export { listen, once, type Unlisten } from "./events";
export { isDesktop, InvokeError, type Payload, type Transport } from "./transport";
export { FakeBridge, installFakeBridge, restoreBridge } from "./fake";
export { haptic, type HapticPattern } from "./haptics";
export { secretDelete, secretExists, secretSet, type SecretKey } from "./secrets";
export { fs, dialog, shellWindow, updater, Store, openUrl, type StoreFile, type UpdateHandle, type DownloadEvent } from "./plugins";
export { pointBridge, pointEvents, POINT_DESKTOP_ONLY } from "./point";
