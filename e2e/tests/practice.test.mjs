// Practising through the real program on the sample semester: Memorise on the Study hub learns a
// script line by line, hearing the answers through the test microphone (the spoken fixture).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { clickText, launch, makeHome, savePicture, showSample, waitFor } from "../lib/harness.mjs";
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
const stageText = (app) => app.session.execute("return document.querySelector('.memorise')?.innerText ?? ''");

describe("memorise", () => {
  let app;

  before(async () => {
    const home = makeHome();
    mkdirSync(join(home.home, "Documents", "Tuvora"), { recursive: true });
    const wav = spokenWav(home.home);
    app = await launch({ home, env: { TUVORA_TEST_MIC_WAV: wav.file } });
    await showSample(app, `/study/${UNIT}?week=4&mode=memorise`, { now: NOW });
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation gone" });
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
    // The microphone's first sentence is the first line, so most of it was heard.
    assert.ok(state.run.lines[0].best >= 0.6, JSON.stringify(state.run.lines[0]));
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
    // The microphone said the script, so most lines need no "Missed:" list.
    const weak = await app.session.execute("return document.querySelectorAll('.memorise-result li[data-weak]').length");
    assert.ok(weak <= 2, `${weak} weak lines: ${await stageText(app)}`);
    assert.ok((await stageText(app)).includes("Try again"));
    await savePicture(app, ".study-stage", "memorise-whole-light");
    await app.session.execute("document.documentElement.dataset.theme = 'dark'");
    await savePicture(app, ".study-stage", "memorise-whole-dark");
    await app.session.execute("document.documentElement.dataset.theme = 'light'");
  });
});
