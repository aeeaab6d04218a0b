// Test builds (the ones that answer the test-only command) let end-to-end tests find where the graph
// drew each note, so that a test can press one as a person would. A released program never does.
import { invoke, isDesktop } from "../shell";
import { graphNodesOnPage } from "./GraphView";

declare global {
  interface Window {
    __tuvoraBrain?: { graphNodes: typeof graphNodesOnPage };
  }
}

export async function exposeForTests(): Promise<void> {
  if (!isDesktop()) return;
  try {
    await invoke("test_caller");
  } catch {
    return;
  }
  window.__tuvoraBrain = { graphNodes: graphNodesOnPage };
}
