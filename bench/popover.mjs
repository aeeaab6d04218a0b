// The popover from the toggle to its first frame on screen, in the real program (a release build with
// the test-only commands), with the full page: the sample semester's greeting, next up and due list
// drawn before the timing starts. Two readings, each the median of 20 openings (goal under 100 ms):
// the toolkit's first frame of the window after the toggle (test_popover_paint), and the popover page's
// own first frame after it turns visible, timed from the orb's click handler sending the toggle (both
// pages read the same clock: the wall time at their start plus their monotonic time since).
// Run through bench/run.
import { launch, showSample, waitFor } from "../e2e/lib/harness.mjs";

const RUNS = 20;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const app = await launch();
try {
  const main = await app.session.windowHandle();
  await showSample(app);
  const popover = await app.window("wemi-popover");
  await app.invoke("test_popover_paint");
  await waitFor(
    () =>
      app.session.execute(
        "return /Alex/.test(document.querySelector('.wemi-greeting')?.textContent ?? '') && !!document.querySelector('[aria-label=\"Next up\"] button')",
      ),
    { what: "the popover's full page" },
  );
  // Closed through its own page before each opening, so that each toggle opens it; timed from main,
  // as a shortcut or the tray opens it.
  const closePopover = async () => {
    await app.session.switchTo(popover);
    if ((await app.invoke("test_window", { label: "wemi-popover" })).visible) await app.invoke("wemi_popover_close");
    await waitFor(async () => !(await app.invoke("test_window", { label: "wemi-popover" })).visible, { what: "the popover hidden" });
  };
  const toolkit = [];
  for (let i = 0; i < RUNS; i++) {
    await closePopover();
    await app.session.switchTo(main);
    toolkit.push(await app.invoke("test_popover_paint"));
  }

  // The page's side: each time it turns visible it notes the end of its first frame after that.
  await app.session.switchTo(popover);
  await app.session.execute(`
    window.__shownAt = [];
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState !== "visible") return;
      requestAnimationFrame(() => {
        const after = new MessageChannel();
        after.port1.onmessage = () => window.__shownAt.push(performance.timeOrigin + performance.now());
        after.port2.postMessage(0);
      });
    });
    return 1;`);
  const orb = await app.window("wemi-orb");
  const page = [];
  for (let i = 0; i < RUNS; i++) {
    await closePopover();
    await app.session.run("window.__shownAt = []; return 1");
    await app.session.switchTo(orb);
    const sentAt = await app.session.run("const at = performance.timeOrigin + performance.now(); await window.__TUVORA_IPC__.invoke('wemi_popover_toggle'); return at;");
    await app.session.switchTo(popover);
    const shownAt = await waitFor(() => app.session.execute("return window.__shownAt.length > 0 ? window.__shownAt.splice(0).at(-1) : null"), {
      what: "the popover's first frame",
    });
    page.push(shownAt - sentAt);
  }
  const f = (ms) => `${ms.toFixed(1)} ms`;
  const verdict = (ms) => (ms < 100 ? "met" : "missed");
  console.log(`popover open to the toolkit's first frame, full page: median ${f(median(toolkit))} of ${RUNS} (goal under 100 ms: ${verdict(median(toolkit))})`);
  console.log(`popover open to the page's first frame, full page: median ${f(median(page))} of ${RUNS}, most ${f(Math.max(...page))} (goal under 100 ms: ${verdict(median(page))})`);
} finally {
  await app.stop();
}
