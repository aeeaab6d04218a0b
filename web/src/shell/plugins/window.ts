// Events between windows, and moving the window by a drag.
import { invoke } from "../invoke";

export const emit = (event: string, payload?: unknown) => invoke<null>("plugin:event|emit", { event, payload });
export const emitTo = (label: string, event: string, payload?: unknown) =>
  invoke<null>("plugin:event|emit_to", { target: label, event, payload });

export const startDragging = () => invoke<null>("plugin:window|start_dragging");
