import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch, makeHome, press, waitFor } from "../lib/harness.mjs";

const ENTER = "\uE007";
const END = "\uE010";
const ESCAPE = "\uE00C";

// Where the setup is: its "Step {i} of 6, {name}" line and the address.
const where = (app) =>
  app.session.execute(`
    const line = document.querySelector(".setup-top-step");
    return { step: line ? line.textContent : null, hash: location.hash };
  `);

const atStep = (app, step, timeout = 20000) =>
  waitFor(async () => {
    const w = await where(app);
    return w.step === `Setup · ${step}` ? w : null;
  }, { what: step, timeout });

// Moves the focus to an element found by its text, as Tab would; the key presses do the rest.
const focusButton = (app, text) =>
  app.session.execute(
    `const b = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]);
     if (!b) return false; b.focus(); return document.activeElement === b;`,
    text,
  );
const focusStepStart = (app) => app.session.execute("document.querySelector('.setup-panel-start').focus(); return true;");

describe("setup on a fresh install", () => {
  let app;
  let home;
  let data;
  let notes;
  const stored = (file) => JSON.parse(readFileSync(join(data, file), "utf8"));

  before(async () => {
    home = makeHome({ setupDone: false });
    data = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    notes = mkdtempSync(join(tmpdir(), "tuvora-notes-"));
    app = await launch({ home, tour: true, env: { TUVORA_TEST_DIALOG_ANSWER: notes } });
  });
  after(async () => {
    await app?.stop();
    rmSync(notes, { recursive: true, force: true });
  });

  it("opens by itself and is walked through with the keyboard to Today", async () => {
    // The setup reads the keyring and the settings before its first step: slow on a busy machine.
    const first = await atStep(app, "Step 1 of 6, welcome", 60000);
    assert.equal(first.hash, "#/wizard");
    const setUp = () => app.session.execute("return document.querySelector('[data-setup-primary]').disabled");
    assert.equal(await setUp(), true);

    // The universities Tuvora knows: cards for those with a Canvas site and timetable steps, the
    // rest in a list that ends with "Other".
    assert.deepEqual(
      await app.session.execute("return [...document.querySelectorAll('[role=radiogroup][aria-label=\"Your university\"] [role=radio]')].map((r) => r.firstChild.textContent)"),
      ["Sydney", "UTS"],
    );
    // The university: not in any list, so it is named.
    assert.equal(await focusButton(app, "My university isn't here"), true);
    await press(app, ENTER);
    await waitFor(() => app.session.execute("return document.activeElement?.tagName === 'SELECT'"), { what: "the university list" });
    const listed = await app.session.execute("return [...document.activeElement.options].map((o) => o.textContent)");
    assert.equal(listed.length, 12);
    assert.equal(listed[0], "Choose your university");
    assert.ok(listed.includes("UNSW Sydney") && listed.includes("Queensland University of Technology"));
    assert.equal(listed.at(-1), "Other");
    await press(app, END);
    await waitFor(() => app.session.execute("return document.activeElement?.name === 'university-other'"), { what: "the name field" });
    await press(app, "University of Testing", ENTER);
    await waitFor(async () => (await setUp()) === false, { what: "Set up Tuvora to be enabled" });
    await press(app, ENTER);
    await atStep(app, "Step 2 of 6, Canvas");
    assert.equal(stored("onboarding.json").lastStep, "welcome");

    // Canvas and the timetable are not in this build: Continue skips them.
    await press(app, ENTER);
    await atStep(app, "Step 3 of 6, timetable");
    await press(app, ENTER);
    await atStep(app, "Step 4 of 6, notes folder");
    assert.deepEqual(stored("onboarding.json").skipped, ["canvas", "study"]);

    // The notes folder, through the file chooser that the test build answers.
    assert.equal(await focusButton(app, "Choose folder"), true);
    await press(app, ENTER);
    await waitFor(() => app.session.execute("return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Change folder')"), {
      what: "the notes folder to be set",
    });
    assert.equal(stored("settings.json").vaultPath, notes);
    await focusStepStart(app);
    await press(app, ENTER);
    await atStep(app, "Step 5 of 6, AI");

    // Return in the key field belongs to the field's own form, not to Continue.
    await app.session.execute("[...document.querySelectorAll('[role=radio]')].find((r) => r.textContent.startsWith('Use my own key')).click()");
    await waitFor(() => app.session.execute("return !!document.querySelector('input[name=ai-key]')"), { what: "the key field" });
    await app.session.execute("document.querySelector('input[name=ai-key]').focus()");
    await press(app, ENTER);
    assert.equal((await where(app)).step, "Setup · Step 5 of 6, AI");
    await focusStepStart(app);
    await press(app, ENTER);
    const finish = await atStep(app, "Step 6 of 6, finish");
    assert.equal(finish.hash, "#/wizard");
    const rows = await app.session.execute(
      "return [...document.querySelectorAll('.setup-finish-row')].map((r) => [r.firstChild.textContent, !!r.querySelector('button')])",
    );
    assert.deepEqual(rows, [
      ["Canvas", true],
      ["Timetable", true],
      ["Notes folder", false],
      ["AI", true],
    ]);

    await press(app, ENTER);
    await waitFor(async () => (await where(app)).hash === "#/today", { what: "Today" });
    const record = stored("onboarding.json");
    assert.equal(record.version, 3);
    assert.ok(record.completedAt && record.startedAt <= record.completedAt);
    assert.equal(record.lastStep, "ai");
    assert.deepEqual(record.skipped, ["canvas", "study", "ai"]);
    // The tour takes over from the setup; skipping it is kept for the next start.
    await waitFor(() => app.session.execute("return document.querySelector('.tour-card .tour-count')?.textContent === '1 of 17'"), { what: "the tour" });
    await press(app, ESCAPE);
    await waitFor(() => app.session.execute("return localStorage.getItem('tuvora-tour') !== null"), { what: "the tour's record" });
  });

  it("does not open again on the next start", async () => {
    await app.stop({ keepHome: true });
    app = await launch({ home, tour: true });
    await waitFor(() => app.session.execute("return document.documentElement.dataset.setupCheck === 'done'"), { what: "the setup check" });
    const now = await where(app);
    assert.equal(now.hash, "#/today");
    assert.equal(now.step, null);
  });

  it("opens the AI step from an old link and takes the query off the address", async () => {
    await app.session.execute("location.hash = '#/wizard?step=key'");
    const ai = await atStep(app, "Step 5 of 6, AI");
    await waitFor(async () => (await where(app)).hash === "#/wizard", { what: "the query to go" });
    assert.equal(ai.step, "Setup · Step 5 of 6, AI");
  });
});
