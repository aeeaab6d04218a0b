// Events between windows, and what the interface asks about windows, paths and the application.
import { invoke } from "../invoke";

export const emit = (event: string, payload?: unknown) => invoke<null>("plugin:event|emit", { event, payload });
export const emitTo = (label: string, event: string, payload?: unknown) =>
  invoke<null>("plugin:event|emit_to", { target: label, event, payload });

export type Directory = "AppData" | "AppConfig" | "AppCache" | "AppLog" | "Document" | "Home" | "Temp";
export const resolveDirectory = (directory: Directory, path?: string) =>
  invoke<string>("plugin:path|resolve_directory", { directory, path });
export const joinPath = (...paths: string[]) => invoke<string>("plugin:path|join", { paths });

export const appVersion = () => invoke<string>("plugin:app|version");
export const appName = () => invoke<string>("plugin:app|name");

export const innerSize = (label?: string) => invoke<{ width: number; height: number }>("plugin:window|inner_size", { label });
export const isFocused = (label?: string) => invoke<boolean>("plugin:window|is_focused", { label });
export const windowTheme = () => invoke<"light" | "dark">("plugin:window|theme");
export const startDragging = () => invoke<null>("plugin:window|start_dragging");
