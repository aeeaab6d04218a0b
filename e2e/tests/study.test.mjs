// Study through the real program on the sample semester: /study opens a unit's board, the unit and
// week choosers and the tiles replace the address, and the stages that have landed open on the stage.
// Then, with a timetable whose class is on now, /study opens that class's notes with a notice. Last,
// on the Canvas semester of the loopback stand-in, Revise's Practice tab marks against the exam
// rubric read from Canvas, and its Coverage tab crosses the Canvas modules' items with the notes by
// week and saves a week's Canvas files into the week's folder.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { clickText, holdSecret, holdSecrets, launch, makeHome, savePicture, savePictures, showSample, waitFor } from "../lib/harness.mjs";
import { canvasServer, semester } from "../lib/canvas.mjs";
import { standInFor } from "../lib/pki.mjs";

const NOW = "2026-03-07T03:00:00Z";
const hash = (app) => app.session.execute("return decodeURIComponent(location.hash)");
const main = (app) => app.session.execute("return document.querySelector('main')?.innerText ?? document.body.innerText");
const choose = (app, label, value) =>
  app.session.execute(
    "const s = document.querySelector(`select[aria-label=\"${arguments[0]}\"]`); s.value = arguments[1]; s.dispatchEvent(new Event('change', { bubbles: true }));",
    label,
    value,
  );

describe("study", () => {
  let app;

  before(async () => {
    const home = makeHome();
    mkdirSync(join(home.home, "Documents", "Tuvora"), { recursive: true });
    app = await launch({ home });
    await showSample(app, "/today", { now: NOW });
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation gone" });
    await app.session.execute("document.querySelector('[data-tour=\"nav-study\"]').click()");
  });

  after(async () => {
    await app?.stop();
  });

  it("opens a unit's board with every way to study and its status", async () => {
    await waitFor(async () => /^#\/study\/[A-Z0-9]+/.test(await hash(app)), { what: "a unit chosen" });
    await waitFor(() => app.session.execute("return document.querySelectorAll('.study-tile').length === 8"), { what: "the board" });
    const tiles = await app.session.execute("return [...document.querySelectorAll('.study-tile')].map((t) => t.innerText.replace(/\\s+/g, ' ').trim())");
    assert.deepEqual(
      tiles.map((t) => t.split(" ")[0]),
      ["Lecture", "Tutorial", "Exam", "Flashcards", "Assignment", "Import", "Talk", "Memorise"],
    );
    assert.ok(tiles.includes("Import notes Files and folders from your computer"), JSON.stringify(tiles));
    assert.equal(await app.session.execute("return document.querySelector('[data-tour=talk]')?.textContent.startsWith('Talk with Wemi')"), true);
    assert.equal(await app.session.execute("return document.querySelector('section[aria-labelledby=stage-title] #stage-title')?.textContent"), "What are you studying?");
    await savePicture(app, ".study-page", "study-board-light");
    await app.session.execute("document.documentElement.dataset.theme = 'dark'");
    await savePicture(app, ".study-page", "study-board-dark");
    await app.session.execute("document.documentElement.dataset.theme = 'light'");
  });

  it("changes unit and week in place, and opens the stages that have landed", async () => {
    const before = await app.session.execute("return history.length");
    await choose(app, "Unit", "MATH1131");
    await waitFor(async () => (await hash(app)).startsWith("#/study/MATH1131"), { what: "the unit chosen" });
    await choose(app, "Week", "4");
    await waitFor(async () => (await hash(app)) === "#/study/MATH1131?week=4", { what: "the week chosen" });
    await clickText(app, ".study-tile span", "Flashcards");
    await waitFor(async () => (await main(app)).includes("Nothing due for MATH1131 today"), { what: "the flash cards stage" });
    assert.equal(await hash(app), "#/study/MATH1131?week=4&mode=flashcards");
    await clickText(app, ".study-stage-tabs button", "Import notes");
    await waitFor(() => app.session.execute("return !!document.querySelector('.study-stage .imports')"), { what: "the note import on the stage" });
    await clickText(app, ".study-stage-tabs button", "Exam prep");
    await waitFor(async () => (await main(app)).includes("Practice questions"), { what: "the practice questions under Exam prep" });
    await clickText(app, ".study-stage-tabs button", "Lecture");
    await waitFor(() => app.session.execute("return document.querySelector('.class-title')?.textContent === 'Week 4 lecture, MATH1131'"), { what: "the lecture session" });
    await clickText(app, ".study-stage-tabs button", "All choices");
    await waitFor(() => app.session.execute("return document.querySelectorAll('.study-tile').length === 8"), { what: "the board again" });
    assert.equal(await app.session.execute("return history.length"), before);
  });
});

describe("study when a class is on", () => {
  let app;
  let release;

  before(async () => {
    // The timetable's units stand alone only while no Canvas token is in the run's shared keyring.
    release = await holdSecret("canvas_token");
    app = await launch({ home: makeHome() });
    const now = Date.now();
    // Two units typed in; the class on now is the second one's, so only the class can pick it.
    const typed = [
      { code: "ABCD1234", label: "", name: "Databases" },
      { code: "EFGH5678", label: "", name: "Networks" },
    ];
    const kept = {
      events: [{ uid: "on-now", unit: "EFGH5678", title: "EFGH5678 Tutorial", start: new Date(now - 30 * 60_000).toISOString(), end: new Date(now + 90 * 60_000).toISOString() }],
      source: { kind: "file", label: "timetable.ics", importedAt: new Date(now).toISOString() },
    };
    await app.reload(
      "localStorage.setItem('tuvora-units', arguments[0]); localStorage.setItem('tuvora-timetable', arguments[1]); location.hash = '#/today'",
      JSON.stringify(typed),
      JSON.stringify(kept),
    );
    await waitFor(() => app.session.execute("return document.querySelectorAll('nav[aria-label=\"Units\"] a').length === 2 && !document.querySelector('.launch-overlay')"), {
      what: "the two units in the sidebar",
    });
  });

  after(async () => {
    await app?.stop();
    release?.();
  });

  it("opens that class's notes with a notice, and Not now goes back", async () => {
    await app.session.execute("document.querySelector('[data-tour=\"nav-study\"]').click()");
    await waitFor(async () => (await main(app)).includes("Opened your EFGH5678 tutorial notes because it is on now."), { what: "the notice of the class on now" });
    assert.match(await hash(app), /^#\/study\/EFGH5678\?(week=\d+&)?mode=tutorial$/);
    await savePicture(app, ".study-page", "study-on-now-light");
    await app.session.execute("document.documentElement.dataset.theme = 'dark'");
    await savePicture(app, ".study-page", "study-on-now-dark");
    await app.session.execute("document.documentElement.dataset.theme = 'light'");
    await clickText(app, ".class-note button", "Not now");
    await waitFor(async () => (await hash(app)).startsWith("#/today"), { what: "back on Today" });
  });
});

describe("practice and coverage from Canvas", () => {
  const TOKEN = "7~e2e-study-canvas";
  const term = semester();
  // BIOL1001's final exam carries a rubric of a criterion per question, and its modules two weeks:
  // the first week's slides and a welcome page, the second week's slides and a tutorial sheet.
  const band = (label, points) => ({ id: `${label}-${points}`, description: label, long_description: null, points });
  term.routes["/api/v1/courses/101/assignments/10104"] = {
    id: 10104,
    name: "Final exam",
    points_possible: 100,
    rubric: ["Q1", "Q2", "Q3", "Presentation"].map((name, i) => ({ id: `c${i + 1}`, description: name, points: 10, ratings: [band("Full", 10), band("Part", 4)] })),
    rubric_settings: { id: 9, title: "Exam rubric", points_possible: 40 },
  };
  term.routes["/api/v1/courses/101/modules"] = [
    { id: 1010, name: "Week 1", items: [{ id: 1, type: "File", title: "Week 1 slides", content_id: 101001 }, { id: 2, type: "Page", title: "Welcome", page_url: "welcome" }] },
    {
      id: 1011,
      name: "Week 2",
      items: [
        { id: 3, type: "SubHeader", title: "Before class" },
        { id: 4, type: "File", title: "Week 2 slides", content_id: 101002 },
        { id: 5, type: "File", title: "Tutorial 2 questions", content_id: 101003 },
      ],
    },
  ];
  const files = {
    ...term.files,
    101002: { name: "Week 2 slides.pdf", type: "application/pdf", bytes: Buffer.from("%PDF-1.7\nweek 2\n") },
    101003: { name: "Tutorial 2 questions.pdf", type: "application/pdf", bytes: Buffer.from("%PDF-1.7\ntutorial 2\n") },
  };
  let host;
  let app;
  let release;
  let notes;
  const text = (selector) => app.session.execute("return document.querySelector(arguments[0])?.innerText ?? ''", selector);

  before(async () => {
    // Without an AI key the paper is made from the headings.
    release = await holdSecrets(["canvas_token", "anthropic_api_key", "openai_api_key", "gemini_api_key", "xai_api_key"]);
    host = await standInFor({ canvas: canvasServer({ token: TOKEN, routes: term.routes, files }) });
    const home = makeHome();
    notes = join(home.home, "Documents", "Tuvora");
    const unit = join(notes, "BIOL1001");
    mkdirSync(join(unit, "Lectures", "Week 01"), { recursive: true });
    writeFileSync(join(unit, "_unit.md"), "---\nunit: BIOL1001\n---\n# Cell Biology\n");
    writeFileSync(join(unit, "Lectures", "Week 01", "notes.md"), "# Mitosis\n\nCells divide.\n\n## Meiosis\n\nGametes.\n\n## Cell cycle\n\nPhases.\n");
    app = await launch({ home, env: host.env });
    await app.invoke("secret_set", { key: "canvas_token", value: TOKEN });
    await app.reload();
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the page again" });
    await waitFor(() => app.session.execute("return document.querySelectorAll('nav[aria-label=\"Units\"] a').length === 6"), { what: "the six Canvas units", timeout: 30000 });
  });

  after(async () => {
    await app?.invoke("secret_delete", { key: "canvas_token" }).catch(() => {});
    await app?.stop();
    await host?.close();
    release?.();
  });

  it("Practice marks a paper against the exam rubric read from Canvas, with the estimate's grade band", async () => {
    await app.session.execute("location.hash = '#/revise?unit=BIOL1001&tab=practice'");
    await waitFor(async () => (await text(".practice")).includes("Self marking is on: 3 criteria, 30 marks, from Canvas."), { what: "the Canvas rubric", timeout: 30000 });
    await clickText(app, ".practice button", "Make questions");
    await waitFor(() => app.session.execute("return document.querySelectorAll('.practice select[aria-label^=\"Band for question\"]').length === 3"), { what: "a band chooser per question" });
    for (const n of [1, 2, 3]) {
      await app.session.execute(
        "const s = document.querySelector(`select[aria-label=\"Band for question ${arguments[0]}\"]`); s.value = '0'; s.dispatchEvent(new Event('change', { bubbles: true }));",
        n,
      );
    }
    await waitFor(async () => (await text(".practice-estimate")).includes("Estimated total 30 of 30 (100%, High Distinction)"), { what: "the estimate" });
    assert.ok((await text(".practice-estimate")).includes("Your own self assessment against the rubric."));
    const reads = host.seen.filter((r) => r.url?.includes("/assignments/10104")).length;
    assert.ok(reads >= 1, "the exam's assignment was read");
    await savePictures(app, ".practice", "practice-canvas-rubric");
  });

  it("Coverage shows the Canvas items of each week and saves a week's files into its folder", async () => {
    await app.session.execute("location.hash = '#/revise?unit=BIOL1001&tab=coverage'");
    await waitFor(() => app.session.execute("return document.querySelectorAll('.coverage-table tbody tr').length === 2"), { what: "the two weeks", timeout: 30000 });
    const rows = await app.session.execute("return [...document.querySelectorAll('.coverage-table tbody tr')].map((r) => [...r.cells].map((c) => c.innerText.trim()))");
    assert.deepEqual(
      rows.map((r) => [r[0], r[5]]),
      [
        ["Week 01", "2 items"],
        ["Week 02", "2 items"],
      ],
    );
    assert.match(await text(".coverage"), /Work the tutorial\s*Week 02 · 1 tutorial item, no attempt/);
    assert.match(await text(".coverage-exam"), /Final exam/);
    await clickText(app, ".coverage-table button", "Week 02");
    await waitFor(async () => (await text(".coverage-drawer")).includes("Tutorial 2 questions"), { what: "the week drawer" });
    assert.ok(!(await text(".coverage-drawer")).includes("Before class"), "sub-headers are left out");
    await savePictures(app, ".coverage-drawer", "coverage-week-drawer");
    await clickText(app, ".coverage-drawer button", "Save Canvas files");
    await waitFor(() => app.session.execute("return document.body.innerText.includes('Saved 2 files to BIOL1001/Lectures/Week 02 and BIOL1001/Tutorials/Week 02')"), { what: "the files saved", timeout: 30000 });
    assert.deepEqual(readdirSync(join(notes, "BIOL1001", "Lectures", "Week 02")), ["Week 2 slides.pdf"]);
    assert.deepEqual(readdirSync(join(notes, "BIOL1001", "Tutorials", "Week 02")), ["Tutorial 2 questions.pdf"]);
    await clickText(app, ".coverage-drawer button", "Close");
    await savePictures(app, ".coverage", "coverage-canvas-weeks");
  });
});
