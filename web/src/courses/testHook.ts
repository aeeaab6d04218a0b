// Test builds of the program (the ones that answer the test-only command below) put the Canvas
// client on the window, so that end-to-end tests and benchmarks can time and count its reads. A
// released program never does.
import { invoke, isDesktop } from "../shell";
import { canvasSnapshot, clearCanvasCache } from "./canvas";
import { CANVAS_TOOLS } from "./canvasReads";
import { saveMaterial, unsavedFiles } from "./materials";

declare global {
  interface Window {
    __tuvoraCanvas?: Record<string, (...args: never[]) => unknown>;
  }
}

export async function exposeCanvasForTests(): Promise<void> {
  if (!isDesktop()) return;
  try {
    await invoke("test_caller");
  } catch {
    return;
  }
  window.__tuvoraCanvas = {
    canvasSnapshot: (force: boolean) => canvasSnapshot(force),
    clearCanvasCache,
    tool: (name: string, args: Record<string, unknown>) => CANVAS_TOOLS[name]!(args ?? {}),
    unsavedFiles: (unit: string) => unsavedFiles(unit),
    saveMaterial: (fileId: string, unit: string, folder: string) => saveMaterial(fileId, unit, folder),
  };
}
