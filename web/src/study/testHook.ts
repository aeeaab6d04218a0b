// Test builds of the program (the ones that answer the test-only command below) put the scheduler's
// steps and the review store on the window, so that benchmarks can time them in the real web view.
// A released program never does.
import { invoke, isDesktop } from "../shell";
import { recordReview } from "./deck";
import { newState } from "./reviewState";
import { cardKey, dueQueue, gradeCard, scheduleCards } from "./scheduler";
import { readStore, writeStore } from "./store";

declare global {
  interface Window {
    __tuvoraStudy?: Record<string, (...args: never[]) => unknown>;
  }
}

export async function exposeStudyForTests(): Promise<void> {
  if (!isDesktop()) return;
  try {
    await invoke("test_caller");
  } catch {
    return;
  }
  window.__tuvoraStudy = { cardKey, newState, gradeCard, scheduleCards, dueQueue, readStore, writeStore, recordReview };
}
