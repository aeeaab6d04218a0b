import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { launch, localStorageOnDisk, makeHome, press, showSample, waitFor } from "../lib/harness.mjs";

const CONTROL = "\uE009";

const tabs = (app) =>
  app.session.execute(`
    return [...document.querySelectorAll('[role="tablist"][aria-label="Open pages"] [role="tab"]')].map((t) => ({
      title: t.textContent,
      selected: t.getAttribute("aria-selected") === "true",
    }));
  `);

// Saves a picture of the whole X screen when TUVORA_E2E_SHOTS names a folder (and ImageMagick is
// there). The pictures are for a person to look at, nothing is compared; take them with this file
// alone, since other tests' windows share the display.
function screenshot(name) {
  const dir = process.env.TUVORA_E2E_SHOTS;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  try {
    execFileSync("import", ["-window", "root", join(dir, `${name}.png`)], { stdio: "ignore", timeout: 20000 });
  } catch {
    // No ImageMagick or no display: the test itself does not depend on the picture.
  }
}

// Whether the web view has written `text` to its local-storage files on disk, in either of the
// encodings its database keeps strings in.
describe("layout and tabs", () => {
  let app;
  let home;
  before(async () => {
    home = makeHome();
    app = await launch({ home });
    await showSample(app);
  });
  after(async () => {
    await app?.stop();
  });

  it("the header carries the new-tab button and the connection indicator, and no tab strip for one tab", async () => {
    const header = await app.session.execute(`
      const h = document.querySelector("header.frame-header");
      return {
        newTab: !!h?.querySelector('button[aria-label="New tab"]'),
        strip: !!h?.querySelector('[role="tablist"]'),
        connection: h?.querySelector('a[href$="/settings/connections"]')?.textContent ?? null,
      };
    `);
    assert.equal(header.newTab, true);
    assert.equal(header.strip, false);
    assert.match(header.connection, /^(Synced .+|Connected|Syncing|Not connected|Needs attention)$/);
  });

  // This build carries only the Today screen, so the two tabs differ by their query.
  it("Ctrl+T opens a tab, Ctrl+2 switches to it, and the tabs survive a restart", async () => {
    const hash = () => app.session.execute("return location.hash");
    await app.session.execute("document.body.focus()");
    await press(app, [CONTROL, "t"]);
    await waitFor(async () => (await tabs(app)).length === 2, { what: "a second tab" });
    await app.session.execute("location.hash = '#/today?view=week'");
    await waitFor(async () => (await hash()) === "#/today?view=week", { what: "the week view" });
    assert.deepEqual(await tabs(app), [
      { title: "Today", selected: false },
      { title: "Today", selected: true },
    ]);
    await press(app, [CONTROL, "1"]);
    await waitFor(async () => (await hash()) === "#/today", { what: "the first tab" });
    await press(app, [CONTROL, "2"]);
    await waitFor(async () => (await hash()) === "#/today?view=week", { what: "the second tab" });
    // The active tab follows the page; this last state is one the tabs have not been in before, so
    // finding it on disk below means the newest state is there.
    await app.session.execute("location.hash = '#/today?view=month'");
    await waitFor(async () => (await hash()) === "#/today?view=month", { what: "the month view" });
    const stored = JSON.parse(await app.session.execute("return localStorage.getItem('tuvora-tabs')"));
    assert.deepEqual(
      stored.tabs.map((t) => t.path),
      ["/today", "/today?view=month"],
    );

    // The web view's local storage lives in the home's data folder, which the next launch reuses;
    // the web view writes it there a moment after the page does.
    const text = await app.session.execute("return localStorage.getItem('tuvora-tabs')");
    await waitFor(() => localStorageOnDisk(home, text), { what: "the tabs on disk" });
    await app.stop({ keepHome: true });
    app = await launch({ home });
    await waitFor(async () => (await tabs(app)).length === 2, { what: "the restored tabs" });
    assert.deepEqual((await tabs(app)).map((t) => t.selected), [false, true]);
    await waitFor(async () => (await hash()) === "#/today?view=month", { what: "the restored active tab" });
  });

  it("the full frame in light and dark", async () => {
    await showSample(app);
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
    for (const theme of ["light", "dark"]) {
      await app.session.execute(`document.documentElement.setAttribute("data-theme", arguments[0]);`, theme);
      await waitFor(() => app.session.execute(`return getComputedStyle(document.documentElement).colorScheme === arguments[0]`, theme), {
        what: `the ${theme} look`,
      });
      const look = await app.session.execute(`
        const header = document.querySelector("header.frame-header").getBoundingClientRect();
        const rail = document.querySelector(".frame-rail").getBoundingClientRect();
        return { headerHeight: header.height, railWidth: rail.width, ground: getComputedStyle(document.body).backgroundColor };
      `);
      assert.ok(look.headerHeight >= 47 && look.headerHeight <= 49, `header ${look.headerHeight}`);
      assert.ok(look.railWidth >= 219 && look.railWidth <= 221, `rail ${look.railWidth}`);
      screenshot(`frame-${theme}`);
    }
  });
});
