// Test builds only (the ones that answer `test_caller`): the end-to-end tests drive the overlay with
// the same reading of an answer the surface uses, since they cannot import the page's modules.
import { invoke, isDesktop } from "../shell";
import { describeCapture, marksForStep, splitAnswer, stripDirectives } from "./model";

export async function exposePointForTests(): Promise<void> {
  if (!isDesktop()) return;
  try {
    await invoke("test_caller");
  } catch {
    return;
  }
  window.__TUVORA_TEST__ = { ...window.__TUVORA_TEST__, point: { describeCapture, splitAnswer, marksForStep, stripDirectives } };
}
