// Start-up and idle memory of the real program under Xvfb: the time from process start to the main
// page's load-finished event (read from the program's own debug log), and the resident memory of the
// program and its web processes once idle. Run through bench/run.
import { spawn } from "node:child_process";
import { makeHome } from "../e2e/lib/harness.mjs";
import { readFileSync, readdirSync, rmSync } from "node:fs";

const bin = process.argv[2];
const runs = Number(process.argv[3] ?? 5);

function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

// Resident set and proportional set (each shared page split among the processes that map it, so
// the libraries every process maps are counted once in the sum) of one process, in KiB.
function memoryKiB(pid) {
  const field = (file, re) => {
    try {
      const m = readFileSync(file, "utf8").match(re);
      return m ? Number(m[1]) : 0;
    } catch {
      return 0;
    }
  };
  return { rss: field(`/proc/${pid}/status`, /VmRSS:\s+(\d+)/), pss: field(`/proc/${pid}/smaps_rollup`, /Pss:\s+(\d+)/) };
}

// One home for every run: the first run fills the caches a student's machine already has (the font
// cache, the media plug-in registry, the web view's data) and is not counted. The setup is finished
// there, so every run opens on Today as a student's day-to-day start does.
const { home, env: homeEnv } = makeHome("tuvora-bench-");

async function once() {
  const env = { ...process.env, ...homeEnv, TUVORA_LOG: "debug" };
  const start = process.hrtime.bigint();
  const child = spawn(bin, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  const loadedMs = await new Promise((resolve, reject) => {
    let buf = "";
    const timer = setTimeout(() => reject(new Error("no load-finished within 30 s")), 30000);
    child.stderr.on("data", (d) => {
      buf += d;
      if (buf.includes("page load finished in main")) {
        clearTimeout(timer);
        resolve(Number(process.hrtime.bigint() - start) / 1e6);
      }
    });
  });
  await new Promise((r) => setTimeout(r, 10000)); // past the launch animation: the page is idle
  const pids = descendants(child.pid);
  const memory = pids.map(memoryKiB);
  const rss = memory.reduce((sum, m) => sum + m.rss, 0) / 1024;
  const pss = memory.reduce((sum, m) => sum + m.pss, 0) / 1024;
  child.kill("SIGTERM");
  await new Promise((r) => child.on("exit", r));
  return { loadedMs, rssMiB: rss, pssMiB: pss, processes: pids.length };
}

await once();
const results = [];
for (let i = 0; i < runs; i++) results.push(await once());
rmSync(home, { recursive: true, force: true });
const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`start to load-finished: median ${median(results.map((r) => r.loadedMs)).toFixed(0)} ms over ${runs} runs (goal < 400 ms)`);
console.log(`resident memory once idle: median ${median(results.map((r) => r.rssMiB)).toFixed(1)} MiB in ${results[0].processes} processes (goal < 150 MB)`);
console.log(`proportional memory once idle (shared pages counted once): median ${median(results.map((r) => r.pssMiB)).toFixed(1)} MiB`);
