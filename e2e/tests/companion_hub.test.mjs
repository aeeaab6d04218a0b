// The main window's companion hub, heard and driven from the popover's page as the popover itself
// does it: the next-up snapshot on request, the notch card's snapshot, and checked intents.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { launch, makeHome, showSample, waitFor } from "../lib/harness.mjs";
import { privateDisplay } from "../lib/display.mjs";

describe("companion hub", () => {
  let display;
  let app;
  let home;
  let main;

  before(async () => {
    display = await privateDisplay({ screen: "1280x800x24" });
    home = makeHome();
    app = await launch({ home, display });
    main = await app.session.windowHandle();
    await showSample(app);
  });
  after(async () => {
    await app?.stop();
    await display?.close();
  });

  // Sends a window-to-window event from the popover's page.
  async function fromPopover(event, payload) {
    await app.window("wemi-popover");
    await app.session.run("return await window.__TUVORA_IPC__.invoke('plugin:event|emit', { event: args[0], payload: args[1] });", event, payload);
  }

  it("publishes next up from the sample semester when the popover asks", async () => {
    await app.window("wemi-popover");
    await app.session.execute("window.__heard = []; window.__TUVORA_IPC__.listen('wemi://next-up', (p) => window.__heard.push(p)); return 1");
    await fromPopover("wemi://ask-next-up", null);
    const heard = await waitFor(async () => {
      const list = await app.session.execute("return window.__heard");
      return list.length > 0 ? list.at(-1) : null;
    }, { what: "the next-up snapshot" });
    assert.equal(heard.loading, false);
    assert.ok(heard.due.length > 0 && heard.due.length <= 6, JSON.stringify(heard.due));
    assert.ok(heard.due.every((d) => d.to.startsWith("/deadlines")), JSON.stringify(heard.due));
    await app.session.switchTo(main);
  });

  it("follows an in-app open intent sent after one naming another host", async () => {
    await fromPopover("wemi://intent", { kind: "open", to: "//example.com/calendar" });
    await fromPopover("wemi://intent", { kind: "open", to: "/calendar" });
    await app.session.switchTo(main);
    await waitFor(async () => (await app.session.execute("return location.hash")).startsWith("#/calendar"), { what: "main on the calendar" });
  });

  it("a home intent stores the choice and moves Wemi; an unknown home is dropped", async () => {
    const settings = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora", "settings.json");
    await fromPopover("wemi://intent", { kind: "home", home: "pill" });
    await fromPopover("wemi://intent", { kind: "home", home: "menubar" });
    await app.session.switchTo(main);
    await waitFor(async () => !(await app.invoke("test_window", { label: "wemi-orb" })).visible, { what: "the orb hidden" });
    assert.equal(JSON.parse(readFileSync(settings, "utf8")).wemiHome, "menubar");
    await fromPopover("wemi://intent", { kind: "home", home: "orb" });
    await app.session.switchTo(main);
    await waitFor(async () => (await app.invoke("test_window", { label: "wemi-orb" })).visible, { what: "the orb back" });
  });

  it("the settings move Wemi: Menu bar only hides the orb and Floating orb brings it back", async () => {
    await app.session.switchTo(main);
    await app.session.execute("location.hash = '#/settings/wemi'; return 1");
    const choose = (name) =>
      waitFor(
        () =>
          app.session.execute(
            "const b = [...document.querySelectorAll('button[aria-pressed]')].find((x) => x.textContent.trim() === arguments[0]); if (!b) return false; b.click(); return true;",
            name,
          ),
        { what: `the ${name} choice` },
      );
    await choose("Menu bar only");
    await waitFor(async () => !(await app.invoke("test_window", { label: "wemi-orb" })).visible, { what: "the orb hidden" });
    await choose("Floating orb");
    await waitFor(async () => (await app.invoke("test_window", { label: "wemi-orb" })).visible, { what: "the orb shown" });
    await waitFor(() => app.session.execute("return document.body.textContent.includes('Drag it to any edge and it stays there.')"), { what: "the orb's note" });
  });
});
