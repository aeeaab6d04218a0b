// Point-and-ask against the real program on a private display: XTest holds Alt+Super over a window of
// known words, the card page hears the hold and takes the capture, whose words and anchors it logs;
// the setting "off" silences holds; a chord is recorded; the trace log fills; the popover's window
// screenshot takes a clicked window and Escape cancels it.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, switchToSurface, waitFor } from "../lib/harness.mjs";
import { privateDisplay } from "../lib/display.mjs";

// The gesture itself is a rest: the pointer has to stay on a word for at least 320 ms of the
// program's clock before it counts, so this wait is the behaviour under test, not a race.
const rest = (ms) => new Promise((r) => setTimeout(r, ms));

describe("point-and-ask", () => {
  let display;
  let app;
  let input;
  let main;
  let card;

  before(async () => {
    display = await privateDisplay();
    app = await launch({ display });
    main = await app.session.windowHandle();
    // The words go over the main window, where the test's pointer works.
    await display.words({ x: 100, y: 100 });
    input = await display.input();
    card = await switchToSurface(app, "surface=point");
    assert.ok(card, "the card window exists");
    await app.session.switchTo(card);
    await waitFor(() => app.session.execute("return !!window.__TUVORA_IPC__"), { what: "the card's bridge" });
    await app.session.execute(`
      window.__heard = [];
      for (const name of ["point://hold-start", "point://hold-end", "point://hover"])
        window.__TUVORA_IPC__.listen(name, (p) => window.__heard.push([name, p]));
    `);
  });
  after(async () => {
    await input?.close();
    await app?.stop();
    await display?.close();
  });

  const heard = (name) => app.session.execute(`return window.__heard.filter((e) => e[0] === ${JSON.stringify(name)});`);

  it("a hold over a word is heard by the card and its capture carries the words and anchors", async () => {
    await app.session.switchTo(card);
    // The hold starts over the words window, so the capture taken ahead of need is of that window.
    await input.move(300, 400);
    await input.down("alt");
    await input.down("super");
    await waitFor(async () => (await heard("point://hold-start")).length > 0, { what: "hold-start" });
    // Rest on "Photosynthesis", then move well away before letting go.
    await input.move(200, 150);
    await waitFor(async () => (await heard("point://hover")).some((e) => e[1] === "Photosynthesis"), {
      what: "the word under the pointer",
    });
    await rest(500);
    await input.move(600, 400);
    await rest(100);
    await input.up("super");
    await input.up("alt");
    await waitFor(async () => (await heard("point://hold-end")).length > 0, { what: "hold-end" });
    const start = (await heard("point://hold-start"))[0][1];
    assert.equal(start.action, "ask");

    // The card takes the capture itself when the hold ends and writes what it got to point.log.
    const log = join(app.home.env.XDG_DATA_HOME, "com.marvosten.tuvora", "logs", "point.log");
    const line = await waitFor(
      () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").find((l) => / capture ok /.test(l)) ?? null : null),
      { what: "the card's capture in point.log" },
    );
    assert.match(line, / action=ask /);
    assert.match(line, / words=6 /);
    // The rest on the word is a "rested" anchor; on a busy machine the pause before letting go can
    // count as another.
    assert.match(line, / anchors=end(,rested)+ /);
    assert.match(line, / app=Words /);
    // A capture is taken once per hold.
    await assert.rejects(app.invoke("point_capture"), /Wemi only looks while you hold the keys/);
  });

  it("point_record answers the chord held and released", async () => {
    await app.session.switchTo(main);
    await app.session.execute(`window.__recorded = window.__TUVORA_IPC__.invoke("point_record").then((v) => ({ v }), (e) => ({ e: String(e) }));`);
    // The recorder starts on the blocking pool; a chord pressed before it listens is pressed again.
    const answer = await waitFor(
      async () => {
        await input.down("ctrl");
        await input.down("alt");
        await rest(50);
        await input.up("alt");
        await input.up("ctrl");
        return app.session.run("return await Promise.race([window.__recorded, new Promise((r) => setTimeout(() => r(null), 200))]);");
      },
      { what: "the recorded chord" },
    );
    assert.deepEqual(answer, { v: "ctrl+opt" });
  });

  it("with the setting off, point_apply silences holds", async () => {
    const settings = join(app.home.env.XDG_DATA_HOME, "com.marvosten.tuvora", "settings.json");
    writeFileSync(settings, JSON.stringify({ wemiPoint: "off" }));
    await app.session.switchTo(main);
    assert.equal(await app.invoke("point_apply"), null);
    assert.equal((await app.invoke("point_status")).enabled, false);
    await app.session.switchTo(card);
    const before = (await heard("point://hold-start")).length;
    await input.down("alt");
    await input.down("super");
    await rest(800);
    await input.up("super");
    await input.up("alt");
    assert.equal((await heard("point://hold-start")).length, before);
    writeFileSync(settings, JSON.stringify({}));
    await app.session.switchTo(main);
    await app.invoke("point_apply");
  });

  it("point_trace appends to point.log", async () => {
    await app.session.switchTo(card);
    await app.invoke("point_trace", { line: "asked\nabout it" });
    const log = join(app.home.env.XDG_DATA_HOME, "com.marvosten.tuvora", "logs", "point.log");
    assert.ok(existsSync(log));
    // Each line is stamped, a line break inside it becomes a space, and the file ends with a line break.
    const text = readFileSync(log, "utf8");
    assert.ok(text.endsWith("\n"));
    assert.match(text.trimEnd().split("\n").at(-1), /^\d+ asked about it$/);
  });

  it("the window screenshot takes the clicked window, and Escape cancels it", async () => {
    await app.session.switchTo(main);
    const pick = async (act) => {
      await app.session.execute(`window.__picked = window.__TUVORA_IPC__.invoke("wemi_screen_capture").then((v) => ({ v }), (e) => ({ e: String(e) }));`);
      // The picker grabs the pointer on the blocking pool; until it does, a click lands on the words.
      return waitFor(
        async () => {
          await act();
          return app.session.run("return await Promise.race([window.__picked, new Promise((r) => setTimeout(() => r(null), 100))]);");
        },
        { what: "the pick to finish" },
      );
    };
    await input.move(300, 200);
    const taken = await pick(() => input.click());
    assert.ok(taken.v, JSON.stringify(taken));
    const png = Buffer.from(taken.v, "base64");
    assert.equal(png.readUInt32BE(16), 640);
    assert.equal(png.readUInt32BE(20), 360);
    const cancelled = await pick(() => input.key("esc"));
    assert.match(cancelled.e, /No window was picked/);
  });
});
