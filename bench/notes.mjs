// The note index over the real file plug-in: 5,000 notes of about 4 KB in 300 folders. Figures: the
// first index, the update after one note is edited outside the program (seen by the folder watch),
// a search, and the bridge's own round trip for one stat, which sets the floor. Needs a test build
// (the notes layer is on the window only there). Run through bench/run.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, makeHome, waitFor } from "../e2e/lib/harness.mjs";

const FOLDERS = 300;
const NOTES = 5000;
const WORDS = ["graph", "theory", "vertex", "edge", "proof", "lemma", "matrix", "vector", "kernel", "thread", "socket", "memory", "cache", "lecture", "tutorial"];

const home = makeHome("tuvora-bench-notes-");
const root = join(home.home, "Documents", "Tuvora");
let seed = 7;
const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
for (let i = 0; i < NOTES; i++) {
  const folder = join(root, `Unit ${i % 30}`, `Week ${String(Math.floor(i / 30) % 10).padStart(2, "0")}`);
  if (i < FOLDERS) mkdirSync(folder, { recursive: true });
  let text = `# Note ${i}\n\nSee [[Note ${(i * 7) % NOTES}]] and #tag${i % 50}.\n\n`;
  while (text.length < 4000) text += WORDS[next() % WORDS.length] + (next() % 12 === 0 ? ".\n" : " ");
  writeFileSync(join(folder, `Note ${i}.md`), text);
}

const app = await launch({ home });
try {
  await waitFor(() => app.session.execute("return !!window.__tuvoraNotes"), { what: "the notes layer" });
  const first = await app.session.run(`
    const n = window.__tuvoraNotes;
    const times = [];
    let size = 0;
    for (let i = 0; i < 3; i++) {
      const t = performance.now();
      size = (await n.loadNoteIndex(true)).notes.size;
      times.push(performance.now() - t);
    }
    // The page's clock is coarse: a round trip is timed as the mean of many, one after the other
    // and 16 at a time as the index reads.
    const ipc = window.__TUVORA_IPC__;
    const stat = () => ipc.invoke("plugin:fs|stat", { path: args[0] });
    let t = performance.now();
    for (let i = 0; i < 1000; i++) await stat();
    const serial = (performance.now() - t) / 1000;
    t = performance.now();
    await Promise.all(Array.from({ length: 16 }, async () => { for (let i = 0; i < 250; i++) await stat(); }));
    const parallel = (performance.now() - t) / 4000;
    return { times, size, serial, parallel };
  `, join(root, "Unit 0", "Week 00", "Note 0.md"));
  const edited = join(root, "Unit 3", "Week 01", "Note 33.md");
  writeFileSync(edited, "# Note 33\n\nnow about a quokka\n");
  const update = await app.session.run(`
    const n = window.__tuvoraNotes;
    for (let i = 0; i < 2000; i++) {
      const t = performance.now();
      const index = await n.loadNoteIndex();
      const ms = performance.now() - t;
      if (index.notes.get("Unit 3/Week 01/Note 33.md").text.includes("quokka")) return ms;
      await new Promise((r) => setTimeout(r, 5));
    }
    throw new Error("the edit never reached the index");
  `);
  const search = await app.session.run(`
    const n = window.__tuvoraNotes;
    const times = [];
    for (let i = 0; i < 20; i++) {
      const t = performance.now();
      await n.searchNotes("graph theory", 8);
      times.push(performance.now() - t);
    }
    times.sort((a, b) => a - b);
    return times[10];
  `);
  const best = Math.min(...first.times);
  console.log(`notes indexed: ${first.size} in ${FOLDERS} folders`);
  console.log(`first index: best of 3 ${best.toFixed(0)} ms (goal < 1000 ms)`);
  console.log(`update after one external edit: ${update.toFixed(1)} ms (goal < 20 ms)`);
  console.log(`searchNotes "graph theory", limit 8: median ${search.toFixed(1)} ms (goal < 50 ms)`);
  console.log(`one stat over the bridge: ${first.serial.toFixed(3)} ms one after another, ${first.parallel.toFixed(3)} ms each with 16 in flight`);
  console.log(`the first index's ${FOLDERS} listings, ${NOTES} stats and ${NOTES} reads at that rate: ${((FOLDERS + 2 * NOTES) * first.parallel).toFixed(0)} ms`);
} finally {
  await app.stop();
}
