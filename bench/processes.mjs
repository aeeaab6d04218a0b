// A program's processes and their memory, read from /proc, for the start-up and idle benches.
import { readFileSync, readdirSync } from "node:fs";

// The process and every process it started, however deep.
export function descendants(pid) {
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

// The program's WebKit content processes, in the order they started.
export function contentProcesses(pid) {
  const started = (p) => Number(readFileSync(`/proc/${p}/stat`, "utf8").split(") ")[1].split(" ")[19]);
  return descendants(pid)
    .filter((p) => {
      try {
        return readFileSync(`/proc/${p}/cmdline`, "utf8").split("\0")[0].endsWith("WebKitWebProcess");
      } catch {
        return false;
      }
    })
    .sort((a, b) => started(a) - started(b));
}

// Resident set and proportional set (each shared page split among the processes that map it, so
// the libraries every process maps are counted once in the sum) of one process, in KiB.
export function memoryKiB(pid) {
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

// Each of a program's processes with its memory in MiB: the program itself first, then the ones it
// started, each named by its executable.
export function byProcess(pid) {
  return descendants(pid).map((p) => {
    let name = "";
    try {
      name = readFileSync(`/proc/${p}/cmdline`, "utf8").split("\0")[0].split("/").pop();
    } catch {}
    const m = memoryKiB(p);
    return { pid: p, name, rss: m.rss / 1024, pss: m.pss / 1024 };
  });
}

// The memory of a program's every process, in MiB.
export function totalMiB(pid) {
  const all = byProcess(pid);
  return { rss: all.reduce((s, m) => s + m.rss, 0), pss: all.reduce((s, m) => s + m.pss, 0), processes: all.length };
}

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
