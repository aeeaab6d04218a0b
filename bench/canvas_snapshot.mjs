// The Canvas snapshot of a six-unit semester through the real program and its native proxy, against
// the loopback Canvas stand-in holding every answer back 200 ms. Figures: the requests one forced
// snapshot makes (goal: exactly 8, the student, one course page and six assignment-group reads) and
// its wall time (goal: under 1 s, which only the six course reads running side by side allow), then
// the requests of a second read within two minutes (goal: none). Needs a test build (the client is
// on the window only there) and the run's keyring: run through e2e/run, as bench/run does.
import { after, before, it } from "node:test";
import assert from "node:assert/strict";
import { holdSecret, launch, waitFor } from "../e2e/lib/harness.mjs";
import { canvasStandIn, semester } from "../e2e/lib/canvas.mjs";

const TOKEN = "7~bench-canvas-token";
let canvas;
let app;
let release;

before(async () => {
  release = await holdSecret("canvas_token");
  canvas = await canvasStandIn({ token: TOKEN, routes: semester().routes, delay: 200 });
  app = await launch({ env: canvas.env });
  await app.invoke("secret_set", { key: "canvas_token", value: TOKEN });
  await waitFor(() => app.session.execute("return !!window.__tuvoraCanvas"), { what: "the Canvas client" });
});

after(async () => {
  await app?.invoke("secret_delete", { key: "canvas_token" }).catch(() => {});
  await app?.stop();
  await canvas?.close();
  release?.();
});

it("reads the semester's snapshot", async () => {
  const runs = [];
  for (let i = 0; i < 3; i++) {
    const before = canvas.seen.length;
    const result = await app.session.run(`
      const t = performance.now();
      const snap = await window.__tuvoraCanvas.canvasSnapshot(true);
      const ms = performance.now() - t;
      const t2 = performance.now();
      await window.__tuvoraCanvas.canvasSnapshot(false);
      return { ms, units: snap.units.length, cachedMs: performance.now() - t2 };
    `);
    const forced = canvas.seen.slice(before).length;
    runs.push({ ...result, requests: forced });
  }
  const cachedRequests = (() => {
    const before = canvas.seen.length;
    return app.session.run("await window.__tuvoraCanvas.canvasSnapshot(false); return 0;").then(() => canvas.seen.length - before);
  })();
  const extra = await cachedRequests;
  for (const r of runs) console.log(`snapshot: ${r.units} units, ${r.requests} requests, ${r.ms.toFixed(0)} ms (cached read ${r.cachedMs.toFixed(1)} ms)`);
  console.log(`second read within 120 s: ${extra} requests`);
  assert.equal(runs[0].units, 6);
});
