import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { launch, makeHome, press, showSample, waitFor } from "../lib/harness.mjs";
import { contentProcesses, memoryKiB } from "../../bench/processes.mjs";

const CONTROL = "\uE009";
const ENTER = "\uE007";

// The frame's pages besides Today, as the sidebar lists them.
const PAGES = ["#/calendar", "#/planner", "#/deadlines", "#/study", "#/units", "#/revise", "#/brain"];

// Opens each page until it has drawn, then leaves it for Today, n times over.
function rounds(app, pages, n) {
  return app.session.run(
    `const pause = (ms) => new Promise((r) => setTimeout(r, ms));
     const go = async (to) => {
       location.hash = to;
       for (let k = 0; k < 500 && location.hash !== to && location.hash !== "#/today"; k++) await pause(10);
       await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
     };
     for (let i = 0; i < args[1]; i++) for (const href of args[0]) { await go(href); await go("#/today"); }`,
    pages,
    n,
  );
}

describe("navigation", () => {
  let app;
  let data;
  before(async () => {
    const home = makeHome();
    data = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    app = await launch({ home });
    await showSample(app);
  });
  after(async () => {
    await app?.stop();
  });

  it("the sidebar shows the navigation, the units with their next items and the foot", async () => {
    const sidebar = await app.session.execute(`
      const names = (sel) => [...document.querySelectorAll(sel)].map((a) => a.getAttribute("aria-label"));
      return {
        plan: names('nav[aria-label="Main"] [role="group"][aria-label="Plan"] a'),
        learn: names('nav[aria-label="Main"] [role="group"][aria-label="Learn"] a'),
        current: document.querySelector('nav[aria-label="Main"] a[aria-current="page"]')?.getAttribute("aria-label"),
        units: names('nav[aria-label="Units"] a'),
        foot: document.querySelector(".sidebar-foot")?.textContent,
        hash: location.hash,
      };
    `);
    assert.deepEqual(sidebar.plan, ["Today", "Calendar", "Planner", "Deadlines, 2 due in the next 7 days"]);
    assert.deepEqual(sidebar.learn, ["Study", "Units", "Revise", "Brain"]);
    assert.equal(sidebar.current, "Today");
    assert.deepEqual(sidebar.units.map((n) => n.split(",")[0]), ["COMP1511", "MATH1131", "PSYC1001", "ECON1101", "ARTS1090"]);
    assert.equal(sidebar.units[0], "COMP1511, Lab exercises week 4 · overdue");
    assert.equal(sidebar.units[4], "ARTS1090, Nothing coming up");
    assert.match(sidebar.foot, /Settings/);
    assert.match(sidebar.foot, /Signed in to Canvas/);
    assert.equal(sidebar.hash, "#/today");
    const search = await app.session.execute(`return document.querySelector('button[aria-label="Search units, files and notes"]')?.textContent`);
    assert.match(search, /Ctrl\+K/);
  });

  it("Ctrl+K opens Find, and Enter opens the entry under the cursor", async () => {
    // Record where the router goes.
    await app.session.execute(`
      window.__pushed = [];
      const push = history.pushState.bind(history);
      history.pushState = (state, title, url) => { window.__pushed.push(String(url)); return push(state, title, url); };
    `);
    await press(app, [CONTROL, "k"]);
    await waitFor(() => app.session.execute("return document.activeElement?.getAttribute('aria-label') === 'Find'"), { what: "the Find field" });
    await press(app, "quiz");
    await waitFor(() => app.session.execute("return document.querySelectorAll('[role=option]').length === 1"), { what: "one result" });
    assert.match(await app.session.execute("return document.querySelector('[role=option]').textContent"), /Online quiz 2/);
    await press(app, ENTER);
    await waitFor(() => app.session.execute("return !document.querySelector('[role=dialog]')"), { what: "Find to close" });
    const pushed = await app.session.execute("return window.__pushed");
    assert.ok(pushed.some((u) => u.endsWith("#/deadlines?id=102%3A1")), pushed.join(" "));
    await waitFor(() => app.session.execute("return document.querySelector('[aria-label=\"Deadline details\"]')?.textContent.includes('Online quiz 2') ?? false"), {
      what: "the quiz's details on Deadlines",
    });
  });

  it("Ctrl+K toggles Find closed again", async () => {
    await press(app, [CONTROL, "k"]);
    await waitFor(() => app.session.execute("return !!document.querySelector('[role=dialog]')"), { what: "Find to open" });
    await press(app, [CONTROL, "k"]);
    await waitFor(() => app.session.execute("return !document.querySelector('[role=dialog]')"), { what: "Find to close" });
  });

  it("a setting written from the page is cleaned, saved and read back from the file", async () => {
    const file = join(data, "settings.json");
    const read = () => JSON.parse(readFileSync(file, "utf8"));
    await app.session.run("await window.__TUVORA_TEST__.setSetting('wemiNotify', \"  'off'  \");");
    assert.deepEqual(read(), { wemiNotify: "off" });
    const defaults = await app.invoke("settings_defaults");
    const loaded = await app.session.run("return await window.__TUVORA_TEST__.loadSettings();");
    assert.deepEqual(Object.keys(loaded), Object.keys(defaults));
    assert.deepEqual(loaded, { ...defaults, wemiNotify: "off" });

    await assert.rejects(app.session.run("await window.__TUVORA_TEST__.setSetting('colour', 'blue');"), /Unknown setting colour/);
    assert.deepEqual(read(), { wemiNotify: "off" });

    await app.session.run("await window.__TUVORA_TEST__.setSetting('wemiNotify', '   ');");
    assert.ok(existsSync(file));
    assert.deepEqual(read(), {});
    assert.equal((await app.session.run("return await window.__TUVORA_TEST__.loadSettings();")).wemiNotify, defaults.wemiNotify);
  });

  it("opening and closing every page leaves the program holding nothing more for the window", async () => {
    const pages = await app.session.execute(
      `return [...document.querySelectorAll('nav[aria-label="Main"] a')].map((a) => a.getAttribute("href")).filter((h) => h !== "#/today")`,
    );
    assert.deepEqual(pages, PAGES);
    await rounds(app, pages, 1);
    const held = await app.invoke("test_bridge_held");
    await rounds(app, pages, 3);
    // A page's channels are dropped once it is left, and its byte answers were taken.
    await waitFor(async () => JSON.stringify(await app.invoke("test_bridge_held")) === JSON.stringify(held), {
      what: `the window's channels and stashed answers back to ${JSON.stringify(held)}`,
    });
  });

  it("once the route has rested, the page hands back what the screens it left held", async () => {
    const [content] = contentProcesses(app.pid());
    const residentMiB = () => memoryKiB(content).rss / 1024;
    // What the page needs with every screen visited once and nothing left over: the mark to come
    // back to. The engine frees some of what the screens leave by itself, at moments of its own, so
    // a reading taken right after them says little about the rest.
    await rounds(app, PAGES, 1);
    await app.invoke("test_collect_garbage");
    await new Promise((r) => setTimeout(r, 2000));
    const needed = residentMiB();
    await rounds(app, PAGES, 5);
    const busy = residentMiB();
    // Reading the process's memory runs nothing in the page, so the page stays idle while it is
    // watched: by itself the engine would keep tens of MiB above the mark.
    let rested = busy;
    await waitFor(
      () => {
        rested = residentMiB();
        return rested <= needed * 1.05;
      },
      { timeout: 30000, interval: 1000, what: "the page's content process to hand memory back" },
    ).catch((e) =>
      assert.fail(
        `${e.message}: ${needed.toFixed(1)} MiB collected after one visit of each screen, ${busy.toFixed(1)} MiB after five more, ${rested.toFixed(1)} MiB at the end`,
      ),
    );
  });
});
