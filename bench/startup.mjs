// Start-up and idle memory of the real program held against the floor, a bare WebKitGTK window
// loading a tiny page from a custom scheme (bench/bare), both started alternately in the same
// session bus and X server: the time from process start to the main page's load-finished (each
// program prints a line then), and the proportional memory of every process of each program 10 s
// and 60 s after that. The ratios are the figures that say what the program itself costs; absolute
// figures mostly measure the machine. Run through bench/run.
//   node bench/startup.mjs <tuvora> <bare> [starts]
// TUVORA_BENCH_STARTS (default 7) counts the starts of each program after one warm-up each;
// TUVORA_BENCH_SETTLE_S (default 60) shortens the later memory reading for a quick check.
import { spawn } from "node:child_process";
import { rmSync } from "node:fs";
import { makeHome } from "../e2e/lib/harness.mjs";
import { descendants, median, memoryKiB } from "./processes.mjs";

const [tuvora, bare] = process.argv.slice(2);
const starts = Number(process.env.TUVORA_BENCH_STARTS ?? 7);
const settleS = Number(process.env.TUVORA_BENCH_SETTLE_S ?? 60);
const readings = [10, settleS];

// One home for every run: the first run fills the caches a student's machine already has (the font
// cache, the media plug-in registry, the web view's data) and is not counted. The setup is finished
// there, so every run opens on Today as a student's day-to-day start does. The bare window gets the
// same home, so both read the same caches.
const { home, env: homeEnv } = makeHome("tuvora-bench-");
const programs = {
  tuvora: { bin: tuvora, marker: "page load finished in main", env: { TUVORA_LOG: "debug" } },
  bare: { bin: bare, marker: "bare page load finished", env: {} },
};

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

async function once(kind) {
  const { bin, marker, env: extra } = programs[kind];
  const env = { ...process.env, ...homeEnv, ...extra };
  const start = process.hrtime.bigint();
  const child = spawn(bin, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  const loadedMs = await new Promise((resolve, reject) => {
    let buf = "";
    const timer = setTimeout(() => reject(new Error(`${kind}: no load-finished within 30 s`)), 30000);
    child.stderr.on("data", (d) => {
      if (buf === null) return;
      buf += d;
      if (buf.includes(marker)) {
        buf = null;
        clearTimeout(timer);
        resolve(Number(process.hrtime.bigint() - start) / 1e6);
      }
    });
  });
  const pss = [];
  let waited = 0;
  let processes = 0;
  for (const at of readings) {
    await pause((at - waited) * 1000);
    waited = at;
    const pids = descendants(child.pid);
    processes = pids.length;
    pss.push(pids.map(memoryKiB).reduce((sum, m) => sum + m.pss, 0) / 1024);
  }
  child.kill("SIGTERM");
  await new Promise((r) => child.on("exit", r));
  return { loadedMs, pss, processes };
}

await once("tuvora");
await once("bare");
const results = { tuvora: [], bare: [] };
for (let i = 0; i < starts; i++) {
  results.tuvora.push(await once("tuvora"));
  results.bare.push(await once("bare"));
}
rmSync(home, { recursive: true, force: true });

const m = (kind, pick) => median(results[kind].map(pick));
const loaded = { tuvora: m("tuvora", (r) => r.loadedMs), bare: m("bare", (r) => r.loadedMs) };
console.log(
  `start to load-finished: median ${loaded.tuvora.toFixed(0)} ms, bare window ${loaded.bare.toFixed(0)} ms over ${starts} starts each: ` +
    `${(loaded.tuvora / loaded.bare).toFixed(2)}x (goal <= 1.10x)`,
);
readings.forEach((at, i) => {
  const t = m("tuvora", (r) => r.pss[i]);
  const b = m("bare", (r) => r.pss[i]);
  console.log(
    `proportional memory ${at} s after load (every process): median ${t.toFixed(1)} MiB in ${results.tuvora[0].processes} processes, ` +
      `bare window ${b.toFixed(1)} MiB in ${results.bare[0].processes}: ${(t / b).toFixed(2)}x${i === readings.length - 1 ? " (goal <= 1.2x)" : ""}`,
  );
});
