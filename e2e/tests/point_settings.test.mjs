// Point-and-ask in Wemi's settings through the real program on a private display: the shortcuts show
// this keyboard's names, Record takes the keys XTest holds and stores them in settings.json, the
// switch turned off silences holds, and Restore the defaults deletes the stored list and the legacy
// chord.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { clickText, launch, makeHome, savePictures, switchToSurface, waitFor } from "../lib/harness.mjs";
import { privateDisplay } from "../lib/display.mjs";

// Long enough for a hold to have fired had it been bound: a check that something does not happen.
const rest = (ms) => new Promise((r) => setTimeout(r, ms));

describe("point-and-ask settings", () => {
  let display;
  let app;
  let input;
  let main;
  let card;
  let settings;

  before(async () => {
    display = await privateDisplay();
    const home = makeHome();
    const data = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    mkdirSync(data, { recursive: true });
    settings = join(data, "settings.json");
    // The legacy chord setting binds ask to Ctrl+Alt; Restore deletes it along with the list.
    writeFileSync(settings, JSON.stringify({ wemiPointChord: "ctrl-opt" }));
    app = await launch({ display, home });
    main = await app.session.windowHandle();
    input = await display.input();
    card = await switchToSurface(app, "surface=point");
    assert.ok(card, "the card window exists");
    await app.session.switchTo(card);
    await waitFor(() => app.session.execute("return !!window.__TUVORA_IPC__"), { what: "the card's bridge" });
    await app.session.execute(`window.__holds = 0; window.__TUVORA_IPC__.listen("point://hold-start", () => window.__holds++);`);
    await app.session.switchTo(main);
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
    await app.session.execute("location.hash = '#/settings/wemi'");
    await waitFor(() => app.session.execute("return !!document.querySelector('[data-tour=point-keys] [data-action=quiz]')"), { what: "the shortcuts" });
  });
  after(async () => {
    await input?.close();
    await app?.stop();
    await display?.close();
  });

  const stored = () => JSON.parse(readFileSync(settings, "utf8"));
  const rowText = (id) => app.session.execute("return document.querySelector(`[data-action=${arguments[0]}] .point-keys`)?.textContent ?? null", id);
  // Presses a button by its accessible label, as a pointer would. The page's header lies over the top
  // of the section and the page may still be scrolling, so a click that lands on something else is
  // tried again once the button is in the middle.
  async function press(label) {
    const selector = `button[aria-label="${label}"]`;
    await waitFor(
      async () => {
        await app.session.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' })", selector);
        const el = await app.session.cmd("POST", "/element", { using: "css selector", value: selector });
        try {
          await app.session.cmd("POST", `/element/${Object.values(el)[0]}/click`, {});
          return true;
        } catch (e) {
          if (/intercepted/.test(String(e))) return false;
          throw e;
        }
      },
      { what: `a click on ${label}` },
    );
  }
  const pressIn = (group, text) => clickText(app, `[role=group][aria-label="${group}"] button`, text);

  it("shows the legacy chord on Ask in this keyboard's names", async () => {
    assert.equal(await rowText("ask"), "Ctrl+Alt");
    assert.equal(await rowText("explain"), "No shortcut");
    assert.match(await app.session.execute("return document.querySelector('.point-settings').textContent"), /Hold Ctrl and Alt, point at anything and ask\./);
    await savePictures(app, ".settings-card", "point-settings");
  });

  it("Record on Quiz me takes the keys held and stores the list", async () => {
    await press("Record keys for Quiz me");
    await waitFor(async () => (await rowText("quiz")) === "Press the keys, then let go", { what: "the row to listen" });
    // The recorder starts on the blocking pool; keys pressed before it listens are pressed again.
    await waitFor(
      async () => {
        await input.down("ctrl");
        await input.down("shift");
        await rest(50);
        await input.up("shift");
        await input.up("ctrl");
        return (await rowText("quiz")) === "Ctrl+Shift";
      },
      { what: "Ctrl+Shift on Quiz me" },
    );
    await waitFor(() => stored().wemiPointActions?.includes('"id":"quiz"'), { what: "the list in settings.json" });
    const list = JSON.parse(stored().wemiPointActions);
    assert.deepEqual(
      list.map((a) => [a.id, a.keys]),
      [
        ["ask", "ctrl+opt"],
        ["explain", ""],
        ["quiz", "ctrl+shift"],
        ["terms", ""],
      ],
    );
    assert.deepEqual(Object.keys(list[2]), ["id", "name", "keys", "prompt", "speak"]);
  });

  it("switched off, a hold fires nothing", async () => {
    await pressIn("Point and ask", "Off");
    await waitFor(() => stored().wemiPoint === "off", { what: "wemiPoint off" });
    await waitFor(async () => (await app.invoke("point_status")).enabled === false, { what: "the engine to stop" });
    await app.session.switchTo(card);
    const before = await app.session.execute("return window.__holds");
    await input.move(300, 300);
    await input.down("ctrl");
    await input.down("alt");
    await rest(800);
    await input.up("alt");
    await input.up("ctrl");
    assert.equal(await app.session.execute("return window.__holds"), before);
    await app.session.switchTo(main);
    await pressIn("Point and ask", "On");
    await waitFor(async () => (await app.invoke("point_status")).enabled === true, { what: "the engine to start again" });
  });

  it("Restore the defaults deletes the list and the legacy chord", async () => {
    await clickText(app, ".point-actions-foot button", "Restore the defaults");
    await waitFor(() => !("wemiPointActions" in stored()) && !("wemiPointChord" in stored()), { what: "both keys deleted" });
    assert.equal(await rowText("ask"), "Alt+Super");
    assert.equal(await rowText("quiz"), "No shortcut");
    assert.equal((await app.invoke("point_status")).chord, "opt+cmd");
  });
});
