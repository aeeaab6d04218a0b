import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, makeHome, waitFor } from "../lib/harness.mjs";

describe("notch card content", () => {
  let app;
  let data;
  before(async () => {
    const home = makeHome();
    data = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    mkdirSync(data, { recursive: true });
    writeFileSync(join(data, "settings.json"), JSON.stringify({ wemiHome: "notch", wemiNoNotch: "pill" }));
    writeFileSync(join(data, "wemi.json"), JSON.stringify({ home: "orb", offer: true }));
    app = await launch({ home });
  });
  after(async () => {
    await app?.stop();
  });

  it("takes a snapshot from main and answers where Wemi lives", async () => {
    const snapshot = {
      classes: [{ title: "Lecture", unit: "COMP1511", start: Date.now(), end: Date.now() + 3_600_000 }],
      due: [{ title: "Essay", at: Date.now() + 7_200_000 }],
      tzOffsetMin: 600,
      ask: true,
    };
    assert.equal(await app.invoke("wemi_notch_publish", { content: snapshot }), null);
    // The array form of the same record is accepted too.
    assert.equal(await app.invoke("wemi_notch_publish", { content: [[], [], [], "COMP1511"] }), null);
    assert.deepEqual(await app.invoke("wemi_notch_status"), {
      home: "notch",
      placement: "pill",
      notch: false,
      offer: false,
      docked: false,
    });
    await assert.rejects(
      app.invoke("wemi_notch_publish", { content: { tzOffsetMin: 1.5 } }),
      /invalid args `content` for command `wemi_notch_publish`/,
    );
  });

  it("closes the offer to move into the notch when answered", async () => {
    assert.equal(await app.invoke("wemi_home_offer"), null);
    const state = JSON.parse(readFileSync(join(data, "wemi.json"), "utf8"));
    assert.equal(state.offer, false);
    assert.equal(state.home, "orb");
    assert.equal(await app.invoke("wemi_apply_home"), null);
  });

  it("refuses a snapshot from the popover window but answers its status", async () => {
    const main = await app.session.windowHandle();
    await app.window("wemi-popover");
    assert.equal(await app.invoke("test_caller"), "wemi-popover");
    await assert.rejects(
      app.invoke("wemi_notch_publish", { content: {}, caller: "main" }),
      /Only Tuvora's main window can update the notch/,
    );
    assert.equal((await app.invoke("wemi_notch_status")).placement, "pill");
    await app.session.switchTo(main);
  });
});
