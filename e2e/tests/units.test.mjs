import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { clickText, launch, makeHome, press, savePictures, showSample, waitFor } from "../lib/harness.mjs";

// The Units screens on the sample semester, with the page's clock on a Wednesday in term.

const IN_TERM = "2026-03-11T10:00:00";

const text = (app, selector) => app.session.execute("return document.querySelector(arguments[0])?.textContent.replace(/\\s+/g, ' ').trim() ?? null", selector);
// Presses a button or link by its text through the page (the sticky header can lie over it in a
// small window).
const press_ = (app, selector, label) =>
  waitFor(
    () => app.session.execute("const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]); el?.click(); return !!el;", selector, label),
    { what: `${selector} "${label}"` },
  );
const cards = (app) =>
  app.session.execute(
    "return [...document.querySelectorAll('.unit-card')].map((c) => [c.getAttribute('href').split('/').pop(), c.querySelector('.unit-card-next').textContent])",
  );

describe("Units", () => {
  let app;
  before(async () => {
    app = await launch({ home: makeHome() });
    await showSample(app, "/today", { now: IN_TERM });
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
    await app.session.execute("location.hash = '#/units'");
    await waitFor(async () => (await cards(app)).length === 5, { what: "the five unit cards" });
  });
  after(async () => {
    await app?.stop();
  });

  it("shows a card per unit with what is next", async () => {
    assert.equal(await text(app, ".page-header-meta"), "5 this semester");
    assert.deepEqual(await cards(app), [
      ["COMP1511", "Lab exercises week 4 · overdue"],
      ["MATH1131", "Online quiz 2 · Sat"],
      ["PSYC1001", "Research report · Mon"],
      // Work due in three weeks gives way to a class this week.
      ["ECON1101", "Tutorial Fri 2:30pm"],
      ["ARTS1090", "Nothing coming up"],
    ]);
    await savePictures(app, ".units-page", "units");
  });

  it("opens a unit's page with its figures, assessments and outline", async () => {
    await app.session.execute("document.querySelector('.unit-card[href$=\"/COMP1511\"]').click()");
    await waitFor(() => app.session.execute("return location.hash === '#/units/COMP1511'"), { what: "the unit page" });
    await waitFor(async () => (await text(app, "section[aria-label='What to do now']"))?.includes("Due in 2 weeks") ?? false, { what: "What to do now" });
    const page = await app.session.execute(`
      const t = (s) => document.querySelector(s)?.textContent.replace(/\\s+/g, " ").trim() ?? null;
      return {
        title: t(".page-header-title"),
        primary: t(".unit-figure[data-primary]"),
        coming: [...document.querySelectorAll(".unit-coming li a")].map((a) => a.textContent),
        outline: t("section[aria-label='Unit outline']"),
      };`);
    assert.equal(page.title, "Programming Fundamentals");
    assert.match(page.primary, /^2Due in 2 weeksLab exercises week 4 /);
    assert.deepEqual(page.coming, ["Lab exercises week 4", "Assignment 1"]);
    assert.match(page.outline, /Assessments2 · 30% of the mark/);
    await savePictures(app, ".unit-page", "unit-page");

    await press_(app, ".unit-tabs a", "Assessments");
    await waitFor(() => app.session.execute("return document.querySelectorAll('.unit-assessments tbody tr').length === 2"), { what: "the unit's assessments" });
    assert.equal(await text(app, "section[aria-label='Assessments'] .card-meta"), "2 in this unit · 0 done");
  });

  it("refuses a file path that leaves the unit's folder, and sends an unknown route back to the list", async () => {
    await app.session.execute("location.hash = '#/units/COMP1511/file?path=COMP1511%2F..%2Fx.pdf'");
    await waitFor(async () => (await text(app, ".unit-page"))?.includes("That file cannot be opened here") ?? false, { what: "the refusal" });
    await app.session.execute("location.hash = '#/units/notes'");
    await waitFor(() => app.session.execute("return location.hash === '#/units'"), { what: "the redirect to the list" });
  });

  it("adds a unit by hand, then removes it", async () => {
    await clickText(app, ".page-header button", "Add a unit");
    await waitFor(() => app.session.execute("const el = document.querySelector('[role=dialog] input[name=\"unit-code\"]'); el?.focus(); return document.activeElement === el && !!el;"), { what: "the code field" });
    await press(app, "biol1001");
    await app.session.execute("document.querySelector('[role=dialog] input[name=\"unit-name\"]').focus()");
    await press(app, "Introduction to Biology");
    await clickText(app, "[role=dialog] button", "Save");
    await waitFor(async () => (await text(app, ".frame-toast-region")) === "BIOL1001: added", { what: "the added toast" });
    await waitFor(async () => (await cards(app)).some(([name]) => name === "BIOL1001"), { what: "the new unit's card" });

    await app.session.execute("location.hash = '#/units/biol1001'");
    await waitFor(() => app.session.execute("return location.hash === '#/units/BIOL1001'"), { what: "the code upper-cased" });
    await press_(app, ".page-header button", "Remove");
    await waitFor(async () => (await text(app, ".inline-confirm"))?.startsWith("Remove Introduction to Biology?") ?? false, { what: "the question" });
    await press_(app, ".inline-confirm button", "Remove unit");
    await waitFor(async () => (await text(app, ".frame-toast-region")) === "Introduction to Biology: removed", { what: "the removed toast" });
    await waitFor(() => app.session.execute("return location.hash === '#/units'"), { what: "back on the list" });
    await waitFor(async () => (await cards(app)).length === 5, { what: "the five sample units again" });
  });
});
