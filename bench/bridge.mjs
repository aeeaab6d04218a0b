// Page-side figures of the command bridge in the real program (a release build with the test-only
// commands): call round trips, a large byte answer and channel throughput. Run through bench/run.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch } from "../e2e/lib/harness.mjs";

const app = await launch();
const dropDir = mkdtempSync(join(tmpdir(), "tuvora-bench-drop-"));
try {
  const r = await app.session.run(`
    const ipc = window.__TUVORA_IPC__;
    const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    // The page's clock moves in whole milliseconds, too coarse for one call: calls are timed twenty
    // at a time, and the figure is the median of those batches' means.
    async function roundTrips(cmd, n) {
      const batch = 20;
      const times = [];
      for (let i = 0; i < n; i += batch) {
        const t = performance.now();
        for (let k = 0; k < batch; k++) await ipc.invoke(cmd, {});
        times.push((performance.now() - t) / batch);
      }
      return median(times);
    }
    await roundTrips("test_noop", 50);
    const sync = await roundTrips("test_noop", 1000);
    const async_ = await roundTrips("test_noop_async", 1000);
    const bytes = [];
    for (let i = 0; i < 5; i++) {
      const t = performance.now();
      const buf = await ipc.invoke("test_bytes", { mib: 60 });
      bytes.push(performance.now() - t);
      if (buf.byteLength !== 60 * 1024 * 1024) throw new Error("short answer");
    }
    // The floor the byte answer is held against: a plain copy of the same size into fresh memory.
    const source = new Uint8Array(60 * 1024 * 1024).fill(7);
    const copies = [];
    for (let i = 0; i < 5; i++) {
      const t = performance.now();
      const fresh = new Uint8Array(source.length);
      fresh.set(source);
      copies.push(performance.now() - t);
      if (fresh[fresh.length - 1] !== 7) throw new Error("short copy");
    }
    const count = 100000;
    let got = 0;
    let done;
    const all = new Promise((r) => (done = r));
    const id = ipc.channel(() => { if (++got === count) done(); });
    const t = performance.now();
    await ipc.invoke("test_channel", { count, onEvent: { __channel: id } });
    await all;
    const seconds = (performance.now() - t) / 1000;
    return { sync, async: async_, bytes: median(bytes), copy: median(copies), rate: count / seconds };
  `);
  console.log(`no-op synchronous call round trip: median ${r.sync.toFixed(3)} ms over 1000 calls, timed 20 at a time (goal < 1 ms)`);
  console.log(`no-op asynchronous call round trip: median ${r.async.toFixed(3)} ms over 1000 calls, timed 20 at a time (goal < 1 ms)`);
  console.log(`60 MiB byte answer: median ${r.bytes.toFixed(0)} ms (goal < 300 ms)`);
  console.log(
    `60 MiB copied into fresh page memory: median ${r.copy.toFixed(0)} ms; the answer takes ${(r.bytes / r.copy).toFixed(2)}x (goal <= 1.3x where 300 ms cannot be had)`,
  );
  console.log(`channel messages: ${Math.round(r.rate)} per second (goal > 20,000)`);

  // A 30 MiB dropped file taken into the page, while synchronous calls (answered on the program's
  // main thread) keep probing how long that thread is kept from answering.
  const dropped = join(dropDir, "dropped.bin");
  writeFileSync(dropped, Buffer.alloc(30 * 1024 * 1024, 7));
  const d = await app.session.run(`
    const ipc = window.__TUVORA_IPC__;
    const takes = [];
    let stall = 0;
    for (let i = 0; i < 5; i++) {
      const held = await ipc.invoke("test_hold_file", { path: args[0] });
      let taking = true;
      const probe = (async () => {
        while (taking) {
          const t = performance.now();
          await ipc.invoke("test_noop", {});
          stall = Math.max(stall, performance.now() - t);
        }
      })();
      const t = performance.now();
      const buf = await ipc.invoke("wemi_notch_drop_take", { token: held.token });
      takes.push(performance.now() - t);
      taking = false;
      await probe;
      if (buf.byteLength !== 30 * 1024 * 1024) throw new Error("short take");
    }
    takes.sort((a, b) => a - b);
    return { take: takes[2], stall };
  `, dropped);
  console.log(`30 MiB dropped file into the page: median ${d.take.toFixed(0)} ms (goal < 500 ms); longest main-thread wait ${d.stall.toFixed(0)} ms`);
} finally {
  await app.stop();
  rmSync(dropDir, { recursive: true, force: true });
}
