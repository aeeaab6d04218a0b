// Dropped files reach the main window's page as bytes, and reminders become desktop notifications,
// through the real program: the notification service is the run's stand-in (e2e/run starts it).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch, makeHome, waitFor } from "../lib/harness.mjs";

// What the stand-in service was asked to show by one process.
function shownBy(pid) {
  const file = process.env.TUVORA_NOTIFY_RECORD;
  if (!file || !existsSync(file)) return [];
  return readFileSync(file, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((l) => JSON.parse(l))
    .filter((n) => n.pid === pid);
}

describe("dropped files", () => {
  let app;
  let dir;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "tuvora-drop-"));
    app = await launch();
  });
  after(async () => {
    await app?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  it("main takes a held file once as bytes, and forgetting one lets it go", async () => {
    const file = join(dir, "lecture notes.txt");
    writeFileSync(file, "bytes of the dropped file \u00e9");
    const held = await app.invoke("test_hold_file", { path: file });
    assert.equal(held.name, "lecture notes.txt");
    assert.match(held.token, /^[0-9a-f]{24}$/);
    const taken = await app.session.run(`
      const buf = await window.__TUVORA_IPC__.invoke("wemi_notch_drop_take", { token: args[0] });
      return { isBuffer: buf instanceof ArrayBuffer, text: new TextDecoder().decode(buf) };
    `, held.token);
    assert.deepEqual(taken, { isBuffer: true, text: readFileSync(file, "utf8") });
    await assert.rejects(app.invoke("wemi_notch_drop_take", { token: held.token }), /That file is no longer attached\. Drop it on the notch again\./);

    const other = await app.invoke("test_hold_file", { path: file });
    assert.equal(await app.invoke("wemi_notch_drop_forget", { token: other.token }), null);
    await assert.rejects(app.invoke("wemi_notch_drop_take", { token: other.token }), /no longer attached/);
  });
});

describe("reminder notifications", () => {
  let app;
  let home;
  const data = () => join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
  const notify = (id, now = 600) =>
    app.invoke("wemi_notify", { id, title: "COMP1511 lab <soon>", body: "<b>Room 3</b> & bring a laptop", now });

  before(async () => {
    home = makeHome();
    app = await launch({ home });
  });
  after(async () => {
    await app?.stop();
  });

  it("shows a reminder once with its body escaped, nudges every window, and holds back in quiet hours", async () => {
    const main = await app.session.windowHandle();
    const popover = await app.window("wemi-popover");
    await waitFor(() => app.session.execute("return document.documentElement.dataset.tuvoraReady === '1'"), { what: "the popover to mount" });
    const listen = `window.__nudged = 0; window.__TUVORA_IPC__.listen("wemi://nudge", () => { window.__nudged += 1; }); return true;`;
    await app.session.execute(listen);
    await assert.rejects(app.invoke("wemi_notify", { id: "x", title: "t", body: "b", now: 600 }), /Only Tuvora's main window can post Wemi's notifications/);
    await app.session.switchTo(main);
    await app.session.execute(listen);

    assert.equal(await notify("lab-1"), true);
    const pid = app.pid();
    const shown = await waitFor(() => shownBy(pid).length > 0 && shownBy(pid), { what: "the notification" });
    assert.deepEqual(shown.map((n) => [n.app, n.summary, n.body]), [
      ["Tuvora", "COMP1511 lab <soon>", "&lt;b&gt;Room 3&lt;/b&gt; &amp; bring a laptop"],
    ]);
    await waitFor(() => app.session.execute("return window.__nudged === 1"), { what: "the nudge in main" });
    await app.session.switchTo(popover);
    await waitFor(() => app.session.execute("return window.__nudged === 1"), { what: "the nudge in the popover" });
    await app.session.switchTo(main);

    assert.equal(await notify("lab-1"), false);
    // Quiet from 9:00 to 11:00; 10:00 is inside.
    mkdirSync(data(), { recursive: true });
    writeFileSync(join(data(), "settings.json"), JSON.stringify({ wemiQuietFrom: "9:00", wemiQuietTo: "11:00" }));
    assert.equal(await notify("lab-2", 600), false);
    assert.equal(shownBy(pid).length, 1);
  });

  it("remembers what it showed across a restart", async () => {
    await app.stop({ keepHome: true });
    rmSync(join(data(), "settings.json"));
    app = await launch({ home });
    assert.equal(await notify("lab-1"), false);
    assert.equal(await notify("lab-3"), true);
    const state = JSON.parse(readFileSync(join(data(), "wemi.json"), "utf8"));
    assert.deepEqual(state.notified, ["lab-1", "lab-3"]);
  });
});
