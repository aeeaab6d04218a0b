import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { launch, makeHome, press, waitFor } from "../lib/harness.mjs";

const CONTROL = "\uE009";
const ESCAPE = "\uE00C";
const RIGHT = "\uE014";
const LEFT = "\uE012";

// The tour's card as the page shows it, or null while none is shown.
const card = (app) =>
  app.session.execute(`
    const card = document.querySelector(".tour-card");
    if (!card) return null;
    return {
      count: card.querySelector(".tour-count").textContent,
      title: card.querySelector("h2").textContent,
      buttons: [...card.querySelectorAll("button")].map((b) => b.textContent),
      focused: document.activeElement?.textContent ?? null,
      hash: location.hash,
    };
  `);

const cardWith = (app, count) =>
  waitFor(async () => {
    const c = await card(app);
    return c && c.count === count ? c : null;
  }, { what: `the card "${count}"` });

const record = (app) => app.session.execute("return JSON.parse(localStorage.getItem('tuvora-tour'))");

describe("tour on a fresh install", () => {
  let app;
  before(async () => {
    app = await launch({ tour: true });
  });
  after(async () => {
    await app?.stop();
  });

  it("starts by itself on Today and can be stepped through to the end", async () => {
    const first = await cardWith(app, "1 of 17");
    assert.equal(first.title, "Welcome to Tuvora");
    assert.deepEqual(first.buttons, ["Skip tour", "Show me around"]);
    assert.equal(first.focused, "Show me around");
    assert.equal(await record(app), null);

    // Ctrl+K is the tour's while it is open: Find does not open.
    await press(app, [CONTROL, "k"]);
    assert.equal(await app.session.execute("return document.querySelectorAll('[role=dialog]').length"), 1);

    await press(app, RIGHT);
    let now = await cardWith(app, "2 of 17");
    assert.equal(now.title, "Today");
    assert.deepEqual(now.buttons, ["Skip", "Back", "Next"]);
    // The sidebar's Today entry is spotlit.
    assert.equal(await app.session.execute("return !document.querySelector('.tour-spot').hasAttribute('data-empty')"), true);
    await press(app, LEFT);
    await cardWith(app, "1 of 17");

    // Onwards with Next. The Talk with Wemi tile is not on this build's pages, so that optional
    // step leaves the run after its search and the count drops to 16.
    const titles = ["Welcome to Tuvora"];
    for (;;) {
      const before = await card(app);
      const main = before.buttons.at(-1);
      await app.session.execute(`[...document.querySelectorAll(".tour-card button")].at(-1).click()`);
      if (main === "Done") break;
      now = await waitFor(async () => {
        const c = await card(app);
        return c && c.title !== before.title ? c : null;
      }, { what: `the step after "${before.title}"` });
      titles.push(now.title);
      if (now.title === "How the AI works") assert.equal(now.hash, "#/settings/ai");
    }
    assert.ok(!titles.includes("Talk with Wemi"), titles.join(", "));
    assert.equal(titles.length, 16);
    assert.equal(titles.at(-1), "That's the tour");
    await waitFor(async () => (await card(app)) === null, { what: "the tour to close" });
    assert.deepEqual({ ...(await record(app)), at: undefined }, { version: 2, how: "finished", at: undefined });
  });

  it("a second visit to Today after the tour ended brings nothing, and Help starts it again; Escape skips", async () => {
    await app.reload("location.hash = '#/today'");
    await waitFor(() => app.session.execute("return document.documentElement.dataset.tuvoraReady === '1' && location.hash === '#/today'"), {
      what: "Today after a reload",
    });
    await waitFor(() => app.session.execute("return !!document.querySelector('.frame')"), { what: "the frame" });
    assert.equal(await card(app), null);

    await app.session.execute("location.hash = '#/settings/help'");
    const button = await waitFor(
      () => app.session.execute("return [...document.querySelectorAll('button')].find((b) => /^Take the tour/.test(b.textContent))?.textContent ?? null"),
      { what: "the Help section's tour button" },
    );
    assert.equal(button, "Take the tour again");
    await app.session.execute("[...document.querySelectorAll('button')].find((b) => /^Take the tour/.test(b.textContent)).click()");
    const first = await cardWith(app, "1 of 17");
    assert.equal(first.hash, "#/today");
    await press(app, ESCAPE);
    await waitFor(async () => (await card(app)) === null, { what: "the tour to close" });
    assert.equal((await record(app)).how, "skipped");
  });
});

describe("tour after the setup", () => {
  let app;
  before(async () => {
    app = await launch({ home: makeHome({ setupDone: false }), tour: true });
  });
  after(async () => {
    await app?.stop();
  });

  it("the setup's Open Today hands over to the tour, which can be stepped and skipped", async () => {
    await app.session.execute("location.hash = '#/wizard?step=finish'");
    const open = "[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Open Today')";
    await waitFor(() => app.session.execute(`return !!${open}`), { what: "the setup's last step" });
    assert.equal(await card(app), null);
    await app.session.execute(`${open}.click()`);
    const first = await cardWith(app, "1 of 17");
    assert.equal(first.hash, "#/today");
    assert.equal(first.title, "Welcome to Tuvora");
    await press(app, RIGHT);
    assert.equal((await cardWith(app, "2 of 17")).title, "Today");
    await press(app, ESCAPE);
    await waitFor(async () => (await card(app)) === null, { what: "the tour to close" });
    assert.equal((await record(app)).how, "skipped");
  });
});
