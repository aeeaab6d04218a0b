// What the floating orb costs while it sits on screen: the processor time of the orb window's web
// process (which Wemi's other windows share) over 30 s with only the orb shown (main closed to the
// tray, the popover hidden, the toolkit's animations on, so the avatar breathes and glances as a
// student sees it; goal under 2 % of a core), and the same with Wemi moved to the menu bar, the orb
// hidden (goal near 0). Beside them, the program's own process, which composes the windows. Then
// the pill: Wemi at home in the notch on a screen without one, shown as the pill, which the program
// itself draws and which waits hidden until the pointer reaches the top centre: the program's own
// process over 30 s idle on that mount, main closed to the tray (goal under 0.5 % of a core). Run
// through bench/run:
//   TUVORA_BIN=<tuvora of a build with the test-only commands> xvfb-run -a -s "-screen 0 1920x1080x24" node bench/orb.mjs
// TUVORA_BENCH_ORB_S (default 30) sets the length of each reading.
import { readFileSync, readdirSync } from "node:fs";
import { launch, makeHome, waitFor } from "../e2e/lib/harness.mjs";
import { descendants } from "./processes.mjs";

const seconds = Number(process.env.TUVORA_BENCH_ORB_S ?? 30);
const TICKS = 100; // the kernel's clock ticks a second (USER_HZ)
const GOAL = 2;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// User and system time in clock ticks, and the name, from a /proc stat line (a process's or a thread's).
function parseStat(stat) {
  const after = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return { name: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")), ticks: Number(after[11]) + Number(after[12]) };
}

// User and system time of one process, in clock ticks.
function ticks(pid) {
  try {
    return parseStat(readFileSync(`/proc/${pid}/stat`, "utf8")).ticks;
  } catch {
    return 0;
  }
}

// Each thread of one process: its name and user and system time, in clock ticks.
function threadTicks(pid) {
  const out = new Map();
  let tids = [];
  try {
    tids = readdirSync(`/proc/${pid}/task`);
  } catch {}
  for (const tid of tids) {
    try {
      out.set(Number(tid), parseStat(readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8")));
    } catch {}
  }
  return out;
}

const comm = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
};

// The share of one core each process used over `s` seconds, in per cent.
async function usage(pids, s) {
  const before = pids.map(ticks);
  const start = performance.now();
  await pause(s * 1000);
  const took = (performance.now() - start) / 1000;
  return pids.map((pid, i) => ((ticks(pid) - before[i]) / TICKS / took) * 100);
}

const windowOf = (app, label) => app.invoke("test_window", { label });

const app = await launch({ home: makeHome("tuvora-bench-orb-", { motion: true, settings: { wemiHome: "orb" } }) });
try {
  await waitFor(async () => (await windowOf(app, "wemi-orb")).visible, { what: "the orb" });
  // The orb's web process (Wemi's, which the popover and the point-and-ask card share) is the one
  // that works while the orb's page spins for half a second.
  const webs = descendants(app.pid()).filter((pid) => comm(pid).startsWith("WebKitWebProces"));
  await app.window("wemi-orb");
  const before = webs.map(ticks);
  await app.session.execute("const t = performance.now(); while (performance.now() - t < 500); return 1");
  const spent = webs.map((pid, i) => ticks(pid) - before[i]);
  const orb = webs[spent.indexOf(Math.max(...spent))];
  if (!orb || Math.max(...spent) < 20) throw new Error(`no web process took the orb page's work: ${JSON.stringify(spent)}`);

  // Only the orb: main goes to the tray, the popover stays hidden.
  await app.invoke("test_tray_shown", { shown: true });
  await app.invoke("test_close_window", { label: "main" });
  await waitFor(async () => !(await windowOf(app, "main")).visible, { what: "main hidden" });
  if ((await windowOf(app, "wemi-popover")).visible) await app.invoke("wemi_popover_close");
  await pause(2000);
  const [shownOrb, shownUi] = await usage([orb, app.pid()], seconds);

  // Wemi in the menu bar, asked from a companion window as the popover asks it: the orb hides.
  await app.window("wemi-popover");
  await app.session.run("return await window.__TUVORA_IPC__.invoke('plugin:event|emit', { event: 'wemi://intent', payload: { kind: 'home', home: 'menubar' } });");
  await waitFor(async () => !(await windowOf(app, "wemi-orb")).visible, { what: "the orb hidden" });
  await pause(2000);
  const [hiddenOrb, hiddenUi] = await usage([orb, app.pid()], seconds);

  const f = (p) => `${p.toFixed(2)} %`;
  console.log(
    `orb shown alone, ${seconds} s: its web process ${f(shownOrb)} of a core (goal under ${GOAL} %: ${shownOrb < GOAL ? "met" : "missed"}), ` +
      `the program's own process ${f(shownUi)}`,
  );
  console.log(`orb hidden (menu bar only), ${seconds} s: its web process ${f(hiddenOrb)} of a core (goal near 0), the program's own process ${f(hiddenUi)}`);
} finally {
  await app.stop();
}

const PILL_GOAL = 0.5;
const pill = await launch({ home: makeHome("tuvora-bench-pill-", { motion: true, settings: { wemiHome: "notch", wemiNoNotch: "pill" } }) });
try {
  await waitFor(async () => (await pill.invoke("wemi_notch_status")).placement === "pill", { what: "the pill mount" });
  await pill.invoke("test_tray_shown", { shown: true });
  await pill.invoke("test_close_window", { label: "main" });
  await waitFor(async () => !(await windowOf(pill, "main")).visible, { what: "main hidden" });
  if ((await windowOf(pill, "wemi-popover")).visible) await pill.invoke("wemi_popover_close");
  await pause(2000);
  const pid = pill.pid();
  const threadsBefore = threadTicks(pid);
  const [idle] = await usage([pid], seconds);
  const threadsAfter = threadTicks(pid);
  console.log(
    `the pill's mount idle, ${seconds} s: the program's own process ${idle.toFixed(2)} % of a core (goal under ${PILL_GOAL} %: ${idle < PILL_GOAL ? "met" : "missed"})`,
  );
  // Where it goes: the main thread draws and places the pill; "wemi-point" is point-and-ask's reader,
  // which asks the X server for the keys and the pointer 25 times a second on every mount.
  const byName = new Map();
  for (const [tid, after] of threadsAfter) {
    const spent = after.ticks - (threadsBefore.get(tid)?.ticks ?? 0);
    const name = tid === pid ? "main" : after.name;
    byName.set(name, (byName.get(name) ?? 0) + spent);
  }
  const shares = [...byName].filter(([, t]) => t > 0).sort((a, b) => b[1] - a[1]);
  console.log(`  by thread: ${shares.map(([n, t]) => `${n} ${((t / TICKS / seconds) * 100).toFixed(2)} %`).join(", ") || "none measurable"}`);
} finally {
  await pill.stop();
}
