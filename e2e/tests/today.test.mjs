import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { holdSecret, launch, makeHome, showSample, waitFor } from "../lib/harness.mjs";

const ENTER = "\uE007";

// Opens Today on the sample semester of the test build and waits for its sections.
async function openToday(app) {
  await showSample(app);
  await waitFor(() => app.session.execute("return document.querySelectorAll('[data-section]').length === 4 && !!document.querySelector('.today-due')"), {
    what: "Today's sections on the sample semester",
  });
}

const order = (app) => app.session.execute("return [...document.querySelectorAll('[data-section]')].map((s) => s.dataset.section)");

function press(app, ...keys) {
  const actions = keys.flatMap((key) => [
    { type: "keyDown", value: key },
    { type: "keyUp", value: key },
  ]);
  return app.session.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
}

describe("Today", () => {
  let app;
  let home;
  let data;
  before(async () => {
    home = makeHome();
    data = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    app = await launch({ home });
    await openToday(app);
  });
  after(async () => {
    await app?.stop();
  });

  it("renders the greeting, the statement and every section from the sample semester", async () => {
    const page = await app.session.execute(`
      const text = (el) => el?.textContent.replace(/\\s+/g, " ").trim() ?? null;
      const section = (id) => document.querySelector('[data-section="' + id + '"]');
      return {
        greeting: text(document.querySelector("section[aria-label='Today'] h1")),
        statement: text(document.querySelector("[data-tour='today-statement']")),
        urgent: document.querySelector("[data-tour='today-statement']")?.hasAttribute("data-urgent"),
        sections: [...document.querySelectorAll("[data-section]")].map((s) => text(document.getElementById(s.getAttribute("aria-labelledby")))),
        nextUp: text(section("next-up")),
        semester: text(section("semester")),
        due: [...section("due").querySelectorAll("tbody tr")].map((r) => [...r.querySelectorAll("td")].slice(1, 5).map(text)),
        changed: text(section("changed")),
      };
    `);
    assert.match(page.greeting, /^Hi, Alex · (Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday) \d{1,2} [A-Z][a-z]+$/);
    assert.match(page.statement, /^Lab exercises week 4 is overdue by \d+ (h|days)\.$/);
    assert.equal(page.urgent, true);
    assert.deepEqual(page.sections, ["Next up", "This semester", "Due in the next 7 days", "What changed"]);
    assert.match(page.nextUp, /Open deadline/);
    assert.match(page.nextUp, /COMP1511 · Due .+ · 5%/);
    assert.match(page.semester, /71\.9.*Semester average.*72\.4.*Degree WAM.*42.*Notes/);
    assert.deepEqual(
      page.due.map((r) => r[0].split("COMP1511")[0].split("MATH1131")[0].split("PSYC1001")[0]),
      ["Lab exercises week 4", "Online quiz 2", "Research report"],
    );
    assert.deepEqual(page.due.map((r) => r[1]), ["5%", "4%", "30%"]);
    assert.match(page.changed, /Moved due dates and new files show here from your next sync\./);
  });

  it("moving a section with the keyboard announces its new position and survives a restart", async () => {
    await app.session.execute(`[...document.querySelectorAll("button")].find((b) => b.textContent === "Edit layout").focus()`);
    await press(app, ENTER);
    await waitFor(() => app.session.execute(`return !!document.querySelector('[data-section="next-up"] [data-control="later"]')`), { what: "edit mode" });
    await app.session.execute(`document.querySelector('[data-section="next-up"] [data-control="later"]').focus()`);
    await press(app, ENTER);
    await waitFor(async () => (await app.session.execute("return document.querySelector('[role=status][aria-live=polite].sr-only')?.textContent")) === "Next up moved to position 2 of 4", {
      what: "the move announced",
    });
    assert.deepEqual(await order(app), ["semester", "next-up", "due", "changed"]);
    // The focus stays on the control that moved, so the next Enter moves the section again.
    assert.equal(await app.session.execute("return document.activeElement?.textContent"), "Move Next up later");

    const file = join(data, "dashboard.json");
    await waitFor(() => existsSync(file) && JSON.parse(readFileSync(file, "utf8"))["today-layout"]?.cards?.[0]?.id === "semester", {
      what: "the layout in dashboard.json",
    });
    const stored = JSON.parse(readFileSync(file, "utf8"))["today-layout"];
    assert.equal(stored.version, 1);
    assert.deepEqual(stored.cards.map((c) => c.id), ["semester", "next-up", "due", "changed"]);

    await app.stop({ keepHome: true });
    app = await launch({ home });
    // Without the page's own mirror, the order can only come from the store file.
    await app.session.execute("localStorage.removeItem('tuvora-today-layout')");
    await openToday(app);
    await waitFor(async () => (await order(app))[0] === "semester", { what: "the stored order" });
    assert.deepEqual(await order(app), ["semester", "next-up", "due", "changed"]);
  });

  it("without course data the announcement reader asks for Canvas, and Escape closes it", async () => {
    // Other files store a Canvas token in the run's shared keyring; this one needs none there.
    const release = await holdSecret("canvas_token");
    try {
      // A token another file left in the run's keyring would connect Canvas here.
      await app.invoke("secret_delete", { key: "canvas_token" }).catch(() => {});
      // Back on the shipped data first: a page loaded at a new address goes to the stored active tab
      // once it starts, so the reader's address is reached by the page's own navigation afterwards.
      await app.session.execute("location.replace('index.html#/today')");
      await waitFor(() => app.session.execute("return !location.search && document.documentElement.dataset.tuvoraReady === '1' && !!document.querySelector(\"[data-tour='today-statement']\")"), {
        what: "Today on the shipped data",
      });
      await app.session.execute("location.hash = '#/today?read=all'");
      // The reader is read in one step with its lookup; the last look is kept for the report.
      let seen = null;
      const panel = await waitFor(
        async () => {
          seen = await app.session.execute(`
            const aside = document.querySelector('aside[aria-label="Announcements"]');
            const focused = !!aside && (aside.contains(document.activeElement) || aside === document.activeElement);
            return { hash: location.hash, open: !!aside, focused, text: aside?.textContent ?? null };
          `);
          return seen.focused ? seen : null;
        },
        { what: "the announcement reader, focused", timeout: 45000 },
      ).catch((e) => assert.fail(`${e.message}; last seen ${JSON.stringify(seen)}`));
      assert.match(panel.text, /Announcements come from Canvas\. Connect it to read them here\./);
      assert.match(panel.text, /Open settings/);
      assert.equal(panel.focused, true);
      // The shipped data shows Today's empty states.
      assert.match(await app.session.execute("return document.querySelector(\"[data-tour='today-statement']\").textContent"), /^Nothing here yet\.$/);
      await press(app, "\uE00C");
      await waitFor(async () => (await app.session.execute("return location.hash")) === "#/today", { what: "the reader to close" });
      // The panel leaves with its closing animation, after the address has changed.
      await waitFor(async () => (await app.session.execute(`return !!document.querySelector('aside[aria-label="Announcements"]')`)) === false, {
        what: "the reader to leave",
      });
    } finally {
      release();
    }
  });
});
