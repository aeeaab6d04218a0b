// Measures the assessment workspace's draft diff in the real web view of a test build:
//   TUVORA_BIN=build/<name>/src/tuvora xvfb-run -a -s "-screen 0 1920x1080x24" node web/bench/workspace.mjs
// Prints the least time of five diffs of a 1,200-line snapshot against a 1,200-line draft with every
// tenth line changed (goal under 100 ms), the largest the line-by-line diff takes.
import { launch, waitFor } from "../../e2e/lib/harness.mjs";

const app = await launch();
try {
  const known = await app.session.windowHandles();
  await app.invoke("test_open_window", { label: "workspace-bench", url: "index.html?surface=gallery&page=workspace" });
  const handle = await waitFor(async () => (await app.session.windowHandles()).find((h) => !known.includes(h)), { what: "the bench window" });
  await app.session.switchTo(handle);
  await waitFor(() => app.session.execute("return !!window.__tuvoraWorkspaceBench"), { what: "the bench hooks" });
  const r = await app.session.run("return window.__tuvoraWorkspaceBench.diff(1200)");
  console.log(`1,200 × 1,200 lines: ${r.ms} ms (least of 5), ${r.added} added, ${r.removed} removed`);
} finally {
  await app.stop();
}
