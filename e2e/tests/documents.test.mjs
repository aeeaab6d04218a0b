// The document viewer and text extraction in the real program, on a temporary notes folder holding
// documents that LibreOffice made for the test: decks, Word files and workbooks show as PDF pages
// from their saved previews, a PDF draws from its own bytes, notes and CSV files show as text and a
// table, and a file that cannot be shown offers to open it or show it in the file manager.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { launch, makeHome, press, takeTurn, waitFor, warmOffice } from "../lib/harness.mjs";
import { fileManager, opened, registerRecorder } from "../lib/opener.mjs";

const SUPPORT = resolve("tests/support");

describe("documents: the viewer and text extraction", () => {
  let app;
  let home;
  let unit;
  let openedLog;

  let officeTurn;
  before(async () => {
    // Office conversions are slow and CPU-bound: the files that run them take turns, so that two at once
    // do not push each other past the converter's deadline.
    officeTurn = await takeTurn("office conversions");
    home = makeHome();
    unit = join(home.home, "Documents", "Tuvora", "Unit 1");
    execFileSync(join(SUPPORT, "make-office"), [unit], { stdio: "inherit" });
    execFileSync(join(SUPPORT, "make-pdfs"), [unit, "12"], { stdio: "inherit" });
    writeFileSync(join(unit, "notes.md"), "# Week 3\n\n<!-- draft: not for the viewer -->\nCells divide.\n\n```html\n<!-- kept in code -->\n```\n");
    writeFileSync(join(unit, "rows.csv"), ["week,topic", ...Array.from({ length: 2499 }, (_, i) => `${i + 1},topic ${i + 1}`)].join("\n"));
    writeFileSync(join(unit, "broken.pdf"), "%PDF-1.7 this is not a real pdf");
    mkdirSync(join(unit, "files"), { recursive: true });
    copyFileSync(join(unit, "notes.docx"), join(unit, "files", "brief.docx"));
    openedLog = registerRecorder(home);
    app = await launch({ home });
    await warmOffice(app, join(home.home, "Documents", "Tuvora"), join(unit, "notes.docx"));
  });

  after(async () => {
    await app?.stop();
    officeTurn?.();
  });

  // Opens the test build's viewer page on a notes file, in the main window (the only one that may read
  // the notes folder), and waits until the document has opened.
  let visit = 0;
  async function show(rel, theme = "light") {
    const url = `index.html?surface=gallery&page=document&theme=${theme}&visit=${++visit}&path=${encodeURIComponent(rel)}`;
    const origin = await app.session.execute("return location.origin");
    await app.session.cmd("POST", "/url", { url: `${origin}/${url}` });
    // Open, and for pages drawn: a canvas with something on it.
    await waitFor(
      () =>
        app.session.execute(
          `if (!location.search.includes("visit=" + arguments[0] + "&")) return false;
           const v = document.querySelector('.doc-viewer');
           if (!v || v.dataset.kind === 'loading') return false;
           const c = v.querySelector('.doc-page');
           if (v.dataset.kind !== 'pages') return true;
           if (!document.querySelector('[data-document-page]').dataset.documentCount) return false;
           if (!c || c.width === 0) return false;
           const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
           for (let i = 0; i < d.length; i += 4) if (d[i] < 200) return true;
           return false;`,
          visit,
        ),
      { what: `${rel} to open`, timeout: 60000 },
    );
    return app.session.run(`
      const v = document.querySelector('.doc-viewer');
      const canvas = v.querySelector('.doc-page');
      return {
        kind: v.dataset.kind,
        label: v.getAttribute('aria-label'),
        caption: v.querySelector('.doc-caption')?.textContent ?? null,
        thumbs: v.querySelectorAll('.doc-thumb').length,
        page: document.querySelector('[data-document-page]').dataset.documentPage,
        count: document.querySelector('[data-document-page]').dataset.documentCount,
        text: v.textContent,
        canvas: canvas ? { width: canvas.width } : null,
      };
    `);
  }

  const pageIs = (n) =>
    waitFor(() => app.session.execute("return document.querySelector('[data-document-page]').dataset.documentPage === arguments[0]", String(n)), {
      what: `page ${n}`,
    });

  for (const [rel, name] of [
    ["Unit 1/deck.pptx", "deck"],
    ["Unit 1/notes.docx", "document"],
    ["Unit 1/book.xlsx", "workbook"],
  ]) {
    it(`shows ${name === "workbook" ? "a workbook" : `a ${name}`} as pages of the saved preview`, async () => {
      const shown = await show(rel);
      assert.equal(shown.kind, "pages");
      assert.equal(shown.caption, "The preview saved inside the file, as Quick Look shows it.");
      assert.ok(shown.canvas, "the page is drawn");
      assert.equal(shown.thumbs, Number(shown.count));
    });
  }

  it("pages a deck with the keys and presents it", async () => {
    const shown = await show("Unit 1/deck.pptx");
    assert.equal(shown.count, "2");
    assert.equal(shown.label, "deck.pptx, page 1 of 2. Left and right arrows change page, f presents, Escape leaves.");
    await press(app, "\uE014"); // Right
    await pageIs(2);
    await press(app, "\uE014");
    await pageIs(2);
    await press(app, "\uE011"); // Home
    await pageIs(1);
    await press(app, "f");
    await waitFor(() => app.session.execute("return document.querySelector('.doc-viewer').hasAttribute('data-presenting')"), { what: "presenting" });
    assert.equal(await app.session.execute("return document.querySelectorAll('.doc-thumb').length"), 0, "no thumbnails while presenting");
    await press(app, "\uE00C"); // Escape
    await waitFor(() => app.session.execute("return !document.querySelector('.doc-viewer').hasAttribute('data-presenting')"), { what: "presenting to end" });
  });

  it("draws a PDF from its own bytes, thumbnails near the page only", async () => {
    const shown = await show("Unit 1/text.pdf");
    assert.equal(shown.kind, "pages");
    assert.equal(shown.count, "12");
    assert.equal(shown.caption, null);
    assert.ok(shown.canvas);
    await press(app, "\uE010"); // End
    await pageIs(12);
    const drawnThumbs = await app.session.execute("return document.querySelectorAll('.doc-thumb canvas').length");
    assert.equal(drawnThumbs, 9, "pages 4 to 12 are drawn, the rest are placeholders");
  });

  it("shows a note without its comments, and a long CSV cut at 2,000 rows", async () => {
    const note = await show("Unit 1/notes.md");
    assert.equal(note.kind, "text");
    assert.ok(!note.text.includes("draft"), note.text);
    assert.ok(note.text.includes("<!-- kept in code -->"));
    const sheet = await show("Unit 1/rows.csv");
    assert.equal(sheet.kind, "sheet");
    assert.ok(sheet.text.includes("2000 rows, cut short at the display limit"));
    assert.equal(await app.session.execute("return document.querySelectorAll('.doc-sheet tbody tr').length"), 1999);
  });

  it("says why a file cannot be shown and opens it or shows it in the file manager", async () => {
    const shown = await show("Unit 1/broken.pdf");
    assert.equal(shown.kind, "none");
    assert.ok(shown.text.includes("That pdf could not be opened, so the pages cannot be shown."));
    const fm = await fileManager(join(home.home, "shown.jsonl"));
    try {
      await app.session.run("[...document.querySelectorAll('button')].find((b) => b.textContent === 'Show in Files').click()");
      await waitFor(() => fm.shown().length > 0, { what: "the file manager to show the file" });
      assert.deepEqual(fm.shown(), [{ uris: [pathToFileURL(join(unit, "broken.pdf")).href], startup: "" }]);
    } finally {
      await fm.stop();
    }
    await app.session.run("[...document.querySelectorAll('button')].find((b) => b.textContent === 'Open in default app').click()");
    await waitFor(() => opened(openedLog).includes(join(unit, "broken.pdf")), { what: "the pdf to be opened" });
  });

  it("extracts text in the worker and caches it beside the file", async () => {
    const origin = await app.session.execute("return location.origin");
    await app.session.cmd("POST", "/url", { url: `${origin}/index.html` });
    await waitFor(() => app.session.execute("return !!window.__tuvoraNotes?.extractText"), { what: "the notes layer" });
    const before = (await app.invoke("test_served_assets")).length;
    const brief = await app.session.run("return await window.__tuvoraNotes.extractText(arguments[0])", join(unit, "files", "brief.docx"));
    assert.equal(brief.kind, "docx");
    assert.ok(brief.text.includes("Paragraph 12 of page 1"));
    // A workspace's added file caches in the workspace's own folder.
    assert.equal(readdirSync(join(unit, "_extracted")).filter((n) => n.endsWith("-brief.json")).length, 1);
    const served = (await app.invoke("test_served_assets")).slice(before);
    assert.ok(served.some((p) => /^\/assets\/worker-[^/]*\.js$/.test(p)), served.join(" "));
    const again = await app.session.run("return await window.__tuvoraNotes.extractText(arguments[0])", join(unit, "files", "brief.docx"));
    assert.equal(again.source, "cache");
    const deck = await app.session.run("return await window.__tuvoraNotes.extractText(arguments[0])", join(unit, "deck.pptx"));
    assert.deepEqual(deck.slides.map((s) => s.title), ["Lecture 3: cells", "Mitosis in four steps"]);
    const pdf = await app.session.run("return await window.__tuvoraNotes.extractText(arguments[0])", join(unit, "text.pdf"));
    assert.equal(pdf.kind, "pdf");
    assert.equal(pdf.pages, 12);
    assert.ok(pdf.text.includes("Lecture page 12"), pdf.text.slice(-200));
    const scan = await app.session.run("return await window.__tuvoraNotes.extractText(arguments[0])", join(unit, "scan.pdf"));
    assert.equal(scan.kind, "scanned");
  });
});
