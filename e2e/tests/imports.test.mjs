// Imports through the real program on a temporary notes folder and the sample semester: a folder
// chosen through the file dialog is listed by unit and week, imported with its notes, and found
// already there the second time; an Anki deck made at test time becomes cards due in Revise; a
// Notion export made at test time is filed with its links; the setup's notes step shows the same
// import.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { clickText, launch, makeHome, savePictures, waitFor } from "../lib/harness.mjs";
import { importText, openImport } from "../lib/imports.mjs";

const NOW = "2026-03-07T03:00:00Z";

const SOURCE = {
  "Week 2/pointers.md": "# Pointers\n\nAn address in memory.\n",
  "Week 2/summary.txt": "Arrays decay to pointers.",
  "Readings/style guide.md": "# Style\n",
  "misc.md": "Loose thoughts.",
  ".DS_Store": "x",
  "~$draft.docx": "x",
};

const text = importText;

// A tiny Anki collection, made with the sqlite3 command, zipped as a package.
function ankiDeck(dir) {
  const db = join(dir, "collection.anki2");
  const models = JSON.stringify({ 1: { name: "Basic", type: 0, flds: [{ name: "Front", ord: 0 }, { name: "Back", ord: 1 }], tmpls: [{ ord: 0, qfmt: "{{Front}}", afmt: "{{FrontSide}}<hr id=answer>{{Back}}" }] } });
  const decks = JSON.stringify({ 1: { name: "Bio" } });
  const sql = [
    "CREATE TABLE col (id integer primary key, models text, decks text);",
    `INSERT INTO col VALUES (1, '${models}', '${decks}');`,
    "CREATE TABLE notes (id integer primary key, mid integer, tags text, flds text);",
    "INSERT INTO notes VALUES (1, 1, '', 'What is a cell?' || char(31) || 'The unit of life');",
    "INSERT INTO notes VALUES (2, 1, '', 'What is ATP?' || char(31) || 'The energy carrier');",
    "CREATE TABLE cards (id integer primary key, nid integer, did integer, ord integer, odid integer default 0);",
    "INSERT INTO cards (id, nid, did, ord) VALUES (1, 1, 1, 0), (2, 2, 1, 0);",
  ].join("\n");
  execFileSync("sqlite3", [db], { input: sql });
  const apkg = join(dir, "bio.apkg");
  writeFileSync(join(dir, "media"), "{}");
  const zip = "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n  for f in sys.argv[2:]: z.write(f, f.split('/')[-1])";
  execFileSync("python3", ["-c", zip, apkg, db, join(dir, "media")]);
  return apkg;
}

// A small Notion export: a lecture page inside a unit's page, a journal page linking to it and to a
// page left out of the export, with a picture beside it, and an entry whose name climbs out of the
// folder it is unpacked into.
function notionExport(dir) {
  const id = (n) => String(n).repeat(32);
  const files = {
    [`Private & Shared/COMP1511 ${id(1)}/Week 2 loops ${id(2)}.md`]: "# Week 2 loops\n\nA while loop runs until its test fails.\n",
    [`Private & Shared/Journal ${id(3)}.md`]: `# Journal\n\nRead [the loops page](COMP1511%20${id(1)}/Week%202%20loops%20${id(2)}.md), not [the old one](Old%20${id(4)}.md).\n\n![photo](Journal%20${id(3)}/photo.png)\n`,
    [`Private & Shared/Journal ${id(3)}/photo.png`]: "\u0089PNG fake picture",
    "../../escape.md": "# Out of the folder\n",
  };
  const zip = join(dir, "Export-notion.zip");
  const script = "import sys, json, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n  for n, t in json.loads(sys.argv[2]).items(): z.writestr(n, t)";
  execFileSync("python3", ["-c", script, zip, JSON.stringify(files)]);
  return zip;
}

describe("imports", () => {
  let home;
  let root;
  let source;
  let scratch;
  let app;

  before(async () => {
    home = makeHome();
    root = join(home.home, "Documents", "Tuvora");
    mkdirSync(root, { recursive: true });
    source = join(home.home, "Old notes", "COMP1511");
    for (const [rel, body] of Object.entries(SOURCE)) {
      mkdirSync(join(source, rel, ".."), { recursive: true });
      writeFileSync(join(source, rel), body);
    }
    scratch = join(tmpdir(), `tuvora-e2e-anki-${process.pid}`);
    mkdirSync(scratch, { recursive: true });
    app = await launch({ home, env: { TUVORA_TEST_DIALOG_ANSWER: source } });
  });

  after(async () => {
    await app?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  it("lists a chosen folder by unit and week, imports it, and finds it already there the second time", async () => {
    await openImport(app, NOW);
    await clickText(app, ".imports button", "Choose a folder");
    await waitFor(async () => (await text(app)).includes("4 files, 1 unit, 2 in weeks"), { what: "the placements" });
    const shown = await text(app);
    assert.ok(shown.includes("COMP1511/Lectures/Week 02/Imported - pointers.md"), shown);
    assert.ok(shown.includes("COMP1511/Lectures/Week 02/Imported - summary.md, as a note"), shown);
    assert.ok(shown.includes("COMP1511/Notes/Imported/Readings/style guide.md"), shown);
    assert.ok(shown.includes("2 files left out"), shown);
    await savePictures(app, ".dialog-panel", "imports-list");

    await clickText(app, ".imports button", "Import 4");
    await waitFor(async () => (await text(app)).includes("4 files into 1 unit, 2 into weeks"), { what: "the summary" });
    await savePictures(app, ".dialog-panel", "imports-summary");
    assert.equal(readFileSync(join(root, "COMP1511/Lectures/Week 02/Imported - pointers.md"), "utf8"), SOURCE["Week 2/pointers.md"]);
    const note = readFileSync(join(root, "COMP1511/Lectures/Week 02/Imported - summary.md"), "utf8");
    assert.match(note, /^---\ntags: \[note, vrelmast, import, comp1511\]\nsource: "COMP1511\/Week 2\/summary.txt"\nimported: \d{4}-\d{2}-\d{2}\nunit: COMP1511\nweek: 2\n---\n\n# summary\n\nArrays decay to pointers.\n$/);
    assert.ok(existsSync(join(root, "COMP1511/Notes/Imported/Readings/style guide.md")));
    assert.ok(existsSync(join(root, "COMP1511/Notes/Imported/misc.md")));
    assert.ok(!existsSync(join(root, "COMP1511/Lectures/Week 02/Imported - summary.txt")));

    await clickText(app, ".imports button", "Choose a folder");
    await waitFor(async () => (await text(app)).includes("Import 4"), { what: "the list again" });
    await clickText(app, ".imports button", "Import 4");
    await waitFor(async () => (await text(app)).includes("4 already there"), { what: "everything already there" });
    assert.deepEqual(readdirSync(join(root, "COMP1511/Lectures/Week 02")).sort(), ["Imported - pointers.md", "Imported - summary.md"]);
  });

  it("adds the cards of an Anki deck, due today in Revise", async () => {
    const apkg = ankiDeck(scratch);
    await app.stop({ keepHome: true });
    app = await launch({ home, env: { TUVORA_TEST_DIALOG_ANSWER: apkg } });
    await openImport(app, NOW);
    await clickText(app, ".imports button", "Add cards");
    await waitFor(() => app.session.execute("return !!document.querySelector('.imports-cards')"), { what: "the cards view" });
    await app.session.execute(
      "const s = document.querySelector('.imports-cards select'); s.value = 'MATH1131'; s.dispatchEvent(new Event('change', { bubbles: true }));",
    );
    await clickText(app, ".imports button", "Choose a file");
    await waitFor(async () => (await text(app)).includes("Bio (2 cards)"), { what: "the deck listed" });
    await savePictures(app, ".dialog-panel", "imports-cards");
    await clickText(app, ".imports button", "Add 2 cards to MATH1131");
    await waitFor(async () => (await text(app)).includes("Added 2 cards to MATH1131 in 1 set. They are in Revise, due today."), { what: "the cards added" });
    assert.match(readFileSync(join(root, "MATH1131/Revise/bio.md"), "utf8"), /### What is a cell\?\nThe unit of life/);

    await app.session.execute("document.querySelector('.dialog-close')?.click()");
    await app.session.execute("document.querySelector('[data-tour=\"nav-revise\"]').click()");
    await waitFor(
      () => app.session.execute("return document.querySelector('main')?.innerText.includes('2 cards due') ?? false"),
      { what: "the cards due in Revise" },
    );
  });

  it("brings in a Notion export: names tidied, links kept, the picture beside it, nothing outside the notes folder", async () => {
    const zip = notionExport(scratch);
    await app.stop({ keepHome: true });
    app = await launch({ home, env: { TUVORA_TEST_DIALOG_ANSWER: zip } });
    await openImport(app, NOW);
    await clickText(app, ".imports button", "Choose export");
    await waitFor(async () => (await text(app)).includes("3 files, 1 unit, 1 in weeks, 2 need a unit"), { what: "the export listed" });
    const shown = await text(app);
    assert.ok(
      shown.includes(
        "Notion export: 2 pages and 1 file. Names are tidied and links between pages are kept. 1 link to pages that were not in the export was left as plain words. 1 file of a kind Tuvora does not bring in was left out.",
      ),
      shown,
    );
    assert.ok(shown.includes("COMP1511/Lectures/Week 02/Week 2 loops.md"), shown);
    await app.session.execute(
      "const s = document.querySelector('.imports-group[aria-label=\"Needs a unit\"] select'); s.value = 'none'; s.dispatchEvent(new Event('change', { bubbles: true }));",
    );
    await waitFor(async () => (await text(app)).includes("Import 3"), { what: "every file ready" });
    await savePictures(app, ".dialog-panel", "imports-notion");
    await clickText(app, ".imports button", "Import 3");
    await waitFor(async () => (await text(app)).includes("1 file into 1 unit, 2 in Notes with no unit, 1 into weeks"), { what: "the summary" });

    assert.match(readFileSync(join(root, "COMP1511/Lectures/Week 02/Week 2 loops.md"), "utf8"), /^---\ntags: \[note, vrelmast, import, notion\]\nsource: "Notion: COMP1511\/Week 2 loops"\n/);
    const journal = readFileSync(join(root, "Notes/Imported/Notion/Journal.md"), "utf8");
    assert.ok(journal.includes("Read [[Week 2 loops|the loops page]], not the old one.\n\n![[photo.png]]\n"), journal);
    assert.ok(existsSync(join(root, "Notes/Imported/Notion/Journal/photo.png")));
    const everywhere = readdirSync(home.home, { recursive: true }).map(String);
    assert.ok(!everywhere.some((f) => f.endsWith("escape.md")), "the climbing entry was written somewhere");
  });

  it("shows the import in the setup's notes step", async () => {
    // The step offers the import once a notes folder is chosen.
    await app.session.run("await window.__TUVORA_TEST__.setSetting('vaultPath', arguments[0]);", root);
    await app.session.execute("location.replace('index.html#/wizard?step=notes')");
    await waitFor(() => app.session.execute("return document.body.innerText.includes('Bring your existing notes (optional)')"), { what: "the notes step" });
    await waitFor(() => app.session.execute("return !!document.querySelector('.imports[data-embedded]')"), { what: "the embedded import" });
    assert.ok(!(await app.session.execute("return document.body.innerText.includes(\"Bringing in notes isn't available\")")));
  });
});
