import { lineDiff } from "./workspaceText";

// Figures of the workspace's draft diff in the real web view, for the benchmark run: the least time
// of a few diffs between a snapshot and a draft of the given lengths, every tenth line changed.

declare global {
  interface Window {
    __tuvoraWorkspaceBench?: { diff: typeof diff };
  }
}

function diff(lines: number, runs = 5): { ms: number; added: number; removed: number } {
  const before = Array.from({ length: lines }, (_, i) => `Line ${i} of the draft, with a few words on it.`).join("\n");
  const after = before
    .split("\n")
    .map((l, i) => (i % 10 === 0 ? `${l} Changed.` : l))
    .join("\n");
  let best = Infinity;
  let result = lineDiff(before, after);
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    result = lineDiff(before, after);
    best = Math.min(best, performance.now() - t0);
  }
  return { ms: Math.round(best * 10) / 10, added: result.added, removed: result.removed };
}

export function WorkspaceBench() {
  window.__tuvoraWorkspaceBench = { diff };
  return <p>Workspace bench</p>;
}
