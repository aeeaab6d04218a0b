// Study through the real program on the sample semester: /study opens a unit's board, the unit and
// week choosers and the tiles replace the address, and the stages that have landed open on the stage.
// Then, with a timetable whose class is on now, /study opens that class's notes with a notice.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { clickText, holdSecret, launch, makeHome, savePicture, showSample, waitFor } from "../lib/harness.mjs";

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
    await app.session.execute(
      "localStorage.setItem('tuvora-units', arguments[0]); localStorage.setItem('tuvora-timetable', arguments[1]); location.hash = '#/today'; location.reload();",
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
    await clickText(app, ".study-stage button", "Not now");
    await waitFor(async () => (await hash(app)).startsWith("#/today"), { what: "back on Today" });
  });
});
