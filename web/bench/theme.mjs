// Measures the launch animation and the aura in the real web view of a test build:
//   TUVORA_BIN=build/<name>/src/tuvora dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" \
//     node web/bench/theme.mjs
// Prints the main-thread cost of building the launch scene and of each launch frame drawn on the
// page's own thread (what the page pays when no worker can take the animation), the aura loop's
// frame counts while shown, hidden and out of view, and the cost of one aura shader frame.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, openWindow, waitFor } from "../../e2e/lib/harness.mjs";

const app = await launch();
try {
  await openWindow(app, "theme-bench", "index.html?surface=gallery&page=theme&show=none");
  await app.session.setRect({ width: 1280, height: 800 });
  await waitFor(() => app.session.execute("return !!window.__tuvoraThemeBench"), { what: "the bench hooks" });
  const size = await app.session.execute("return [innerWidth, innerHeight, devicePixelRatio]");
  console.log(`window ${size[0]} × ${size[1]} at pixel ratio ${size[2]}`);
  const l = await app.session.run("return await window.__tuvoraThemeBench.launch()");
  console.log(`launch scene: ${l.shards} shards, ${l.pieces} pieces; build stages on the page's thread (least of 5) ${l.stages.join(" + ")} ms`);
  console.log(`launch frame on the page's thread: median ${l.frames.median} ms, p95 ${l.frames.p95} ms, max ${l.frames.max} ms over ${l.frames.count} frames (each the least of 5)`);
  console.log(`slowest frames [clock ms, cost ms]: ${JSON.stringify(l.slowest)}`);
  console.log(
    `launch frames as the player paints them (only what the last frame drew is cleared, a still picture is not redrawn): ` +
      `median ${l.painted.median} ms, p95 ${l.painted.p95} ms, max ${l.painted.max} ms; ` +
      `a whole run ${l.paintedTotal} ms against ${l.framesTotal} ms redrawing every frame whole, ${l.paintedDraws} image draws`,
  );
  // The painted frames as pictures, for a person to look at.
  const shots = process.env.TUVORA_E2E_SHOTS;
  if (shots) {
    mkdirSync(shots, { recursive: true });
    const at = [300, 900, 1200, 1800, 2500, 2880, 2890];
    for (const dark of [false, true]) {
      const urls = await app.session.run(`return await window.__tuvoraThemeBench.frames(args[0], args[1], 720, 480, true)`, at, dark);
      urls.forEach((url, i) =>
        writeFileSync(join(shots, `launch-painted-${dark ? "dark" : "light"}-${at[i]}.png`), Buffer.from(url.split(",")[1], "base64")),
      );
    }
  }
  const a = await app.session.run("return await window.__tuvoraThemeBench.aura(2000)");
  console.log(`aura loop over ${a.ms} ms: ${a.visibleFrames} frames shown, ${a.hiddenFrames} hidden, ${a.outOfViewFrames} out of view`);
  if (a.shader)
    console.log(
      `aura shader frame at ${a.shader.canvas.join(" × ")} px (${a.glWithCaveatCheck ? "accelerated" : "software only"}): median ${a.shader.frame.median} ms, max ${a.shader.frame.max} ms`,
    );
  else console.log("aura shader: no WebGL context at all");
} finally {
  await app.stop();
}
