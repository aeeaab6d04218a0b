import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { clickText, launch, makeHome, press, savePictures, showSample, waitFor } from "../lib/harness.mjs";

// The Planner on the sample semester, with the page's clock on a Wednesday evening (free time then
// starts at the next quarter hour, 19:30): a block planned
// in the evening's free time, a check-in answered for an afternoon block, and the day wrapped up.

const DAY = "2026-05-06";
const NOW = `${DAY}T19:20:00`;

const text = (app, selector) => app.session.execute("return document.querySelector(arguments[0])?.textContent.replace(/\\s+/g, ' ').trim() ?? null", selector);
const stored = (app, key) => app.session.execute("return JSON.parse(localStorage.getItem(arguments[0]) ?? 'null')", key);
const toastIs = async (app, wanted) => {
  let seen = null;
  await waitFor(
    async () => {
      // A toast with an undo carries its Undo button.
      seen = (await text(app, ".frame-toast-region"))?.replace(/\s*Undo$/, "") ?? null;
      return seen === wanted;
    },
    { what: `the toast "${wanted}"` },
  ).catch((e) => {
    throw new Error(`${e.message}; the toast read "${seen}"`);
  });
};

const block = (id, start, end, title) => ({ id, date: DAY, start, end, title, why: "", week: null, kind: "notes", source: "own" });

describe("Planner", () => {
  let app;
  before(async () => {
    app = await launch({ home: makeHome() });
    await showSample(app, "/today", { now: NOW });
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
    await app.session.execute("location.hash = '#/planner'");
    // Two blocks planned earlier in the day, still unanswered.
    await app.session.execute(
      `localStorage.setItem("tuvora-study-blocks", JSON.stringify(arguments[0]));
       window.dispatchEvent(new Event("tuvora-study-blocks-changed"));`,
      { COMP1511: [block("own:lab", "14:00", "15:00", "Lab prep")], MATH1131: [block("own:set", "16:00", "17:00", "Problem set")] },
    );
    await waitFor(async () => (await text(app, ".planner-day-view"))?.includes("Free until 22:00"), { what: "the evening's free time" });
  });
  after(async () => {
    await app?.stop();
  });

  it("plans a block in the free time, its unit found in what was typed", async () => {
    await clickText(app, ".planner-day-view button", "Plan a block");
    await waitFor(() => app.session.execute("return document.activeElement?.getAttribute('aria-label') === 'What will you do?'"), { what: "the quick form focused" });
    await press(app, "COMP1511 read week 4");
    await clickText(app, ".planner-quick button", "Plan it");
    await toastIs(app, "Planned COMP1511 Read week 4, 19:30 to 20:30");
    const blocks = await stored(app, "tuvora-study-blocks");
    assert.deepEqual(
      blocks.COMP1511.map((b) => [b.title, b.date, b.start, b.end, b.source]),
      [
        ["Lab prep", DAY, "14:00", "15:00", "own"],
        ["Read week 4", DAY, "19:30", "20:30", "own"],
      ],
    );
    assert.match(await text(app, ".planner-day-view"), /Read week 4/);
  });

  it("answers the check-in for the afternoon block and moves it to tomorrow", async () => {
    await waitFor(async () => (await text(app, "[aria-label='Check in']"))?.includes("Did you finish it?MATH1131 Problem set") ?? false, { what: "the check-in card" });
    await savePictures(app, ".planner-page", "planner");
    await clickText(app, "[aria-label='Check in'] button", "Not yet");
    await waitFor(async () => (await text(app, "[aria-label='Check in']"))?.includes("When do you want to do the 1 h?") ?? false, { what: "the slot offers" });
    // Tomorrow's sample lecture runs 10:00 to 12:00, so the hour goes after it and its break.
    await clickText(app, "[aria-label='Check in'] button", "Tomorrow 12:15");
    await toastIs(app, "Moved to tomorrow 12:15");
    const blocks = (await stored(app, "tuvora-study-blocks")).MATH1131;
    assert.deepEqual(
      blocks.map((b) => [b.title, b.date, b.start, b.end, b.outcome ?? "", b.movedFrom ?? ""]),
      [
        ["Problem set", DAY, "16:00", "17:00", "missed", ""],
        ["Problem set", "2026-05-07", "12:15", "13:15", "", DAY],
      ],
    );
  });

  it("wraps up the day", async () => {
    await waitFor(async () => (await text(app, ".planner-wrap-prompt"))?.startsWith("2 blocks today still need an answer.") ?? false, { what: "the wrap-up prompt" });
    await clickText(app, ".planner-wrap-prompt button", "Wrap up the day");
    await waitFor(async () => (await text(app, "[role=dialog] .dialog-title")) === "Wrap up Wednesday", { what: "the wrap-up dialog" });
    await savePictures(app, "[role=dialog]", "planner-wrap-up");
    await clickText(app, "[role=dialog] li[aria-label='Lab prep'] button", "Done");
    await clickText(app, "[role=dialog] li[aria-label='Read week 4'] button", "Not done");
    await waitFor(async () => (await text(app, "[role=dialog] li[aria-label='Read week 4']"))?.includes("Put all 1 h on") ?? false, { what: "the next days offered" });
    await clickText(app, "[role=dialog] li[aria-label='Read week 4'] button", "Let it go");
    await clickText(app, "[role=dialog] button", "Done for today");
    await toastIs(app, "Day wrapped up. Rest well.");
    assert.equal(await app.session.execute("return localStorage.getItem('tuvora-study-wrapped')"), DAY);
    const blocks = (await stored(app, "tuvora-study-blocks")).COMP1511;
    assert.deepEqual(
      blocks.map((b) => [b.title, b.outcome]),
      [
        ["Lab prep", "done"],
        ["Read week 4", "missed"],
      ],
    );
    assert.equal(await text(app, ".planner-wrap-prompt"), null);
  });
});
