import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { clickText, launch, makeHome, press, savePicture, showSample, waitFor } from "../lib/harness.mjs";

// Wednesday of the third teaching week of the default university's first semester of 2026.
const IN_TERM = "2026-03-11T10:00:00";

// The Psychology participation mark (assessment 103:2) is released on Canvas but not opened yet.
const HELD_DIGEST = {
  v: 1,
  baseline: null,
  since: null,
  revealed: [],
  items: [{ id: "mark:103:2", kind: "mark", unit: "PSYC1001", title: "Tutorial participation", at: "2026-03-10T09:00:00Z", assessmentId: "103:2", mark: 90 }],
};

const text = (app, selector) =>
  app.session.execute("return document.querySelector(arguments[0])?.textContent.replace(/\\s+/g, ' ').trim() ?? null", selector);

describe("course rules and marks", () => {
  let app;
  before(async () => {
    app = await launch({ home: makeHome() });
  });
  after(async () => {
    await app?.stop();
  });

  const click = (selector, label) => clickText(app, selector, label);

  // Loads the page again with this digest: the page reads the digest once, and keeps its own copy.
  async function withDigest(digest) {
    await app.reload("localStorage.setItem('tuvora-digest', arguments[0])", JSON.stringify(digest));
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay') && !!document.querySelector('section[aria-label=\"What if\"]')"), {
      what: "the page with the digest",
    });
  }

  it("states the published term's dates on the Term card and the week in the header", async () => {
    await showSample(app, "/settings/general", { now: IN_TERM });
    await waitFor(async () => (await text(app, ".frame-term")) === "Week 3 of 13 · STUVAC in 12 weeks", { what: "the week in the header" });
    // The Term card renders after the header has its week: wait for its row to say the dates.
    const rightNow = () =>
      app.session.execute(`
      const row = [...document.querySelectorAll(".settings-row")].find((r) => r.querySelector(".settings-row-label")?.textContent === "Right now");
      return row?.querySelector(".settings-row-description")?.textContent ?? null;`);
    const expected = "Week 3 of 13. STUVAC in 12 weeks. These are Sydney's published dates for S1 2026. A term you set below applies to the days they do not cover.";
    await waitFor(async () => (await rightNow()) === expected, { what: "the Term card's Right now row" }).catch(async (e) => {
      assert.equal(await rightNow(), expected, e.message);
    });
  });

  it("shows Marks and What if with the unopened mark left out, in light and dark", async () => {
    await showSample(app, "/units", { now: IN_TERM });
    await withDigest(HELD_DIGEST);
    const cards = await app.session.execute(`
      const card = (name) => document.querySelector('section[aria-label="' + name + '"]');
      const rows = [...card("What if").querySelectorAll(".whatif-row")].map((r) => [r.querySelector(".whatif-code").textContent, r.querySelector(".whatif-label").textContent]);
      const stats = [...card("Marks").querySelectorAll(".stat")].map((s) => [s.querySelector(".stat-label").textContent, s.querySelector(".stat-value").textContent]);
      return { rows, stats };`);
    assert.deepEqual(cards.rows, [
      ["COMP1511", "nothing marked yet"],
      ["MATH1131", "nothing marked yet"],
      ["PSYC1001", "nothing marked yet"],
      ["ECON1101", "nothing marked yet"],
      ["ARTS1090", "nothing marked yet"],
    ]);
    assert.deepEqual(cards.stats, [
      ["This semester", "71.9"],
      ["Degree WAM", "72.4"],
      ["Finished units", "1"],
    ]);
    for (const theme of ["light", "dark"]) {
      await app.session.execute(`document.documentElement.setAttribute("data-theme", arguments[0]);`, theme);
      await waitFor(() => app.session.execute(`return getComputedStyle(document.documentElement).colorScheme === arguments[0]`, theme), { what: `the ${theme} look` });
      for (const name of ["Marks", "What if", "Finished units"]) await savePicture(app, `section[aria-label="${name}"]`, `courses-${name.replace(/ /g, "-").toLowerCase()}-${theme}`);
    }
    await app.session.execute(`document.documentElement.removeAttribute("data-theme");`);

    // On the unit's own page the held mark shows as new, not as a figure.
    await showSample(app, "/units/PSYC1001", { now: IN_TERM });
    await waitFor(() => app.session.execute("return !!document.querySelector('section[aria-label=\"Where you stand\"] table')"), { what: "Where you stand" });
    const stand = await app.session.execute(`
      const card = document.querySelector('section[aria-label="Where you stand"]');
      return { meta: card.querySelector(".card-meta").textContent, marks: [...card.querySelectorAll("tbody tr")].map((r) => [...r.cells].map((c) => c.textContent)) };`);
    assert.equal(stand.meta, "Nothing marked yet");
    assert.deepEqual(stand.marks, [
      ["Tutorial participation", "10%", "New mark", ""],
      ["Research report", "30%", "Not marked", ""],
    ]);
    for (const theme of ["light", "dark"]) {
      await app.session.execute(`document.documentElement.setAttribute("data-theme", arguments[0]);`, theme);
      await waitFor(() => app.session.execute(`return getComputedStyle(document.documentElement).colorScheme === arguments[0]`, theme), { what: `the ${theme} look` });
      await savePicture(app, 'section[aria-label="Where you stand"]', `courses-where-you-stand-${theme}`);
    }
    await app.session.execute(`document.documentElement.removeAttribute("data-theme");`);

    // Once the mark is opened, it counts.
    await showSample(app, "/units", { now: IN_TERM });
    await withDigest({ ...HELD_DIGEST, revealed: ["mark:103:2"] });
    await waitFor(
      () =>
        app.session.execute(
          "return [...document.querySelectorAll('.whatif-row')].some((r) => r.textContent.startsWith('PSYC1001') && r.textContent.includes('10% marked, 9.0 banked, 90% to go'))",
        ),
      { what: "the opened mark in What if" },
    );
  });

  it("imports finished units from a pasted transcript", async () => {
    await showSample(app, "/units", { now: IN_TERM });
    await click('section[aria-label="Finished units"] button', "Import");
    await waitFor(() => app.session.execute("return document.activeElement?.name === 'results'"), { what: "the paste box" });
    await press(app, "Unit code,Title,Mark,Credit points\uE007BUSS1000,Intro to Business,85,6\uE007MGMT1001,Managing People,72,12\uE007Total 99");
    await waitFor(async () => (await text(app, ".import-preview")).startsWith("2 units read · 1 skipped"), { what: "the preview" });
    for (const theme of ["light", "dark"]) {
      await app.session.execute(`document.documentElement.setAttribute("data-theme", arguments[0]);`, theme);
      await waitFor(() => app.session.execute(`return getComputedStyle(document.documentElement).colorScheme === arguments[0]`, theme), { what: `the ${theme} look` });
      await savePicture(app, ".dialog-panel", `courses-import-${theme}`);
    }
    await app.session.execute(`document.documentElement.removeAttribute("data-theme");`);
    await click(".dialog-panel button", "Import 2 units");
    await waitFor(async () => (await text(app, ".frame-toast-region")) === "Imported 2 units", { what: "the toast" });
    const rows = await app.session.execute(`
      return [...document.querySelectorAll('section[aria-label="Finished units"] .finished-row')].map((r) => r.querySelector(".finished-code").textContent);`);
    assert.deepEqual(rows, ["ACCT1501", "BUSS1000", "MGMT1001"]);
    const stored = JSON.parse(await app.session.execute("return localStorage.getItem('tuvora-past')"));
    assert.deepEqual(
      stored.map((p) => [p.code, p.name, p.mark, p.credit, p.term]),
      [
        ["BUSS1000", "Intro to Business", 85, 6, "Imported"],
        ["MGMT1001", "Managing People", 72, 12, "Imported"],
      ],
    );

    // A finished unit opens in the result dialog.
    await waitFor(() => app.session.execute("return !document.querySelector('.dialog-panel, .scrim')"), { what: "the import dialog to close" });
    await app.session.execute(`document.querySelector('button[aria-label="Edit BUSS1000"]').scrollIntoView({ block: "center" })`);
    const edit = await app.session.cmd("POST", "/element", { using: "css selector", value: 'button[aria-label="Edit BUSS1000"]' });
    await app.session.cmd("POST", `/element/${Object.values(edit)[0]}/click`, {});
    await waitFor(async () => (await text(app, ".dialog-title")) === "Edit result", { what: "the result dialog" });
    assert.equal(await app.session.execute("return document.querySelector('.dialog-panel input[name=mark]').value"), "85");
    for (const theme of ["light", "dark"]) {
      await app.session.execute(`document.documentElement.setAttribute("data-theme", arguments[0]);`, theme);
      await waitFor(() => app.session.execute(`return getComputedStyle(document.documentElement).colorScheme === arguments[0]`, theme), { what: `the ${theme} look` });
      await savePicture(app, ".dialog-panel", `courses-result-${theme}`);
    }
    await app.session.execute(`document.documentElement.removeAttribute("data-theme");`);
    await press(app, "\uE00C");
    await waitFor(() => app.session.execute("return !document.querySelector('.dialog-panel')"), { what: "the dialog to close" });
  });
});
