// The popover from the toggle to its first frame on screen, in the real program (a release build with
// the test-only commands): the median of 20 openings. Run through bench/run.
import { launch } from "../e2e/lib/harness.mjs";

const app = await launch();
try {
  await app.invoke("test_popover_paint");
  const times = [];
  for (let i = 0; i < 20; i++) times.push(await app.invoke("test_popover_paint"));
  times.sort((a, b) => a - b);
  console.log(`popover open to first paint: median ${times[10].toFixed(1)} ms of 20 (goal under 100 ms)`);
} finally {
  await app.stop();
}
