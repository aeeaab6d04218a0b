// Text extraction in the real program's worker, and turning PDF pages in the viewer: a 300-page text
// PDF (goal < 4 s), a 5 MB Word file (< 1 s), an 80-slide deck (< 2 s), and the time from a page key
// to the next page drawn in a 100-page PDF. Documents are made by LibreOffice. Run through bench/run.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { join, resolve } from "node:path";
import { zipSync, unzipSync } from "../web/node_modules/fflate/esm/index.mjs";
import { launch, makeHome, waitFor } from "../e2e/lib/harness.mjs";

const SUPPORT = resolve("tests/support");
const home = makeHome();
const notes = join(home.home, "Documents", "Tuvora", "Bench");
mkdirSync(notes, { recursive: true });

const made = (pages, dir) => {
  mkdirSync(dir, { recursive: true });
  execFileSync(join(SUPPORT, "make-pdfs"), [dir, String(pages)], { stdio: "inherit" });
  return join(dir, "text.pdf");
};
const pdf300 = made(300, join(notes, "p300"));
const pdf100 = made(100, join(notes, "p100"));

// A Word file of 5 MB: LibreOffice's document with a large picture part added to the package.
execFileSync(join(SUPPORT, "make-office"), [join(notes, "office"), "40"], { stdio: "inherit" });
const docx = unzipSync(new Uint8Array(readFileSync(join(notes, "office", "notes.docx"))));
docx["word/media/scan.png"] = new Uint8Array(randomBytes(5 * 1024 * 1024));
const bigDocx = join(notes, "big.docx");
writeFileSync(bigDocx, zipSync(docx));

// An 80-slide deck from a flat presentation.
const work = join(home.home, "deck");
mkdirSync(work, { recursive: true });
const slides = Array.from(
  { length: 80 },
  (_, i) =>
    `<draw:page draw:name="s${i + 1}"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="10cm"><draw:text-box><text:p>Slide ${i + 1}: mitosis</text:p><text:p>Prophase, metaphase, anaphase and telophase in order.</text:p></draw:text-box></draw:frame></draw:page>`,
).join("");
writeFileSync(
  join(work, "deck80.fodp"),
  `<?xml version="1.0" encoding="UTF-8"?><office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation"><office:body><office:presentation>${slides}</office:presentation></office:body></office:document>`,
);
execFileSync("soffice", ["--headless", "--norestore", `-env:UserInstallation=file://${work}/profile`, "--convert-to", "pptx", "--outdir", notes, join(work, "deck80.fodp")], {
  env: { PATH: process.env.PATH, HOME: work, LANG: "C.UTF-8", SAL_USE_VCLPLUGIN: "svp" },
  stdio: "ignore",
});
const deck = join(notes, "deck80.pptx");

const app = await launch({ home });
try {
  await waitFor(() => app.session.execute("return !!window.__tuvoraNotes?.extractText"), { what: "the notes layer" });
  // Each read asks for a cap of its own, so that no read is answered from the memory cache.
  let run = 0;
  const timed = (path) =>
    app.session.run(
      `const t = performance.now();
       const r = await window.__tuvoraNotes.extractText(arguments[0], { cache: false, maxChars: 200000 + arguments[1] });
       return { ms: performance.now() - t, kind: r.kind, pages: r.pages ?? null, chars: r.chars, truncated: r.truncated };`,
      path,
      ++run,
    );
  // The first read starts the worker and loads its readers; the figures are of reads after it.
  await timed(bigDocx);
  for (const [what, path, goal] of [
    ["300-page text PDF", pdf300, 4000],
    ["5 MB Word file", bigDocx, 1000],
    ["80-slide deck", deck, 2000],
  ]) {
    const runs = [];
    for (let i = 0; i < 3; i++) runs.push(await timed(path));
    const ms = runs.map((r) => r.ms).sort((a, b) => a - b)[1];
    console.log(`${what}: median ${ms.toFixed(0)} ms (goal < ${goal} ms), ${runs[0].kind}, ${runs[0].chars} characters${runs[0].truncated ? ", cut at the cap" : ""}`);
  }

  const origin = await app.session.execute("return location.origin");
  await app.session.cmd("POST", "/url", { url: `${origin}/index.html?surface=gallery&page=document&path=${encodeURIComponent("Bench/p100/text.pdf")}` });
  await waitFor(() => app.session.execute("const c = document.querySelector('.doc-page'); return !!c && c.width > 0"), { what: "the pdf", timeout: 60000 });
  const turns = await app.session.run(`
    const frames = [];
    const drawn = (n) => new Promise((done) => {
      const look = () => {
        const c = document.querySelector('.doc-page[data-page="' + n + '"]');
        if (c && c.width > 0) {
          const d = c.getContext('2d').getImageData(0, 0, c.width, Math.min(c.height, 400)).data;
          for (let i = 0; i < d.length; i += 4) if (d[i] < 200) return done();
        }
        requestAnimationFrame(look);
      };
      look();
    });
    for (let n = 2; n <= 21; n++) {
      const t = performance.now();
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
      await drawn(n);
      frames.push(performance.now() - t);
    }
    frames.sort((a, b) => a - b);
    return { median: frames[10], worst: frames[19] };
  `);
  console.log(`turning a page of a 100-page PDF: median ${turns.median.toFixed(0)} ms, slowest ${turns.worst.toFixed(0)} ms to the next page drawn`);
} finally {
  await app.stop();
}
