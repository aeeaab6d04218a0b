// The unit Wemi works on, worked out in the main window and handed to the notch card: the sample
// semester with a class on now (a stored timetable whose class names its unit by the unit's name alone), a
// unit chosen in the popover over it, a unit page over the choice, and "No unit". What the card holds
// is read the way the card itself uses it: a file dropped on its filing half lands in that unit's
// folder of the notes, or in the Inbox without one. The popover hears the same context on its desk,
// and docked in the card it shows it and changes it.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { clickText, makeHome, savePicture, showSample, waitFor } from "../lib/harness.mjs";
import { launchOnNotch, undockByOutsideClick } from "../lib/display.mjs";

describe("the unit Wemi works on, from main to the notch card", () => {
  let app;
  let input;
  let home;
  let notes;
  let main;
  let close;
  let dropped = 0;

  before(async () => {
    home = makeHome();
    notes = join(home.home, "Notes");
    mkdirSync(notes, { recursive: true });
    const data = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    mkdirSync(data, { recursive: true });
    writeFileSync(join(data, "settings.json"), JSON.stringify({ wemiHome: "notch", wemiPeek: "click", vaultPath: notes }));
    ({ app, input, main, close } = await launchOnNotch(home));
    // A class that runs now, from a timetable file: it names its unit by the unit's name alone.
    const now = Date.now();
    const midnight = new Date(now).setHours(0, 0, 0, 0);
    // Begun up to half an hour ago, and today.
    const begun = Math.max(now - 1_800_000, midnight);
    const timetable = {
      events: [
        { uid: "psyc-now", title: "Psychology 1A Lecture", start: new Date(begun).toISOString(), end: new Date(now + 3_600_000).toISOString(), where: "Mathews A" },
        { uid: "math-later", title: "MATH1131 Lecture", start: new Date(now + 86_400_000).toISOString(), end: new Date(now + 93_600_000).toISOString() },
      ],
      source: { kind: "file", label: "uni.ics", importedAt: new Date(now).toISOString() },
    };
    // Stored before the sample semester's page loads, which reads it at its start.
    await app.session.execute("localStorage.setItem('tuvora-timetable', arguments[0]); return 1", JSON.stringify(timetable));
    await showSample(app);
    await app.window("wemi-popover");
    await app.session.execute("window.__desks = []; window.__TUVORA_IPC__.listen('wemi://desk', (p) => window.__desks.push(p)); return 1");
    await app.session.switchTo(main);
  });
  after(async () => {
    await close?.();
  });

  async function fromPopover(event, payload) {
    await app.window("wemi-popover");
    await app.session.run("return await window.__TUVORA_IPC__.invoke('plugin:event|emit', { event: args[0], payload: args[1] });", event, payload);
    await app.session.switchTo(main);
  }

  // The newest desk the popover heard, once it matches.
  async function deskIs(expected) {
    await app.window("wemi-popover");
    try {
      return await waitFor(
        async () => {
          const desk = (await app.session.execute("return window.__desks")).at(-1);
          return desk && Object.entries(expected).every(([k, v]) => desk[k] === v) ? desk : null;
        },
        { what: `the popover's desk on ${JSON.stringify(expected)}` },
      );
    } finally {
      await app.session.switchTo(main);
    }
  }

  // Drops a new file on the card's filing half and answers the folder the card filed it in.
  async function fileOnCard() {
    const name = `Handout ${++dropped}.txt`;
    const file = join(home.home, name);
    writeFileSync(file, "week five");
    await waitFor(async () => {
      const c = await app.invoke("test_notch_card");
      return c.visible && c.phase !== "Open";
    }, { what: "the card taking drops" });
    assert.equal(await app.invoke("test_notch_drop", { uris: [`file://${encodeURI(file)}`], x: 20 }), true);
    const card = await waitFor(async () => {
      const c = await app.invoke("test_notch_card");
      return c.name.includes(name) ? c : null;
    }, { what: `the card's report on ${name}` });
    const m = /Filed in ([^/]+)\//.exec(card.name);
    assert.ok(m, card.name);
    assert.ok(existsSync(join(notes, m[1], name)), `${name} in ${m[1]}`);
    return m[1];
  }

  it("the class on now is the unit, matched by the name in its title, on the desk and on the card", async () => {
    // The popover may have opened before the desk was first sent: it asks again, as on opening.
    await fromPopover("wemi://ask-next-up", null);
    await deskIs({ unit: "PSYC1001", session: "Psychology 1A Lecture", source: "now" });
    assert.equal(await fileOnCard(), "PSYC1001");
  });

  it("a unit chosen in the popover comes before the class on now", async () => {
    await fromPopover("wemi://intent", { kind: "context", unit: "ECON1101" });
    await deskIs({ unit: "ECON1101", source: "chosen" });
    assert.equal(await fileOnCard(), "ECON1101");
  });

  it("a page of another unit in main comes before the choice, and No unit chosen there files to the Inbox", async () => {
    await app.session.execute("location.hash = '#/units/MATH1131'; return 1");
    await deskIs({ unit: "MATH1131", source: "page" });
    assert.equal(await fileOnCard(), "MATH1131");
    await fromPopover("wemi://intent", { kind: "context", unit: null });
    await deskIs({ unit: null, source: "chosen" });
    assert.equal(await fileOnCard(), "Inbox");
  });

  it("docked in the card, the popover shows the unit, and a unit changed there is the card's", async () => {
    await waitFor(async () => ["Rest", "Peek"].includes((await app.invoke("test_notch_card")).phase), { what: "the card at rest" });
    await input.move(640, 10);
    await input.click();
    await waitFor(async () => (await app.invoke("wemi_notch_status")).docked, { what: "the popover docked" });
    await app.window("wemi-popover");
    const working = "[data-layout=docked] section[aria-label='Working on'] .type-body-strong";
    await waitFor(async () => (await app.session.execute(`return document.querySelector(arguments[0])?.textContent`, working)) === "No unit", {
      what: "No unit in the docked popover",
    });
    await clickText(app, "[data-layout=docked] section[aria-label='Working on'] button", "Change");
    await clickText(app, "[data-layout=docked] .wemi-units button", "PSYC1001");
    // Shown by the unit's name.
    await waitFor(async () => (await app.session.execute(`return document.querySelector(arguments[0])?.textContent`, working)) === "Psychology 1A", {
      what: "the chosen unit in the docked popover",
    });
    // Today lists the class on now.
    assert.match(await app.session.execute("return document.querySelector('[data-layout=docked] .wemi-dock-left').textContent"), /Psychology 1A Lecture/);
    // Docked, the popover is always on black, whatever the theme: one picture.
    await savePicture(app, "[data-surface=popover]", "popover-docked-unit");
    if (process.env.TUVORA_E2E_SHOTS) await app.invoke("test_notch_card", { png: join(process.env.TUVORA_E2E_SHOTS, "notch-card-docked.png"), scale: 2 });
    await app.session.switchTo(main);
    await undockByOutsideClick(app, input);
    assert.equal(await fileOnCard(), "PSYC1001");
  });
});
