// Events between windows, moving the window by a drag, and the folders the system names.
import { invoke } from "../invoke";

export const emit = (event: string, payload?: unknown) => invoke<null>("plugin:event|emit", { event, payload });
export const emitTo = (label: string, event: string, payload?: unknown) =>
  invoke<null>("plugin:event|emit_to", { target: label, event, payload });

export const startDragging = () => invoke<null>("plugin:window|start_dragging");

// The notes layer's default folder (in Documents), the chooser's starting folders (under Home) and
// the application data folder (the widget feed).
export type Directory = "Document" | "Home" | "AppData";
export const resolveDirectory = (directory: Directory, path?: string) =>
  invoke<string>("plugin:path|resolve_directory", { directory, path });
