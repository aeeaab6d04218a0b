// What a student waits for and what the program holds while it sits open, in the real program under
// Xvfb through WebDriver: the time from process start until the launch overlay has removed itself
// and Today takes input, with the overlay's frame times; the memory after ten minutes idle on Today;
// and the memory after every page of the frame has been opened and closed 20 times (growth there
// is a leak), split by process, and what stays of it once the main window's page has collected its
// garbage. Run through bench/run.
//   TUVORA_BIN=<tuvora of a build with the test-only commands> node bench/launch.mjs
// TUVORA_BENCH_STARTS (default 7) counts the timed starts; TUVORA_BENCH_IDLE_S (default 600)
// shortens the idle reading for a quick check.
import { readFileSync } from "node:fs";
import { launch, makeHome } from "../e2e/lib/harness.mjs";
import { byProcess, median, totalMiB } from "./processes.mjs";

const starts = Number(process.env.TUVORA_BENCH_STARTS ?? 7);
const idleS = Number(process.env.TUVORA_BENCH_IDLE_S ?? 600);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// When a process started, in ms since the epoch (to the kernel's clock tick). The kernel gives the
// start in ticks since boot; the boot's own instant comes from the time since boot, not from the
// boot time in /proc/stat, which is in whole seconds and would put every start up to a second early.
function startedAtMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const ticks = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]);
  const boot = Date.now() - Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]) * 1000;
  return boot + (ticks * 1000) / 100;
}

// The page's record of its launch: when the overlay went (ms since the epoch) and the frame times.
// Where pages are drawn without GL (always under this harness, and on a machine without a GPU), the
// worker's frames reach the screen only with the page's own, so the page's frames are counted too,
// from when the session can first reach the page (the screens are in by then) until the overlay has
// gone.
async function launchRecord(app) {
  return app.session.run(`
    const wait = (ms) => new Promise((r) => setTimeout(r, ms));
    const shown = [];
    let last = null;
    let watching = document.querySelector(".launch-overlay") !== null;
    const watch = (t) => {
      if (last !== null) shown.push(t - last);
      last = t;
      if (watching) requestAnimationFrame(watch);
    };
    if (watching) requestAnimationFrame(watch);
    for (let i = 0; i < 600 && performance.getEntriesByName("tuvora-launch-gone").length === 0; i++) await wait(50);
    watching = false;
    const gone = performance.getEntriesByName("tuvora-launch-gone")[0];
    const frames = performance.getEntriesByName("tuvora-launch")[0];
    const nav = performance.getEntriesByType("navigation")[0];
    return {
      origin: performance.timeOrigin,
      loadEnd: nav ? nav.loadEventEnd : null,
      // When the first frame was drawn: the last one less every gap between them.
      firstFrame: frames ? frames.startTime - frames.detail.gaps.reduce((a, b) => a + b, 0) : null,
      goneAt: gone ? performance.timeOrigin + gone.startTime : null,
      frames: frames ? frames.detail : null,
      today: location.hash === "#/today" && !document.querySelector(".launch-overlay"),
      shown,
    };
  `);
}

const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];

// With motion on: a home with toolkit animations off makes the page prefer reduced motion, and the
// overlay would show only its still mark.
const home = makeHome("tuvora-bench-launch-", { motion: true });
// The warm-up fills the caches and ends the guided tour, so every timed start opens on Today.
await (await launch({ home })).stop({ keepHome: true });

const waits = [];
const pageStarts = [];
const loads = [];
const firstFrames = [];
const gaps = [];
const draws = [];
const frameCounts = [];
const threads = new Set();
const shownGaps = [];
const shownSpans = [];
for (let i = 0; i < starts; i++) {
  const app = await launch({ home });
  try {
    const pid = app.pid();
    const record = await launchRecord(app);
    if (record.goneAt === null || !record.today) throw new Error("the launch overlay did not leave Today");
    const started = startedAtMs(pid);
    waits.push(record.goneAt - started);
    pageStarts.push(record.origin - started);
    if (record.loadEnd !== null) loads.push(record.origin + record.loadEnd - started);
    if (record.firstFrame !== null) firstFrames.push(record.origin + record.firstFrame - started);
    if (record.shown.length > 0) {
      shownGaps.push(...record.shown);
      shownSpans.push(record.shown.reduce((a, b) => a + b, 0));
    }
    if (record.frames) {
      gaps.push(...record.frames.gaps);
      draws.push(...record.frames.draws);
      frameCounts.push(record.frames.draws.length);
      threads.add(`${record.frames.thread ?? "not told"}${record.frames.ended ? ` (ended: ${record.frames.ended}, no frame drawn)` : ""}`);
    }
  } finally {
    await app.stop({ keepHome: true });
  }
}
console.log(`process start to a usable Today: median ${median(waits).toFixed(0)} ms over ${starts} starts (goal < 4500 ms)`);
// Where that time goes, each from process start.
const at = (xs) => (xs.length > 0 ? `${median(xs).toFixed(0)} ms` : "not recorded");
console.log(`  the page's navigation began at ${at(pageStarts)}, its load event ended at ${at(loads)}, the overlay's first frame at ${at(firstFrames)}`);
if (frameCounts.some((n) => n > 0)) {
  console.log(
    `launch overlay frames: median ${median(frameCounts)} a run; time between frames median ${median(gaps).toFixed(1)} ms, ` +
      `90th percentile ${quantile(gaps, 0.9).toFixed(1)} ms (the clock takes at most 34 ms a frame); ` +
      `draw median ${median(draws).toFixed(1)} ms, 90th percentile ${quantile(draws, 0.9).toFixed(1)} ms; drawn on ${[...threads].join(" and ")}`,
  );
  if (shownGaps.length > 0)
    console.log(
      `  the page's own frames over the overlay's last ${median(shownSpans).toFixed(0)} ms (without GL, what reaches the screen): ` +
        `median ${median(shownGaps).toFixed(1)} ms apart, 90th percentile ${quantile(shownGaps, 0.9).toFixed(1)} ms`,
    );
} else {
  console.log(`launch overlay frames: none recorded (the animation did not run)${threads.size > 0 ? `; the worker: ${[...threads].join(", ")}` : ""}`);
}

const app = await launch({ home });
try {
  const pid = app.pid();
  await launchRecord(app);
  const start = totalMiB(pid);
  await pause(idleS * 1000);
  const idle = totalMiB(pid);
  console.log(
    `resident memory idle on Today: ${start.rss.toFixed(1)} MiB once open, ${idle.rss.toFixed(1)} MiB after ${idleS} s ` +
      `(${(((idle.rss - start.rss) / start.rss) * 100).toFixed(1)} %), proportional ${idle.pss.toFixed(1)} MiB in ${idle.processes} processes`,
  );
  const pages = await app.session.execute(
    `return [...document.querySelectorAll('nav[aria-label="Main"] a')].map((a) => a.getAttribute("href")).filter((h) => h !== "#/today")`,
  );
  // Opens a page of the frame by its route (a screen this build lacks lands on Today) and closes it
  // by going back to Today, each time waiting until the route has settled and painted.
  const visit = (href) =>
    app.session.run(
      `
      const pause = (ms) => new Promise((r) => setTimeout(r, ms));
      const settle = async (to) => {
        location.hash = to;
        for (let k = 0; k < 500 && location.hash !== to && location.hash !== "#/today"; k++) await pause(10);
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      };
      await settle(args[0]);
      await settle("#/today");
    `,
      href,
    );
  const rounds = async (n) => {
    for (let round = 0; round < n; round++) for (const href of pages) await visit(href);
  };
  // Once its route has rested for 10 s the page collects what the screens left behind; each reading
  // is taken after that, as a student who stops on a screen sees it. The first round goes before the
  // baseline, so that what every page keeps once it has been seen is in it.
  const settled = () => pause(15000);
  await rounds(1);
  await settled();
  const before = totalMiB(pid);
  const beforeEach = byProcess(pid);
  await rounds(20);
  const unsettled = totalMiB(pid);
  await settled();
  const after = totalMiB(pid);
  const afterEach = byProcess(pid);
  const percent = (from, to) => `${(((to - from) / from) * 100).toFixed(1)} %`;
  console.log(
    `resident memory after opening and closing the frame's ${pages.length} pages beside Today 20 times: ${before.rss.toFixed(1)} -> ${after.rss.toFixed(1)} MiB ` +
      `(${percent(before.rss, after.rss)}, goal <= 5 %); right after the last round, before the page collected: ${unsettled.rss.toFixed(1)} MiB`,
  );
  console.log(
    `  by process: ${afterEach
      .map((p) => `${p === afterEach[0] ? "tuvora" : p.name} ${(beforeEach.find((b) => b.pid === p.pid)?.rss ?? 0).toFixed(1)} -> ${p.rss.toFixed(1)}`)
      .join(", ")} MiB`,
  );
  // What the visits keep, apart from when the page collects: the growth between two readings each
  // taken right after a full collection asked for at once (with the allocators' free memory handed
  // back), 20 rounds apart.
  const collected = async () => {
    await app.invoke("test_collect_garbage");
    await pause(2000);
    return totalMiB(pid);
  };
  const kept = await collected();
  await rounds(20);
  await pause(5000);
  const keptAfter = await collected();
  console.log(
    `  collected right after: ${kept.rss.toFixed(1)} MiB; 20 rounds more, collected again: ${keptAfter.rss.toFixed(1)} MiB (${percent(kept.rss, keptAfter.rss)})`,
  );
} finally {
  await app.stop();
}
