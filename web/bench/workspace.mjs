// Measures the assessment workspace's draft diff in the real web view of a test build:
//   TUVORA_BIN=build/<name>/src/tuvora xvfb-run -a -s "-screen 0 1920x1080x24" node web/bench/workspace.mjs
// Prints the least time of five diffs of a 1,200-line snapshot against a 1,200-line draft with every
// tenth line changed (goal under 100 ms), the largest the line-by-line diff takes.
import { launch, openWindow, waitFor } from "../../e2e/lib/harness.mjs";

const app = await launch();
try {
  await openWindow(app, "workspace-bench", "index.html?surface=gallery&page=workspace");
  await waitFor(() => app.session.execute("return !!window.__tuvoraWorkspaceBench"), { what: "the bench hooks" });
  const r = await app.session.run("return window.__tuvoraWorkspaceBench.diff(1200)");
  console.log(`1,200 × 1,200 lines: ${r.ms} ms (least of 5), ${r.added} added, ${r.removed} removed`);
} finally {
  await app.stop();
}
