// The note reader and its editor through Brain's library, on a temporary notes folder with the sample
// semester's units: a note opens with its backlinks, is renamed (file and heading), a new note is made
// and deleted, Sort my notes moves two notes into their units and Undo last sort puts them back, a
// quick note lands in its unit's Notes folder, and a note without a week is found by a search, edited
// in the note editor (its file follows the new title) and deleted.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { clickText, launch, makeHome, press, savePictures, showSample, waitFor } from "../lib/harness.mjs";

const NOW = "2026-03-07T03:00:00Z";

const NOTES = {
  "COMP1511/_unit.md": "# COMP1511\n",
  "MATH1131/_unit.md": "# MATH1131\n",
  "Week 1.md": "# Week 1\n\nWhat the first week covered. See [[ideas]].\n",
  "ideas.md": "# Ideas\n\nA thought with no unit, from [[Week 1]].\n",
  "Notes/COMP1511 quiz prep.md": "# Quiz prep\n\nPointers and arrays.\n",
  "Notes/MATH1131 limits.md": "# Limits list\n\nThe value approached.\n",
};

const listHead = (app) => app.session.execute("return document.querySelector('.brain-list-head')?.textContent ?? ''");
const reader = (app) => app.session.execute("return document.querySelector('.reader')?.innerText ?? ''");
const readerTitle = (app) => app.session.execute("return document.querySelector('.reader-title')?.textContent ?? ''");
const dialogOpen = (app) => app.session.execute("return !!document.querySelector('.dialog-panel')");

async function openNote(app, title) {
  await clickText(app, ".brain-list .brain-note-title", title);
  await waitFor(async () => (await readerTitle(app)) === title, { what: `${title} in the reader` });
}

async function typeInDialog(app, text) {
  await waitFor(() => dialogOpen(app), { what: "the dialog" });
  await app.session.execute("const i = document.querySelector('.dialog-panel input'); i.focus(); i.select();");
  await press(app, text);
}

describe("note reader", () => {
  let home;
  let root;
  let app;

  before(async () => {
    home = makeHome();
    root = join(home.home, "Documents", "Tuvora");
    for (const [rel, text] of Object.entries(NOTES)) {
      mkdirSync(join(root, rel, ".."), { recursive: true });
      writeFileSync(join(root, rel), text);
    }
    app = await launch({ home });
    await showSample(app, "/today", { now: NOW });
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation gone" });
    await app.session.execute("document.querySelector('[data-tour=\"nav-brain\"]').click()");
    await waitFor(async () => (await listHead(app)).endsWith("notes · All notes"), { what: "the library" });
  });

  after(async () => {
    await app?.stop();
  });

  it("reads a note with its backlinks and renames its file and heading", async () => {
    await openNote(app, "Week 1");
    await waitFor(async () => /Backlinks\s*1/.test(await reader(app)) && (await reader(app)).includes("Ideas"), { what: "the backlink" });
    assert.match(await reader(app), /What the first week covered/);
    assert.match(await reader(app), /Show in Files/);
    await savePictures(app, ".brain-reader", "note-reader");

    await clickText(app, ".reader-bar button", "Rename");
    await typeInDialog(app, "Week One");
    await waitFor(async () => (await app.session.execute("return document.querySelector('.dialog-panel')?.innerText ?? ''")).includes("1 note links to this one by name"), {
      what: "the backlink warning",
    });
    await savePictures(app, ".dialog-panel", "note-rename");
    await clickText(app, ".dialog-panel button", "Rename");
    // The file moves first, then the heading that followed the old name is written.
    const renamed = join(root, "Week One.md");
    await waitFor(() => existsSync(renamed) && readFileSync(renamed, "utf8").startsWith("# Week One\n"), { what: "the renamed file and heading" });
    assert.equal(existsSync(join(root, "Week 1.md")), false);
    assert.equal(readFileSync(renamed, "utf8"), "# Week One\n\nWhat the first week covered. See [[ideas]].\n");
    await waitFor(async () => (await readerTitle(app)) === "Week One", { what: "the renamed note open" });
  });

  it("makes a new note and deletes it", async () => {
    await waitFor(async () => !(await dialogOpen(app)), { what: "the rename dialog gone" });
    await clickText(app, ".brain-list-tools button", "New note");
    await typeInDialog(app, "Reading list");
    await clickText(app, ".dialog-panel button", "Create note");
    const made = join(root, "Reading list.md");
    await waitFor(() => existsSync(made), { what: "the new note" });
    assert.equal(readFileSync(made, "utf8"), "# Reading list\n\n");
    await waitFor(async () => (await readerTitle(app)) === "Reading list", { what: "the new note open" });

    await clickText(app, ".reader-bar button", "Delete");
    await waitFor(async () => (await reader(app)).includes("The file Reading list.md is removed from your notes folder. This can't be undone."), {
      what: "the delete question",
    });
    await savePictures(app, ".reader", "note-delete");
    await clickText(app, ".reader button", "Delete note");
    await waitFor(() => !existsSync(made), { what: "the note deleted" });
  });

  it("sorts two notes into their units and undoes the sort", async () => {
    await clickText(app, ".brain-shelf .brain-shelf-name", "To sort");
    await clickText(app, ".brain-list-tools button", "Sort my notes");
    await waitFor(async () => (await app.session.execute("return document.querySelector('.dialog-panel')?.innerText ?? ''")).includes("to COMP1511/Notes/COMP1511 quiz prep.md"), {
      what: "the proposals",
    });
    await savePictures(app, ".dialog-panel", "note-sort");
    await clickText(app, ".dialog-panel button", "Move 2 notes");
    const moved = [join(root, "COMP1511", "Notes", "COMP1511 quiz prep.md"), join(root, "MATH1131", "Notes", "MATH1131 limits.md")];
    await waitFor(() => moved.every((p) => existsSync(p)), { what: "the two notes moved" });
    assert.equal(existsSync(join(root, "Notes", "COMP1511 quiz prep.md")), false);
    // The undo entry is written as pending before the moves and made final after them.
    const log = () => JSON.parse(readFileSync(join(root, "_tuvora", "sort-log.json"), "utf8"));
    await waitFor(() => log().sorts.length === 1 && log().sorts[0].pending === undefined, { what: "the final undo entry" });
    assert.equal(log().sorts[0].moves.length, 2);

    await clickText(app, ".brain-list-tools button", "Undo last sort");
    await clickText(app, ".sort-undo button", "Put back");
    await waitFor(() => existsSync(join(root, "Notes", "COMP1511 quiz prep.md")) && existsSync(join(root, "Notes", "MATH1131 limits.md")), { what: "the notes back" });
    assert.equal(moved.some((p) => existsSync(p)), false);
  });

  it("files a quick note in its unit's Notes folder", async () => {
    const origin = await app.session.execute("return location.origin");
    await app.session.cmd("POST", "/url", { url: `${origin}/index.html?surface=gallery&page=quick-note&unit=COMP1511` });
    await waitFor(() => app.session.execute("return !!document.querySelector('.quick-note textarea')"), { what: "the quick note line" });
    await app.session.execute("document.querySelector('.quick-note textarea').focus()");
    await press(app, "Tutor said read chapter 3", "\uE007");
    const filed = join(root, "COMP1511", "Notes", "tutor-said-read-chapter-3.md");
    await waitFor(() => existsSync(filed), { what: "the quick note on disk" });
    assert.match(readFileSync(filed, "utf8"), /^---\ntags: \[note, vrelmast, comp1511\]\ncreated: .*\nunit: COMP1511\n---\n\n# Tutor said read chapter 3\n/);
    await waitFor(async () => (await app.session.execute("return document.querySelector('.quick-note')?.innerText ?? ''")).includes("Filed in COMP1511/Notes/tutor-said-read-chapter-3.md"), {
      what: "the filed line",
    });
  });

  it("finds a note without a week by a search, edits it in the note editor and deletes it", async () => {
    const list = () => app.session.execute("return document.querySelector('.loose-notes')?.innerText ?? ''");
    const rows = () => app.session.execute("return [...document.querySelectorAll('.loose-notes .loose-title')].map((e) => e.textContent)");
    await app.session.execute("document.querySelector('.quick-note textarea').focus()");
    await press(app, "Group plan for Friday", "\uE007");
    const other = join(root, "COMP1511", "Notes", "group-plan-for-friday.md");
    await waitFor(() => existsSync(other), { what: "the second quick note on disk" });
    await waitFor(async () => (await rows()).length === 2, { what: "both notes listed" });
    await savePictures(app, ".quick-note-page", "loose-notes");

    await app.session.execute("document.querySelector('.loose-notes input[type=search]').focus()");
    await press(app, "chapter");
    await waitFor(async () => JSON.stringify(await rows()) === JSON.stringify(["Tutor said read chapter 3"]), { what: "the search's one match" });

    await clickText(app, ".loose-notes .loose-title", "Tutor said read chapter 3");
    await waitFor(() => dialogOpen(app), { what: "the note editor" });
    await app.session.execute("const i = document.querySelector('.dialog-panel input'); i.focus(); i.select();");
    await press(app, "Chapter three");
    await app.session.execute("const t = document.querySelector('.dialog-panel textarea'); t.focus(); t.select();");
    await press(app, "Pointers, then [[Arrays]].");
    await waitFor(async () => (await app.session.execute("return document.querySelector('.dialog-panel')?.innerText ?? ''")).includes("Unsaved"), { what: "the unsaved mark" });
    await savePictures(app, ".dialog-panel", "loose-note-editor");
    await clickText(app, ".dialog-panel button", "Save and close");
    const edited = join(root, "COMP1511", "Notes", "chapter-three.md");
    const old = join(root, "COMP1511", "Notes", "tutor-said-read-chapter-3.md");
    await waitFor(() => existsSync(edited) && !existsSync(old), { what: "the note moved to its new title's file" });
    assert.match(readFileSync(edited, "utf8"), /^---\ntags: \[note, vrelmast, comp1511\]\ncreated: .*\nunit: COMP1511\n---\n\n# Chapter three\n\nPointers, then \[\[Arrays\]\]\.\n$/);
    await waitFor(async () => !(await dialogOpen(app)), { what: "the editor closed" });

    // The list follows the edit under the same search; cleared, it holds both notes again.
    await waitFor(async () => JSON.stringify(await rows()) === JSON.stringify(["Chapter three"]), { what: "the edited note listed" });
    await app.session.execute("document.querySelector('.loose-notes .search-field button')?.click()");
    await waitFor(async () => (await rows()).length === 2, { what: "the search cleared" });
    await app.session.execute("document.querySelector(\"button[aria-label='Delete Chapter three']\").click()");
    await waitFor(() => !existsSync(edited), { what: "the note's file deleted" });
    assert.equal(existsSync(other), true);
    await waitFor(async () => (await app.session.execute("return document.querySelector('.quick-note-toast')?.textContent ?? ''")).includes("Chapter three: deleted"), {
      what: "the deleted line",
    });
  });
});
