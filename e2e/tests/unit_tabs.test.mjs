// A unit's page through the real program on the six-unit Canvas semester of the loopback stand-in,
// with a notes folder holding one week's lecture notes and two cards due: the Overview's figures,
// project folders and announcements, then the Notes, Weeks and Files tabs, a Canvas file saved into
// the notes folder and opened from the unit's own folder.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { holdSecret, launch, makeHome, savePictures, waitFor } from "../lib/harness.mjs";
import { canvasServer, semester } from "../lib/canvas.mjs";
import { standInFor } from "../lib/pki.mjs";

const TOKEN = "7~e2e-unit-tabs";

const text = (app, selector) => app.session.execute("return document.querySelector(arguments[0])?.textContent.replace(/\\s+/g, ' ').trim() ?? null", selector);
const textHas = (app, selector, part, what) => waitFor(async () => (await text(app, selector))?.includes(part) ?? false, { what, timeout: 30000 });
// Presses a button or link by its text through the page (the sticky header can lie over it).
const press_ = (app, selector, label) =>
  waitFor(
    () => app.session.execute("const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]); el?.click(); return !!el;", selector, label),
    { what: `${selector} "${label}"`, timeout: 30000 },
  );

describe("a unit's page and its tabs", () => {
  const term = semester();
  let host;
  let app;
  let release;
  let notes;

  before(async () => {
    release = await holdSecret("canvas_token");
    host = await standInFor({ canvas: canvasServer({ token: TOKEN, routes: term.routes, files: term.files }) });
    const home = makeHome();
    notes = join(home.home, "Documents", "Tuvora");
    const unit = join(notes, "BIOL1001");
    mkdirSync(join(unit, "Lectures", "Week 01"), { recursive: true });
    mkdirSync(join(unit, "Revise"), { recursive: true });
    mkdirSync(join(unit, "Assignments", "Lab diary"), { recursive: true });
    writeFileSync(join(unit, "_unit.md"), "---\nunit: BIOL1001\n---\n# Cell Biology\n");
    writeFileSync(join(unit, "Lectures", "Week 01", "notes.md"), "# Lecture notes\n\nCells divide by mitosis.\n");
    writeFileSync(join(unit, "Lectures", "Week 01", "Reading.md"), "# Reading\n\nChapter 2, on membranes.\n");
    writeFileSync(
      join(unit, "Revise", "Week 01 cards.md"),
      "---\nunit: BIOL1001\ncreated: 2026-03-02\n---\n# Week 01 cards\n\n## Cards\n\n### What is a cell?\nThe smallest unit of life.\n\n### What is a membrane?\nThe cell's boundary.\n",
    );
    writeFileSync(join(unit, "Assignments", "Lab diary", "_assignment.md"), "---\ntitle: Lab diary\nunit: BIOL1001\nstatus: todo\n---\n# Lab diary\n");
    app = await launch({ home, env: host.env });
    await app.invoke("secret_set", { key: "canvas_token", value: TOKEN });
    await app.reload();
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the page again" });
  });

  after(async () => {
    await app?.invoke("secret_delete", { key: "canvas_token" }).catch(() => {});
    await app?.stop();
    await host?.close();
    release?.();
  });

  it("lists the Canvas units with a refresh, and shows a unit's figures, folders and announcements", async () => {
    await app.session.execute("location.hash = '#/units'");
    await waitFor(() => app.session.execute("return document.querySelectorAll('.unit-card').length === 6"), { what: "the six unit cards", timeout: 30000 });
    // The card's score is the average on the marked share: the quiz, worth 30%, marked 88.
    const score = await app.session.execute("const s = document.querySelector('.unit-card[href$=\"/BIOL1001\"] .unit-card-score'); return [s.title, s.textContent]");
    assert.equal(score[0], "Average on the 30% marked");
    assert.match(score[1], /^88\.0 HD/);
    await savePictures(app, ".units-page", "units-canvas");
    await press_(app, ".page-header button", "Refresh from Canvas");
    await textHas(app, ".page-header", "Refresh from Canvas", "the refresh to finish");

    await app.session.execute("location.hash = '#/units/biol1001'");
    await waitFor(() => app.session.execute("return location.hash === '#/units/BIOL1001'"), { what: "the code upper-cased" });
    // The two cards of week 1 are due today, and the Overview reads them from the revision scheduler.
    await textHas(app, ".unit-figure[data-kind=exams]", "2Cards due", "the cards due");
    await textHas(app, ".unit-figure[data-kind=notes]", "to write up", "the notes figure");
    await textHas(app, "section[aria-label='Project folders']", "Lab diary", "the project folder");
    await textHas(app, "section[aria-label='Announcements']", "Welcome to 101", "the unit's announcement");
    assert.match(await text(app, "section[aria-label='Unit outline']"), /Exam.*Final exam, 40%/);
    await savePictures(app, ".unit-page", "unit-overview");
  });

  it("lists the unit's assessments and opens one's details", async () => {
    await press_(app, ".unit-tabs a", "Assessments");
    await waitFor(() => app.session.execute("return document.querySelectorAll('.unit-assessments tbody tr').length === 3"), { what: "the unit's three assessments" });
    const report = await text(app, ".unit-assessments tr[data-id='101:10101']");
    assert.match(report, /Report.*30%.*To do.*Not started/);
    await app.session.execute("document.querySelector(\".unit-assessments tr[data-id='101:10101']\").click()");
    await textHas(app, "[aria-label='Assessment details']", "30% of BIOL1001", "the report's details");
    await textHas(app, "[aria-label='Assessment details']", "Start workspace", "the workspace button");
    assert.match(await text(app, "[aria-label='Assessment details']"), /WorkspaceNot started.*Start workspace.*Edit/);
    // Starting the workspace opens it; its Brief tab reads the assignment's rubric from Canvas.
    await press_(app, "[aria-label='Assessment details'] button", "Start workspace");
    await waitFor(() => app.session.execute("return location.hash.startsWith('#/units/BIOL1001/assessments/Report')"), { what: "the new workspace" });
    await app.session.execute("location.hash = '#/units/BIOL1001/assessments/Report?tab=brief'");
    await press_(app, "section[aria-label='Rubric'] button", "Read it from Canvas");
    await textHas(app, "section[aria-label='Rubric']", "Argument", "the rubric's criterion");
    assert.match(await text(app, "section[aria-label='Rubric']"), /1 criterion · 10 points · From Canvas · Unsaved/);
    await savePictures(app, "section[aria-label='Rubric']", "workspace-rubric");
    await app.session.execute("document.querySelector('.page-header').scrollIntoView({ block: 'center' })");
    await press_(app, ".page-header button", "Save");
    await waitFor(() => app.session.execute("return !document.querySelector('.page-header').textContent.includes('Unsaved')"), { what: "the rubric saved" });
    await app.session.execute("location.hash = '#/units/BIOL1001'");
    await textHas(app, "section[aria-label='Project folders']", "Report", "the new folder among the project folders");
    await textHas(app, "section[aria-label='Coming up']", "Rubric", "the rubric badge on the report");
    await press_(app, ".unit-tabs a", "Overview");
  });

  it("lists the folders tied to no assessment and makes one from a typed name", async () => {
    await press_(app, ".unit-tabs a", "Assessments");
    await textHas(app, "section[aria-label='Your own folders']", "1 not tied to an assessment", "the lab diary alone");
    assert.ok((await text(app, "section[aria-label='Your own folders']")).includes("Lab diary"));
    assert.ok(!(await text(app, "section[aria-label='Your own folders'] ul")).includes("Report"));
    await app.session.execute(`
      const input = document.querySelector("section[aria-label='Your own folders'] input");
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "Reading log");
      input.dispatchEvent(new Event("input", { bubbles: true }));`);
    await press_(app, "section[aria-label='Your own folders'] button", "Make a folder");
    await textHas(app, "section[aria-label='Your own folders']", "2 not tied to an assessment", "the new folder listed");
    assert.ok(existsSync(join(notes, "BIOL1001", "Assignments", "Reading log")));
    await savePictures(app, "section[aria-label='Your own folders']", "unit-own-folders");
  });

  it("lists the unit's notes and opens one in the reader", async () => {
    await press_(app, ".unit-tabs a", "Notes");
    await textHas(app, "section[aria-label='By week']", "Week 1", "the week's group");
    await textHas(app, "section[aria-label='Revision']", "Week 01 cards", "the revision group");
    await press_(app, "section[aria-label='By week'] a", "Lecture notes");
    await textHas(app, ".unit-note-reader", "Cells divide by mitosis.", "the note in the reader");
    const hash = await app.session.execute("return location.hash");
    assert.match(decodeURIComponent(hash), /note=BIOL1001\/Lectures\/Week 01\/notes\.md/);
    await savePictures(app, ".unit-page", "unit-notes");
    // A note outside the unit's folder is not opened.
    await app.session.execute("location.hash = '#/units/BIOL1001/notes?note=STAT1021%2Fx.md'");
    await textHas(app, "[aria-label='Note reader']", "Pick a note", "the refusal to open another unit's note");
  });

  it("shows the weeks with Canvas's module and the week that has notes", async () => {
    await press_(app, ".unit-tabs a", "Weeks");
    await textHas(app, ".class-weeks", "1 week on Canvas", "the weeks read from Canvas");
    const row = await waitFor(
      () => app.session.execute("const r = [...document.querySelectorAll('.class-week-row')].find((r) => r.querySelector('.class-week-no')?.textContent === 'Wk 01'); return r?.querySelector('.class-week-more') ? r.innerHTML : null"),
      { what: "week 1's row with its notes read" },
    );
    assert.match(row, /aria-label="Has notes"/);
    // Week 1's reading is a note beside the session's files, and its link opens the week's notes.
    assert.match(row, />1 more note</);
    // The report (due in 10 days) has its workspace now; its item opens it.
    await textHas(app, ".class-this-week", "Report", "the report in This week");
    await textHas(app, ".class-this-week", "Open workspace", "the report's workspace found");
    await textHas(app, ".class-weeks-foot", "new since your last sync", "the Canvas files not yet saved");
    assert.match(await text(app, ".class-weeks-foot"), /^\d+ files? (is|are) new since your last sync/);
    await press_(app, ".class-weeks-foot button", "Notes without a week");
    await textHas(app, ".class-weeks-foot", "Hide notes without a week", "the loose notes shown");
    await savePictures(app, ".unit-page", "unit-weeks");
    await press_(app, ".class-week-more", "1 more note");
    await waitFor(() => app.session.execute("return location.hash === '#/units/BIOL1001/notes?week=1'"), { what: "the week's notes" });
    await press_(app, ".unit-tabs a", "Weeks");
    await press_(app, ".class-this-week button", "Open workspace");
    await waitFor(() => app.session.execute("return location.hash.startsWith('#/units/BIOL1001/assessments/Report')"), { what: "the report's workspace" });
    await app.session.execute("location.hash = '#/units/BIOL1001/weeks'");
  });

  it("saves a Canvas file into the unit's folder and opens it there", async () => {
    await press_(app, ".unit-tabs a", "Files");
    await textHas(app, "section[aria-label='Files']", "Week 1 slides", "the module's file");
    await savePictures(app, "section[aria-label='Files']", "unit-files-list");
    await press_(app, ".unit-file[data-file='101001'] button", "Save to notes");
    await press_(app, ".unit-file[data-file='101001'] a", "Open");
    await waitFor(() => existsSync(join(notes, "BIOL1001", "Lectures", "BIOL1001 Week 1 slides.pdf")), { what: "the slides in the unit's Lectures folder" });
    await waitFor(() => app.session.execute("return location.hash.startsWith('#/units/BIOL1001/file?path=')"), { what: "the file route" });
    await textHas(app, ".unit-file-view", "BIOL1001 Week 1 slides.pdf", "the file's name in the viewer");
    await savePictures(app, ".unit-page", "unit-files");
  });
});
