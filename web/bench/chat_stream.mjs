// Measures Wemi's chat view in the real web view of a test build while a long answer streams in:
//   TUVORA_BIN=build/<name>/src/tuvora xvfb-run -a -s "-screen 0 1920x1080x24" node web/bench/chat_stream.mjs
// A chat of 40 earlier messages, then a 20,000-word Markdown answer with code played back in about
// 3,000 deltas, one due every 10 ms, through the panel's chat view and the assistant's own state.
// Prints the frame times on the page's thread (time between animation frames), the long tasks and
// how often the earlier messages rendered again, each beside its goal.
import { launch, openWindow, waitFor } from "../../e2e/lib/harness.mjs";

const app = await launch();
try {
  await openWindow(app, "chat-stream-bench", "index.html?surface=gallery&page=chat-stream");
  await waitFor(() => app.session.execute("return !!window.__tuvoraChatStreamBench"), { what: "the bench hooks" });
  // One script for the whole run: nothing else talks to the page while it is measured.
  await app.session.timeouts({ script: 300000 });
  const r = await app.session.run("return window.__tuvoraChatStreamBench.run()");
  const verdict = (ok) => (ok ? "ok" : "MISSED");
  console.log(`${r.words} words in ${r.deltas} deltas after ${r.earlierMessages} messages: streamed in ${(r.streamMs / 1000).toFixed(1)} s, ${r.frames} frames`);
  console.log(`median frame: ${r.medianFrameMs} ms (goal at most 16.7 ms) ${verdict(r.medianFrameMs <= 16.7)}`);
  console.log(`95th percentile frame: ${r.p95FrameMs} ms (goal at most 33 ms) ${verdict(r.p95FrameMs <= 33)}`);
  if (r.longTasks)
    console.log(`long tasks over 50 ms: ${r.longTasks.over50}, longest ${r.longTasks.longestMs} ms (goal none) ${verdict(r.longTasks.over50 === 0)}`);
  else
    console.log(
      `longest frame: ${r.longestFrameMs} ms (goal at most 50 ms; this web view reports no long tasks, so the longest gap between frames stands in) ${verdict(r.longestFrameMs <= 50)}`,
    );
  console.log(
    `earlier messages while the answer streams: ${r.earlierRenders} component renders, ${r.earlierMutations} DOM changes, ${r.earlierReplaced} replaced (goal 0 each) ${verdict(r.earlierRenders === 0 && r.earlierMutations === 0 && r.earlierReplaced === 0)}`,
  );
  // The turn's start and end hide and show "Remember this" under every earlier message, once each.
  console.log(`earlier messages over the whole turn, its start and end included: ${r.turnRenders} component renders, ${r.turnMutations} DOM changes`);
  if (r.earlierRenders < 0) console.log("the streaming answer was never seen on screen: no in-stream figure");
} finally {
  await app.stop();
}
