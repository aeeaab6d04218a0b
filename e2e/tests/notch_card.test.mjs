// The notch card as a real panel on a display of its own, with the test builds' 200 × 32 notch at the
// top centre of the screen: resting, growing for an activity, a click that docks the popover in the
// card, a click elsewhere that undocks it, files dropped on either half of the card and, dragged from
// another program, on either half of the docked popover, the context menu's hide, and the pill of a
// screen without a notch.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, makeHome, waitFor } from "../lib/harness.mjs";
import { launchOnNotch, privateDisplay, undockByOutsideClick } from "../lib/display.mjs";

async function waitForCard(app, check, what) {
  let last;
  try {
    return await waitFor(
      async () => {
        last = await app.invoke("test_notch_card");
        return check(last) && last;
      },
      { what },
    );
  } catch (e) {
    throw new Error(`${e.message}; the card was ${JSON.stringify(last)}`);
  }
}

// Grabs the card from the screen once it shows the look it draws (a few differently hinted text
// pixels aside): a look drawn but not painted, cut away by the window's shape or placed elsewhere
// never gets there. The grab goes to TUVORA_E2E_SHOTS when set, to be looked at.
async function grabLook(app, home, name) {
  const path = join(process.env.TUVORA_E2E_SHOTS ?? home.home, `notch-${name}.png`);
  let grabbed;
  await waitFor(
    async () => {
      ({ grabbed } = await app.invoke("test_notch_card", { grab: path }));
      return grabbed.opaque > 0 && grabbed.differing <= grabbed.opaque * 0.02;
    },
    { what: `the ${name} look on the screen` },
  ).catch((e) => assert.fail(`${e.message}; ${JSON.stringify(grabbed)}`));
  assert.ok(existsSync(path));
  return grabbed;
}

describe("notch card panel", () => {
  let display;
  let input;
  let app;
  let home;
  let notes;
  let main;
  let settingsFile;
  let close;

  before(async () => {
    home = makeHome();
    const data = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    notes = join(home.home, "Notes");
    mkdirSync(notes, { recursive: true });
    mkdirSync(data, { recursive: true });
    settingsFile = join(data, "settings.json");
    writeFileSync(settingsFile, JSON.stringify({ wemiHome: "notch", wemiPeek: "click", vaultPath: notes }));
    ({ display, input, app, main, close } = await launchOnNotch(home));
  });
  after(async () => {
    await close?.();
  });

  it("rests on the notch, grows for an activity and draws each look", async () => {
    const rest = await waitForCard(app, (c) => c.visible && c.width === 212, "the resting card");
    assert.deepEqual([rest.x, rest.y, rest.height, rest.phase], [534, 0, 32, "Rest"]);
    const still = await grabLook(app, home, "rest");
    assert.deepEqual([still.width, still.height], [212, 32]);
    assert.deepEqual(await app.invoke("wemi_notch_status"), { home: "notch", placement: "notch", notch: true, offer: false, docked: false });
    const now = Date.now();
    await app.invoke("wemi_notch_publish", {
      content: { classes: [{ title: "Lecture", unit: "COMP1511", start: now - 60_000, end: now + 3_000_000 }], tzOffsetMin: 0 },
    });
    // Without animation the card takes its width at once, a moment before its text is in.
    const busy = await waitForCard(app, (c) => c.width === 396 && /^Wemi: /.test(c.name), "the card widened for the class, with its text");
    assert.equal(busy.x, 640 - 198);
    const grown = await grabLook(app, home, "class");
    assert.ok(grown.opaque > still.opaque, JSON.stringify([still, grown]));
    const png = join(home.home, "card.png");
    await app.invoke("test_notch_card", { png, scale: 2 });
    assert.ok(existsSync(png) && statSync(png).size > 0);
  });

  it("docks the popover in the card on a click and undocks it on a click elsewhere", async () => {
    await input.move(640, 10);
    await input.click();
    const open = await waitForCard(app, (c) => c.phase === "Open" && c.width === 668, "the open card");
    assert.equal(open.height, 440);
    await waitFor(async () => (await app.invoke("wemi_notch_status")).docked, { what: "the popover docked" });
    const docked = await waitFor(async () => {
      const w = await app.invoke("test_window", { label: "wemi-popover" });
      return w.visible && w.width === 616 && w.height === 392 && w;
    }, { what: "the popover inside the card" });
    assert.deepEqual([docked.x, docked.y, docked.height], [640 - 334 + 14 + 12, 440 - 12 - 392, 392]);
    // Clicks in the first 0.4 s after opening are ignored; one after that closes the card.
    await undockByOutsideClick(app, input);
    await waitFor(async () => !(await app.invoke("test_window", { label: "wemi-popover" })).visible, { what: "the popover hidden" });
    await waitForCard(app, (c) => c.phase === "Rest", "the card resting again");
  });

  it("opens on a wheel turned down over it and closes on one turned up", async () => {
    await input.move(640, 10);
    await input.click(5);
    await waitForCard(app, (c) => c.phase === "Open", "the card opened by the wheel");
    // One input per gesture, and a gesture ends after 0.2 s without turns: the turns up come further
    // apart than that, so one of them starts a new gesture, which closes the card.
    await waitFor(
      async () => {
        await input.move(640, 10);
        await input.click(4);
        return (await app.invoke("test_notch_card")).phase === "Rest";
      },
      { what: "the card closed by the wheel", interval: 300 },
    );
    await input.move(100, 600);
  });

  it("files a file dropped on the card's left half into the Inbox", async () => {
    const file = join(home.home, "Reading notes.txt");
    writeFileSync(file, "chapter one");
    assert.equal(await app.invoke("test_notch_drop", { uris: [`file://${encodeURI(file)}`], x: 20 }), true);
    const said = await waitForCard(app, (c) => /Filed in Inbox\//.test(c.name), "the filing report on the card");
    assert.equal(said.phase, "Said");
    assert.deepEqual(readdirSync(join(notes, "Inbox")), ["Reading notes.txt"]);
    await grabLook(app, home, "said");
  });

  it("hands a file dropped on the card's right half to the popover while asking is possible, else files it", async () => {
    await app.window("wemi-popover");
    await app.session.execute(`window.__dropped = []; window.__TUVORA_IPC__.listen("wemi://dropped", (p) => { window.__dropped.push(p); }); return true;`);
    await app.session.switchTo(main);
    // Without a live chat both halves file.
    const kept = join(home.home, "Field trip.txt");
    writeFileSync(kept, "bring boots");
    const card = await waitForCard(app, (c) => c.visible && c.phase !== "Open", "the card taking drops");
    assert.equal(await app.invoke("test_notch_drop", { uris: [`file://${encodeURI(kept)}`], x: card.width * 0.75 }), true);
    await waitForCard(app, (c) => /Filed in Inbox\/Field trip\.txt/.test(c.name), "the right half filing without a chat");
    assert.deepEqual(readdirSync(join(notes, "Inbox")).sort(), ["Field trip.txt", "Reading notes.txt"]);

    await app.invoke("wemi_notch_publish", { content: { ask: true, tzOffsetMin: 0 } });
    const slides = join(home.home, "Week 3 slides.txt");
    writeFileSync(slides, "supply and demand");
    const other = join(home.home, "Second.txt");
    writeFileSync(other, "not asked about");
    const ready = await waitForCard(app, (c) => c.visible && c.phase !== "Open", "the card taking drops again");
    // The left half still files; the right half hands the first file to the popover and drops the rest.
    const uris = [slides, other].map((f) => `file://${encodeURI(f)}`);
    assert.equal(await app.invoke("test_notch_drop", { uris, x: ready.width * 0.75 }), true);
    await app.window("wemi-popover");
    const dropped = await waitFor(() => app.session.execute("return window.__dropped.length > 0 && window.__dropped"), {
      what: "wemi://dropped in the popover",
    });
    assert.equal(dropped.length, 1);
    assert.equal(dropped[0].name, "Week 3 slides.txt");
    assert.match(dropped[0].token, /\S/);
    await app.session.switchTo(main);
    // The card opens with the popover docked in it, for the question; nothing was filed.
    await waitForCard(app, (c) => c.phase === "Open", "the card open for the question");
    await waitFor(async () => (await app.invoke("wemi_notch_status")).docked, { what: "the popover docked" });
    assert.deepEqual(readdirSync(join(notes, "Inbox")).sort(), ["Field trip.txt", "Reading notes.txt"]);
    await undockByOutsideClick(app, input);
    await app.invoke("wemi_notch_publish", { content: { tzOffsetMin: 0 } });
    await waitForCard(app, (c) => c.phase === "Rest", "the card resting again");
  });

  it("takes files dragged from another program onto the docked popover: its left half files, its right half asks", async () => {
    await app.window("wemi-popover");
    await app.session.execute(`
      window.__drags = []; window.__said = []; window.__dropped = [];
      window.__TUVORA_IPC__.listen("wemi://drag", (p) => { window.__drags.push(p); });
      window.__TUVORA_IPC__.listen("wemi://said", (p) => { window.__said.push(p); });
      window.__TUVORA_IPC__.listen("wemi://dropped", (p) => { window.__dropped.push(p); });
      return true;`);
    await app.session.switchTo(main);
    await app.invoke("wemi_notch_publish", { content: { ask: true, tzOffsetMin: 0 } });
    await input.move(100, 600);
    await waitForCard(app, (c) => c.visible && c.phase === "Rest", "the card at rest");
    const handout = join(home.home, "Lab handout.txt");
    writeFileSync(handout, "titration");
    const question = join(home.home, "Past paper.txt");
    writeFileSync(question, "question 4");

    // Drags from the other program's square to (x, y) and lets go once the popover's page has heard
    // which side the drag is over.
    const dragTo = async (files, x, side) => {
      const source = await display.dragSource({ x: 40, y: 600, files });
      await app.window("wemi-popover");
      await app.session.execute("window.__drags = []; return true;");
      await app.session.switchTo(main);
      await input.move(source.x + 32, source.y + 32);
      await input.press();
      const y = 200;
      for (let i = 1; i <= 12; i++) await input.move(source.x + 32 + ((x - source.x - 32) * i) / 12, source.y + 32 + ((y - source.y - 32) * i) / 12);
      await app.window("wemi-popover");
      await waitFor(
        async () => {
          await input.move(x, y + 1);
          await input.move(x, y);
          return app.session.execute(`return window.__drags.includes(${JSON.stringify(side)})`);
        },
        { what: `the popover's page hearing the drag over its ${side} side` },
      );
      await app.session.switchTo(main);
      await input.release();
    };

    await input.move(640, 10);
    await input.click();
    await waitForCard(app, (c) => c.phase === "Open", "the open card");
    await waitFor(async () => (await app.invoke("wemi_notch_status")).docked, { what: "the popover docked" });
    const pop = await waitFor(async () => {
      const w = await app.invoke("test_window", { label: "wemi-popover" });
      return w.visible && w.width > 360 && w;
    }, { what: "the popover inside the card" });

    await dragTo([handout], pop.x + pop.width * 0.25, "file");
    await app.window("wemi-popover");
    const said = await waitFor(() => app.session.execute("return window.__said.length > 0 && window.__said"), {
      what: "the filing report in the popover",
    });
    assert.match(said[0].text, /^Filed in Inbox\/Lab handout\.txt/);
    assert.equal(said[0].bad, false);
    await app.session.switchTo(main);
    assert.ok(readdirSync(join(notes, "Inbox")).includes("Lab handout.txt"));
    // A drag that ends on the open card leaves it open, with the popover docked.
    assert.equal((await app.invoke("test_notch_card")).phase, "Open");
    assert.equal((await app.invoke("wemi_notch_status")).docked, true);

    await dragTo([question], pop.x + pop.width * 0.75, "ask");
    await app.window("wemi-popover");
    const dropped = await waitFor(() => app.session.execute("return window.__dropped.length > 0 && window.__dropped"), {
      what: "wemi://dropped in the popover",
    });
    assert.equal(dropped.at(-1).name, "Past paper.txt");
    await app.session.switchTo(main);
    assert.ok(!readdirSync(join(notes, "Inbox")).includes("Past paper.txt"));

    await undockByOutsideClick(app, input);
    await app.invoke("wemi_notch_publish", { content: { tzOffsetMin: 0 } });
    await waitForCard(app, (c) => c.phase === "Rest", "the card resting again");
  });

  it("peeks at a study block on hover, and its button tells the main window", async () => {
    await input.move(100, 600);
    await app.session.switchTo(main);
    await app.session.execute(
      `window.__intents = []; window.__TUVORA_IPC__.listen("wemi://intent", (p) => { window.__intents.push(p); }); return true;`,
    );
    writeFileSync(settingsFile, JSON.stringify({ wemiHome: "notch", vaultPath: notes }));
    await app.invoke("wemi_apply_home");
    const now = Date.now();
    await app.invoke("wemi_notch_publish", {
      content: { blocks: [{ title: "Essay plan", unit: "COMP1511", id: "block-7", start: now - 600_000, end: now + 1_800_000, started: now - 600_000 }], tzOffsetMin: 0 },
    });
    await input.move(640, 10);
    const peek = await waitForCard(app, (c) => c.phase === "Peek" && c.buttons.length > 0, "the block's peek with its buttons");
    await grabLook(app, home, "peek");
    const button = peek.buttons[0];
    await input.move(button.x + button.width / 2, button.y + button.height / 2);
    await input.click();
    const intents = await waitFor(() => app.session.execute("return window.__intents.length > 0 && window.__intents"), { what: "the block's intent in main" });
    assert.equal(intents[0].kind, "block");
    assert.equal(intents[0].id, "block-7");
    assert.equal(typeof intents[0].action, "string");
    await input.move(100, 600);
    await waitForCard(app, (c) => c.phase === "Rest", "the card resting after the press");
  });

  it("shows a study block from the student's plan, and a press on its button checks in on the stored block", async () => {
    await input.move(100, 600);
    await app.session.switchTo(main);
    writeFileSync(settingsFile, JSON.stringify({ wemiHome: "notch", vaultPath: notes }));
    await app.invoke("wemi_apply_home");
    // A block of the plan from ten minutes ago to half an hour on, as the Planner stores it.
    const stored = await app.session.execute(`
      const pad = (n) => String(n).padStart(2, "0");
      const at = (ms) => { const d = new Date(ms); return [d.getFullYear() + "-" + pad(d.getMonth() + 1) + "-" + pad(d.getDate()), pad(d.getHours()) + ":" + pad(d.getMinutes())]; };
      const [date, start] = at(Date.now() - 600000);
      const [endDate, end] = at(Date.now() + 1800000);
      if (endDate !== date) return null;
      const block = { id: "own:plan-1", date, start, end, title: "Lab prep", why: "", week: null, kind: "notes", source: "own" };
      localStorage.setItem("tuvora-study-blocks", JSON.stringify({ COMP1511: [block] }));
      window.dispatchEvent(new Event("tuvora-study-blocks-changed"));
      return localStorage.getItem("tuvora-study-blocks");
    `);
    if (stored === null) return; // the half hour would cross midnight
    await input.move(640, 10);
    const peek = await waitForCard(app, (c) => c.phase === "Peek" && c.buttons.length > 0, "the stored block's peek with its buttons");
    const button = peek.buttons[0];
    await input.move(button.x + button.width / 2, button.y + button.height / 2);
    await input.click();
    const after = await waitFor(
      async () => {
        const now = await app.session.execute(`return localStorage.getItem("tuvora-study-blocks")`);
        return now !== stored && now;
      },
      { what: "the check-in kept with the stored block" },
    );
    const [block] = JSON.parse(after).COMP1511;
    assert.equal(block.id, "own:plan-1");
    assert.ok(block.startedAt || block.outcome || block.end !== JSON.parse(stored).COMP1511[0].end || block.pausedAt, after);
    await app.session.execute(`localStorage.removeItem("tuvora-study-blocks"); window.dispatchEvent(new Event("tuvora-study-blocks-changed")); return true;`);
    await input.move(100, 600);
    await waitForCard(app, (c) => c.phase === "Rest", "the card resting after the press");
  });

  it("hides for an hour from the context menu, and the popover opens at its own size again", async () => {
    await waitForCard(app, (c) => c.visible && c.phase === "Rest", "the card at rest");
    await input.move(640, 10);
    await input.click(3);
    // The menu opens under the pointer; its second item is "Hide Wemi for an hour".
    await input.key("Down");
    await input.key("Down");
    await input.key("Return");
    await waitForCard(app, (c) => !c.visible, "the card hidden");
    assert.equal((await app.invoke("wemi_notch_status")).placement, "notch");
    // Hidden, the card is not live: the shortcut opens the popover itself, as large as it was built.
    await input.key("ctrl+shift+o");
    let last;
    await waitFor(
      async () => {
        last = await app.invoke("test_window", { label: "wemi-popover" });
        return last.visible && last.width === 360 && last.height === 520;
      },
      { what: "the popover at its own size" },
    ).catch((e) => {
      throw new Error(`${e.message}: ${JSON.stringify(last)}`);
    });
  });
});

describe("notch card pill", () => {
  let display;
  let input;
  let app;

  before(async () => {
    display = await privateDisplay({ screen: "1280x800x24" });
    input = await display.input();
    app = await launch({ home: makeHome({ settings: { wemiHome: "notch", wemiNoNotch: "pill" } }), display });
  });
  after(async () => {
    await app?.stop();
    await display?.close();
  });

  it("shows the pill when the pointer reaches the top centre, and a click on it toggles the popover", async () => {
    await input.move(300, 400);
    const hidden = await app.invoke("test_notch_card");
    assert.equal(hidden.visible, false);
    assert.equal((await app.invoke("wemi_notch_status")).placement, "pill");
    await input.move(640, 0);
    const pill = await waitForCard(app, (c) => c.visible, "the pill");
    assert.deepEqual([pill.x, pill.y, pill.width, pill.height], [530, 6, 220, 28]);
    await input.move(640, 20);
    await input.click();
    const open = await waitFor(async () => {
      const w = await app.invoke("test_window", { label: "wemi-popover" });
      return w.visible && w;
    }, { what: "the popover under the pill" });
    assert.equal(open.x + open.width / 2, 640);
    await input.move(640, 20);
    await input.click();
    await waitFor(async () => !(await app.invoke("test_window", { label: "wemi-popover" })).visible, { what: "the popover hidden" });
    await input.move(100, 600);
    await waitForCard(app, (c) => !c.visible, "the pill hidden once the pointer leaves");
  });
});
