// Brain in the real web view of a test build: a notes folder of 2,000 notes with about 10,000
// wikilinks between them (the graph keeps 800), and 5,000 notes for classifying. Figures: classifying
// every note, filtering the list per keystroke of a typed query, building the graph, settling it in
// 8 ms slices one a frame (the frames' lengths while it settles; goal 60 fps, frames under 16 ms),
// and drawing a frame while panning. Run through bench/run.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, makeHome, waitFor } from "../e2e/lib/harness.mjs";

const WORDS = ["graph", "theory", "vertex", "edge", "proof", "lemma", "matrix", "vector", "kernel", "thread", "socket", "memory", "cache", "lecture", "tutorial"];

function folder(notes, links) {
  const home = makeHome("tuvora-bench-brain-");
  const root = join(home.home, "Documents", "Tuvora");
  let seed = 11;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  for (let u = 0; u < 20; u++) {
    mkdirSync(join(root, `UNIT${1000 + u}`, "Notes"), { recursive: true });
    writeFileSync(join(root, `UNIT${1000 + u}`, "_unit.md"), `# UNIT${1000 + u}\n`);
  }
  for (let i = 0; i < notes; i++) {
    // A few notes are hubs, so the degrees spread as a real folder's do.
    const targets = Array.from({ length: links }, () => (next() % 4 === 0 ? next() % 40 : next() % notes));
    let text = `# Note ${i}\n\n${targets.map((t) => `[[Note ${t}]]`).join(" ")}\n\n`;
    while (text.length < 1500) text += WORDS[next() % WORDS.length] + (next() % 12 === 0 ? ".\n" : " ");
    writeFileSync(join(root, `UNIT${1000 + (i % 20)}`, "Notes", `Note ${i}.md`), text);
  }
  return home;
}

const summary = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(1)} ms, 95th ${at(0.95).toFixed(1)} ms, worst ${sorted[sorted.length - 1].toFixed(1)} ms`;
};

for (const [name, notes, links] of [
  ["2,000 notes, about 10,000 links", 2000, 5],
  ["5,000 notes", 5000, 1],
]) {
  const app = await launch({ home: folder(notes, links) });
  try {
    await waitFor(() => app.session.execute("return !!window.__tuvoraBrain"), { what: "the Brain hooks", timeout: 60000 });
    const r = await app.session.run("return await window.__tuvoraBrain.bench()");
    const over = r.frames.filter((f) => f > 16.7).length;
    console.log(`${name}: ${r.notes} notes classified in ${r.classify.toFixed(1)} ms; list per keystroke ${summary(r.keystrokes)}`);
    console.log(`  graph: ${r.nodes} nodes, ${r.links} links, ${r.omitted} left out; built in ${r.build.toFixed(1)} ms; settled in ${r.settle.toFixed(0)} ms (${r.ticks} ticks, ${r.frames.length} frames)`);
    console.log(`  frames while settling: ${summary(r.frames)}, ${over} of ${r.frames.length} over 16.7 ms; slices ${summary(r.slices)}`);
    console.log(`  a frame while panning: ${summary(r.panning)}`);
  } finally {
    await app.stop();
  }
}
