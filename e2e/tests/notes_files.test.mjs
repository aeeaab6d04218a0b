// Previews, office conversion, reveal and open through the real program, on a temporary notes folder
// holding office files that LibreOffice made for the test. Reveal reaches a stand-in file manager on
// the run's session bus; without it, and for Open, `gio open` starts a desktop entry of the test HOME
// that records what it was asked to open.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { launch, makeHome, takeTurn, waitFor, warmOffice } from "../lib/harness.mjs";
import { fileManager, opened, registerRecorder } from "../lib/opener.mjs";

const MAKE_OFFICE = resolve("tests/support/make-office");

describe("notes files: preview, convert, reveal and open", () => {
  let app;
  let home;
  let notes;
  let unit;
  let openedLog;

  let officeTurn;
  before(async () => {
    // Office conversions are slow and CPU-bound: the files that run them take turns, so that two at once
    // do not push each other past the converter's deadline.
    officeTurn = await takeTurn("office conversions");
    home = makeHome();
    notes = join(home.home, "Documents", "Tuvora");
    unit = join(notes, "Unit 1");
    execFileSync(MAKE_OFFICE, [unit], { stdio: "inherit" });
    copyFileSync(join(unit, "deck.pptx"), join(unit, "lecture 3.pptx"));
    writeFileSync(join(unit, "script.sh"), "#!/bin/sh\n");
    writeFileSync(join(unit, "notes.md"), "# Notes\n");
    openedLog = registerRecorder(home);
    app = await launch({ home });
    await warmOffice(app, notes, join(unit, "notes.docx"));
  });

  after(async () => {
    await app?.stop();
    officeTurn?.();
  });

  it("previews a deck as a pdf, and again from the cache", async () => {
    const first = await app.invoke("quicklook_preview", { rel: "Unit 1/lecture 3.pptx" });
    assert.equal(first.kind, "pdf");
    assert.deepEqual(first.pages, []);
    assert.ok(Buffer.from(first.pdf, "base64").subarray(0, 5).equals(Buffer.from("%PDF-")));
    const cache = join(home.env.XDG_CACHE_HOME, "com.marvosten.tuvora", "ql");
    const [entry] = readdirSync(cache).filter((n) => /^[0-9a-f]{64}$/.test(n));
    assert.deepEqual(readdirSync(join(cache, entry)), ["preview.json"]);
    const stored = statSync(join(cache, entry, "preview.json")).mtimeMs;

    const again = await app.invoke("quicklook_preview", { rel: "Unit 1/lecture 3.pptx" });
    assert.deepEqual(again, first);
    assert.equal(statSync(join(cache, entry, "preview.json")).mtimeMs, stored, "a hit writes nothing");

    await assert.rejects(app.invoke("quicklook_preview", { rel: "Unit 1/notes.md" }), {
      message: "Tuvora only previews decks, documents and workbooks",
    });
    await assert.rejects(app.invoke("quicklook_preview", { rel: "../lecture 3.pptx" }), {
      message: "That file is not inside your notes folder",
    });
  });

  it("converts a deck to a pdf beside it and reuses it", async () => {
    const path = await app.invoke("office_to_pdf", { path: join(unit, "lecture 3.pptx") });
    assert.equal(path, join(unit, "_converted", "lecture 3.pptx.pdf"));
    assert.ok(readFileSync(path).subarray(0, 5).equals(Buffer.from("%PDF-")));
    assert.deepEqual(readdirSync(join(unit, "_converted")), ["lecture 3.pptx.pdf"]);
    const written = statSync(path).mtimeMs;
    assert.equal(await app.invoke("office_to_pdf", { path: join(unit, "lecture 3.pptx") }), path);
    assert.equal(statSync(path).mtimeMs, written, "the fresh pdf is reused");

    await assert.rejects(app.invoke("office_to_pdf", { path: join(unit, "notes.md") }), {
      message: "Tuvora only converts decks, documents and workbooks",
    });
  });

  it("reveals in the file manager, or opens the folder when there is none", async () => {
    const fm = await fileManager(join(home.home, "shown.jsonl"));
    try {
      assert.equal(await app.invoke("vault_reveal", { rel: "Unit 1/lecture 3.pptx", action: "reveal" }), null);
      assert.deepEqual(fm.shown(), [{ uris: [pathToFileURL(join(unit, "lecture 3.pptx")).href], startup: "" }]);
    } finally {
      await fm.stop();
    }
    assert.equal(await app.invoke("vault_reveal", { rel: "Unit 1/script.sh", action: "reveal" }), null);
    await waitFor(() => opened(openedLog).includes(unit), { what: "the folder to be opened" });
  });

  it("opens a file with its default app, and only files of the kinds it opens", async () => {
    assert.equal(await app.invoke("vault_reveal", { rel: "Unit 1/lecture 3.pptx", action: "open" }), null);
    await waitFor(() => opened(openedLog).includes(join(unit, "lecture 3.pptx")), { what: "the deck to be opened" });

    await assert.rejects(app.invoke("vault_reveal", { rel: "Unit 1/script.sh", action: "open" }), {
      message: "Tuvora only opens documents, sheets, decks, pictures and text from here",
    });
    await assert.rejects(app.invoke("vault_reveal", { rel: "Unit 1/notes.md", action: "Open" }), {
      message: "Tuvora can show a file in Files or open it, and nothing else",
    });
  });
});
