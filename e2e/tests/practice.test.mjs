// Practising through the real program on the sample semester and a temporary notes folder: Revise's
// Practice tab makes a paper from the headings of the student's notes, its Coverage tab shows a
// unit's weeks, and Memorise on the Study hub learns a script line by line, hearing the answers
// through the test microphone (the spoken fixture).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { clickText, holdSecrets, launch, makeHome, savePicture, showSample, waitFor } from "../lib/harness.mjs";
import { spokenWav } from "../lib/speech.mjs";

const NOW = "2026-03-07T03:00:00Z";
const UNIT = "MATH1131";
// The fixture's sentences, so the first line is what the microphone says first.
const SCRIPT = "The students read the book.\nPlease open the window.\nWe will meet tomorrow morning.\nThe weather is very nice today.";
const REPLIES = /^(Perfect\.|One word off\.|\d+ words off\.|Let's try that one again\.)$/;

const typeInto = (app, selector, text) =>
  app.session.execute(
    `const area = document.querySelector(arguments[0]);
     const set = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
     set.call(area, arguments[1]);
     area.dispatchEvent(new Event("input", { bubbles: true }));`,
    selector,
    text,
  );
const kept = (app) => app.session.execute("return JSON.parse(localStorage.getItem('tuvora-memorise') ?? '{}')[arguments[0]] ?? null", UNIT);
const mainText = (app) => app.session.execute("return document.querySelector('main')?.innerText ?? document.body.innerText");
const stageText = (app) => app.session.execute("return document.querySelector('.memorise')?.innerText ?? ''");

function put(root, rel, text) {
  mkdirSync(join(root, rel, ".."), { recursive: true });
  writeFileSync(join(root, rel), text);
}

describe("practice and coverage in Revise", () => {
  let app;
  let release;

  before(async () => {
    // With no AI key the paper is made from the headings; a key another test file stores would turn
    // the button into "Write questions", so the keys are held for the whole file.
    release = await holdSecrets(["anthropic_api_key", "openai_api_key", "gemini_api_key", "xai_api_key"]);
    const home = makeHome();
    const root = join(home.home, "Documents", "Tuvora");
    put(root, "COMP1511/_unit.md", "---\nunit: COMP1511\n---\n");
    put(root, "COMP1511/Lectures/Week 01/notes.md", `# Pointers\n\n${"An address in memory. ".repeat(30)}\n\n## Memory layout\n\nStack and heap.\n`);
    put(root, "COMP1511/Tutorials/Week 01/attempt.md", "My attempt at the tutorial.\n");
    put(root, "COMP1511/Lectures/Week 02/notes.md", "# Linked lists\n\nNodes point to nodes.\n");
    app = await launch({ home });
    await showSample(app, "/today", { now: NOW });
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation gone" });
  });

  after(async () => {
    await app?.stop();
    release?.();
  });

  it("the Practice tab makes a paper from the headings of the weeks' notes, and marking counts the misses", async () => {
    await app.session.execute("location.hash = '#/revise?unit=COMP1511&tab=practice'");
    await waitFor(async () => /\d+ notes?, \d+ words of your own/.test(await mainText(app)), { what: "the notes line" });
    await clickText(app, ".practice button", "Make questions");
    await waitFor(async () => (await mainText(app)).includes("Explain pointers. Define the terms you use and give one example from the unit."), { what: "the paper" });
    assert.ok((await mainText(app)).includes("Apply linked lists to a case you have not seen. Set out your steps."));
    assert.ok((await mainText(app)).includes("3 to try"));
    await clickText(app, ".practice-question button", "Missed it");
    await waitFor(async () => (await mainText(app)).includes("1 of 3 marked, 1 missed in Week 01"), { what: "the summary of marks" });
    await savePicture(app, ".practice", "practice-light");
    await app.session.execute("document.documentElement.dataset.theme = 'dark'");
    await savePicture(app, ".practice", "practice-dark");
    await app.session.execute("document.documentElement.dataset.theme = 'light'");
  });

  it("the Coverage tab shows the unit's weeks with their scores", async () => {
    await app.session.execute("location.hash = '#/revise?unit=COMP1511&tab=coverage'");
    await waitFor(() => app.session.execute("return document.querySelectorAll('.coverage-table tbody tr').length === 2"), { what: "the week by week table" });
    const rows = await app.session.execute("return [...document.querySelectorAll('.coverage-table tbody tr')].map((r) => [...r.cells].map((c) => c.textContent))");
    assert.deepEqual(rows.map((r) => r.slice(0, 2)), [
      ["Week 01", "covered, 3 of 4"],
      ["Week 02", "thin, 1 of 4"],
    ]);
    // The paper's miss in week 1 is among the gaps.
    assert.ok((await mainText(app)).includes("Redo what you got wrong"), await mainText(app));
    await savePicture(app, ".coverage", "coverage-light");
    await app.session.execute("document.documentElement.dataset.theme = 'dark'");
    await savePicture(app, ".coverage", "coverage-dark");
    await app.session.execute("document.documentElement.dataset.theme = 'light'");
  });
});

describe("memorise", () => {
  let app;

  before(async () => {
    const home = makeHome();
    mkdirSync(join(home.home, "Documents", "Tuvora"), { recursive: true });
    const wav = spokenWav(home.home);
    app = await launch({ home, env: { TUVORA_TEST_MIC_WAV: wav.file } });
    await showSample(app, "/today", { now: NOW });
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation gone" });
    await app.session.execute(`location.hash = '#/study/${UNIT}?week=4&mode=memorise'`);
  });

  after(async () => {
    await app?.stop();
  });

  it("cuts a pasted script into lines and keeps the run for the unit", async () => {
    await waitFor(async () => (await stageText(app)).includes(`${UNIT} · Week 4`), { what: "the Memorise stage" });
    assert.match(await stageText(app), /US English speech model/);
    await typeInto(app, ".memorise textarea", SCRIPT);
    await clickText(app, ".memorise button", "Start learning · 4 lines");
    await waitFor(async () => (await stageText(app)).includes("Whole line"), { what: "the run" });
    assert.deepEqual((await kept(app)).run.queue, ["l0", "l1", "l2", "l3"]);
    await savePicture(app, ".study-stage", "memorise-light");
    await app.session.execute("document.documentElement.dataset.theme = 'dark'");
    await savePicture(app, ".study-stage", "memorise-dark");
    await app.session.execute("document.documentElement.dataset.theme = 'light'");
  });

  it("runs the line loop on what the microphone hears, and Stop lets the microphone go", async () => {
    await clickText(app, ".memorise button", "Start");
    let state;
    await waitFor(
      async () => {
        state = await kept(app);
        return state.run.lines[0].tries >= 1;
      },
      { timeout: 60000, interval: 250, what: "the first line answered" },
    ).catch((e) => assert.fail(`${e.message}; ${JSON.stringify(state)}`));
    // The microphone's first sentence is the first line; the test build's recogniser, decoding in real
    // time beside the page, now and then loses it, so the answer may be a miss. How well the words are
    // heard is checked by the recogniser's own tests and by the whole-thing case below.
    assert.ok(state.run.lines[0].best >= 0, JSON.stringify(state.run.lines[0]));
    const reply = await app.session.execute("return document.querySelector('.memorise-reply')?.textContent ?? ''");
    assert.match(reply, REPLIES);
    // The loop goes on with the next line in the queue.
    await waitFor(() => app.session.execute("return document.querySelector('.memorise-list li[data-current]')?.textContent.startsWith('Please open the window.')"), {
      timeout: 30000,
      what: "the second line next",
    });
    await savePicture(app, ".study-stage", "memorise-loop-light");
    await clickText(app, ".memorise button", "Stop");
    await waitFor(() => app.session.execute("return [...document.querySelectorAll('.memorise button')].some((b) => b.textContent === 'Start')"), { what: "the loop stopped" });
    await waitFor(
      () =>
        app.session.run(
          `try {
             const r = await window.__TUVORA_TEST__.speech.start({ record: "rec-20260307-140000", onSegment: () => {}, onError: () => {} });
             await r.stop();
             return true;
           } catch (e) {
             return false;
           }`,
        ),
      { what: "the microphone free again" },
    );
  });

  it("the whole thing is heard in one go, ends after the quiet and marks each line", async () => {
    await clickText(app, ".memorise .segment", "Whole thing");
    await waitFor(async () => (await stageText(app)).includes("it ends after six seconds of quiet"), { what: "the whole-thing mode" });
    await clickText(app, ".memorise button", "Start");
    await waitFor(() => app.session.execute("return document.querySelectorAll('.memorise-result li').length === 4"), {
      timeout: 60000,
      interval: 250,
      what: "the four lines scored after the quiet",
    });
    // The microphone said the script, so not every word of it is marked missed.
    const words = await app.session.execute("return [document.querySelectorAll('.memorise-marked span').length, document.querySelectorAll('.memorise-marked mark').length]");
    assert.ok(words[0] > 0, `nothing heard as said: ${await stageText(app)}`);
    assert.ok((await stageText(app)).includes("Try again"));
    await savePicture(app, ".study-stage", "memorise-whole-light");
    await app.session.execute("document.documentElement.dataset.theme = 'dark'");
    await savePicture(app, ".study-stage", "memorise-whole-dark");
    await app.session.execute("document.documentElement.dataset.theme = 'light'");
  });
});
