// Measures Wemi's artifacts in the real web view of a test build:
//   TUVORA_BIN=build/<name>/src/tuvora xvfb-run -a -s "-screen 0 1920x1080x24" node web/bench/artifacts.mjs
// Prints, each beside its goal: a diagram of 24 boxes and 40 arrows checked and laid out (both
// directions; goal under 10 ms), a chart of 4 series of 60 points laid out 760 wide (bar, line and
// scatter; goal under 3 ms), a 60,000-character page cleaned (goal under 30 ms), the summary of 24
// artifacts of 60,000 characters each sent with a turn (goal under 5 ms), and a project folder of
// 1,500 files in 200 folders walked through the real file plug-in (goal under 500 ms). Each figure is
// the median of several runs; the least and the first call (the once-per-content case) are beside it.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, makeHome, openWindow, waitFor } from "../../e2e/lib/harness.mjs";

let seed = 17;
const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
const WORDS = ["interest", "rate", "supply", "demand", "cost", "capital", "risk", "return", "market", "policy", "inflation", "output", "wage", "price", "bond"];
const words = (n) => Array.from({ length: n }, () => WORDS[next() % WORDS.length]).join(" ");

// 24 boxes in six layers of four, each leading to two boxes of the next layer, with three arrows
// that skip layers and two that lead back (cycles to break).
function diagramText(direction) {
  const id = (g, j) => `n${g}_${j}`;
  const roles = ["start", "step", "cause", "effect", "outcome", "risk", "note"];
  const nodes = [];
  for (let g = 0; g < 6; g++)
    for (let j = 0; j < 4; j++)
      nodes.push({ id: id(g, j), label: `${words(2 + ((g + j) % 5))}`, ...((g + j) % 2 ? { note: words(3 + (j % 3)) } : {}), role: roles[(g * 4 + j) % roles.length] });
  const edges = [];
  for (let g = 0; g < 5; g++) for (let j = 0; j < 4; j++) edges.push({ from: id(g, j), to: id(g + 1, j), ...(j === 0 ? { label: words(2) } : {}) });
  for (let g = 0; g < 5; g++) for (let j = 0; j < 4; j++) if (j !== 3) edges.push({ from: id(g, j), to: id(g + 1, (j + 1) % 4) });
  edges.push({ from: id(0, 0), to: id(2, 3) }, { from: id(1, 2), to: id(4, 0), label: "over time" }, { from: id(2, 1), to: id(5, 2) });
  edges.push({ from: id(4, 3), to: id(1, 1), label: "feeds back" }, { from: id(5, 0), to: id(3, 2) });
  return JSON.stringify({ title: "How a rate rise moves through the economy", direction, nodes, edges });
}

function chartText(type) {
  const series = ["Australia", "New Zealand", "Canada", "United Kingdom"].map((name, s) => ({
    name,
    points: Array.from({ length: 60 }, (_, i) => ({
      x: type === "bar" ? `Week ${i + 1}` : type === "line" ? i + 1 : Math.round((next() % 100000) / 10) / 100,
      y: Math.round(((next() % 20000) - 5000 + s * 1000) / 10) / 100,
    })),
  }));
  return JSON.stringify({ type, title: "Weekly return by market", x: { label: type === "scatter" ? "Volatility" : "Week" }, y: { label: "Return", unit: "%" }, series });
}

// A page as a model might write it, with what the cleaner must take out mixed in, 60,000 characters.
function pageText() {
  const pixel = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";
  const head = `<!doctype html><html><head><title>Rates</title><meta http-equiv="refresh" content="0;url=https://example.test"><link rel="stylesheet" href="https://example.test/a.css"><style>@import url(https://example.test/b.css); body { font: 15px/1.5 system-ui; background: url(http://example.test/bg.png) } .card { border: 1px solid #ccc; background-image: url("${pixel}") } .x { background: \\75 rl(http://example.test/c.png) } h2 { behavior: url(x.htc); width: expression(alert(1)) }</style><script>fetch("https://example.test/")</script></head><body onload="alert(1)">`;
  const section = (i) =>
    `<section class="card" id="s${i}" style="padding: 8px; background: url(https://example.test/${i}.png)"><h2 onclick="go()">Section ${i}: ${words(3)}</h2>` +
    `<p data-note="${words(2)}" title="${words(2)}">${words(40)} <a href="https://example.test/${i}" target="_blank">a source</a> and <a href="#s${i + 1}">the next part</a>.</p>` +
    `<img src="${pixel}" alt="${words(2)}"><img src="http://example.test/${i}.png" onerror="alert(1)">` +
    `<table><tr><th>Market</th><th>Return</th></tr><tr><td style="color: red">${words(1)}</td><td>${(next() % 1000) / 10}%</td></tr></table>` +
    `<svg width="40" height="20"><use href="#a"/><foreignObject><p>${words(2)}</p></foreignObject><rect width="40" height="20" fill="url(#g)"/></svg>` +
    `<form action="https://example.test/"><input name="q"><button>Go</button></form><script>steal()</script></section>`;
  let html = head;
  for (let i = 0; ; i++) {
    const s = section(i);
    if (html.length + s.length + 100 > 60000) break;
    html += s;
  }
  const tail = "</body></html>";
  return `${html}<p>${words(2000)}`.slice(0, 60000 - tail.length - 4) + `</p>${tail}`;
}

function artifactList() {
  const kinds = ["document", "table", "code", "page", "chart", "diagram"];
  const content = (n) => `${words(12000)}`.slice(0, n);
  return Array.from({ length: 24 }, (_, i) => ({
    id: `a${i + 1}`,
    kind: kinds[i % kinds.length],
    title: `Artifact ${i + 1}: ${words(3)}`,
    language: "",
    versions: [
      { n: 1, content: content(20000), at: "2026-12-17T10:00:00Z", turn: i },
      { n: 2, content: content(60000), at: "2026-12-17T10:01:00Z", turn: i + 1 },
    ],
  }));
}

// A unit's folder of 1,500 files: 20 weeks of nine folders each, 200 folders in all.
const PROJECT = "ABCD1234";
function projectFolder(root) {
  const folders = [];
  for (let w = 1; w <= 20; w++) {
    const week = `Week ${String(w).padStart(2, "0")}`;
    folders.push(week);
    for (const sub of ["Lecture", "Tutorial", "Readings", "Slides", "Lab", "Quiz", "Assignment", "Extra", "Recordings"]) folders.push(`${week}/${sub}`);
  }
  for (const f of folders) mkdirSync(join(root, PROJECT, f), { recursive: true });
  const exts = ["md", "pdf", "docx", "pptx", "txt", "csv", "png"];
  for (let i = 0; i < 1500; i++) writeFileSync(join(root, PROJECT, folders[i % folders.length], `File ${i}.${exts[i % exts.length]}`), words(20 + (next() % 200)));
  return folders.length;
}

const home = makeHome("tuvora-bench-artifacts-");
const folderCount = projectFolder(join(home.home, "Documents", "Tuvora"));

const ms = (v) => `${v < 1 ? v.toFixed(3) : v.toFixed(2)} ms`;
const line = (name, r, goal) =>
  console.log(`${name}: median ${ms(r.median)} of ${r.runs} runs (least ${ms(r.least)}, first call ${ms(r.first)}${r.batch > 1 ? `, ${r.batch} calls a run` : ""}); goal under ${goal} ms${r.median < goal ? "" : " MISSED"}`);

const app = await launch({ home });
try {
  const main = await app.session.windowHandle();
  await openWindow(app, "artifacts-bench", "index.html?surface=gallery&page=artifacts");
  await waitFor(() => app.session.execute("return !!window.__tuvoraArtifactsBench"), { what: "the bench hooks" });
  const bench = (hook, ...args) => app.session.run(`return window.__tuvoraArtifactsBench.${hook}(...args)`, ...args);

  for (const direction of ["down", "right"]) {
    const r = await bench("diagram", diagramText(direction));
    line(`diagram of ${r.nodes} boxes and ${r.edges} arrows, ${direction === "down" ? "top to bottom" : "left to right"}, checked and laid out (${r.layers} layers, ${Math.round(r.width)} × ${Math.round(r.height)})`, r, 10);
  }
  for (const type of ["bar", "line", "scatter"]) {
    const r = await bench("chart", chartText(type), 760);
    line(`${type} chart of ${r.series} × ${r.points / r.series} laid out 760 wide (${r.bars} bars, ${r.dots} dots, ${r.guides} guides; its check ${ms(r.checkMedian)})`, r, 3);
  }
  const page = pageText();
  const p = await bench("page", page);
  line(`page of ${p.inChars.toLocaleString("en-AU")} characters cleaned (${p.outChars.toLocaleString("en-AU")} left, ${p.scripts} scripts)`, p, 30);
  const s = await bench("summary", artifactList());
  line(`summary of ${s.artifacts} artifacts × 60,000 characters (${s.length.toLocaleString("en-AU")} characters sent)`, s, 5);
  // The settings that name the notes folder answer the main window only: the walk runs there.
  await app.session.switchTo(main);
  await app.session.execute("location.href = 'index.html?surface=gallery&page=artifacts'");
  await waitFor(() => app.session.execute("return !!window.__tuvoraArtifactsBench"), { what: "the bench hooks in the main window" });
  const w = await bench("walk", PROJECT);
  line(`walk of ${w.files.toLocaleString("en-AU")} files in ${w.folders} folders (of ${folderCount} made) through the file plug-in`, w, 500);
} finally {
  await app.stop();
}
