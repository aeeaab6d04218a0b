// The notifications bell through the real program: with a Canvas token stored, the bell lists an
// announcement, an inbox message and a mark released between two syncs, all from the loopback Canvas
// stand-in; opening the message shows the conversation on Today, read without marking it read on
// Canvas.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { clickText, holdSecret, launch, makeHome, savePictures, waitFor } from "../lib/harness.mjs";
import { canvasStandIn, semester } from "../lib/canvas.mjs";

const TOKEN = "7~e2e-notifications";

describe("the notifications panel", () => {
  const term = semester();
  let host;
  let app;
  let release;
  // An address set before the new page has mounted would be lost.
  const reload = () => app.reload();

  before(async () => {
    release = await holdSecret("canvas_token");
    host = await canvasStandIn({ token: TOKEN, routes: term.routes, files: term.files });
    app = await launch({ home: makeHome(), env: host.env });
    await app.invoke("secret_set", { key: "canvas_token", value: TOKEN });
    await reload();
  });

  after(async () => {
    await app?.invoke("secret_delete", { key: "canvas_token" }).catch(() => {});
    await app?.stop();
    await host?.close();
    release?.();
  });

  const digest = () => app.session.execute("return JSON.parse(localStorage.getItem('tuvora-digest') ?? 'null')");
  const bellLabel = () => app.session.execute("return document.querySelector('.notifications-bell')?.getAttribute('aria-label') ?? null");
  const panelText = () => app.session.execute("return document.querySelector('.notifications-panel')?.textContent ?? ''");

  it("lists an announcement, an inbox message and a released mark", async () => {
    await waitFor(async () => (await digest())?.baseline !== null && (await digest())?.baseline !== undefined, { what: "the first sync's baseline", timeout: 60000 });
    // A mark is released on Canvas; the next sync finds it.
    term.release();
    await reload();
    await waitFor(async () => ((await digest())?.items ?? []).some((i) => i.kind === "mark"), { what: "the released mark in the digest", timeout: 60000 });
    await waitFor(async () => /^Notifications, \d+ unread$/.test((await bellLabel()) ?? ""), { what: "the bell's unread count" });
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
    await app.session.execute("document.querySelector('.notifications-bell').click()");
    await waitFor(async () => (await panelText()).includes("Lab swap"), { what: "the panel with the message" });
    const text = await panelText();
    assert.match(text, /Welcome to 101/);
    assert.match(text, /Sam: Can we swap labs\?/);
    assert.match(text, /Mark released: Report/);
    // The mark stays out of the page until the student opens it.
    const mark = String(((await digest()).items.find((i) => i.kind === "mark")).mark);
    assert.equal(await app.session.execute("return document.querySelector('.notifications-mark') === null"), true);
    await savePictures(app, ".notifications-popover", "notifications-panel");
    await clickText(app, ".notifications-panel button", "Open to see");
    await waitFor(() => app.session.execute("return !!document.querySelector('.notifications-panel a[href*=\"deadlines\"]')"), { what: "the mark's link to Deadlines" });
    assert.equal(await app.session.execute("return document.querySelector('.notifications-mark .sr-only')?.textContent ?? document.querySelector('.notifications-mark')?.textContent"), mark);
  });

  it("opens the conversation on Today without marking it read on Canvas", async () => {
    await app.session.execute("[...document.querySelectorAll('.notifications-row-main')].find((b) => b.textContent.includes('Lab swap')).click()");
    await waitFor(() => app.session.execute("return !!document.querySelector('aside[aria-label=\"Inbox message\"]') && document.querySelector('aside[aria-label=\"Inbox message\"]').textContent.includes('Thursday suits me better.')"), {
      what: "the conversation viewer",
    });
    const viewer = await app.session.execute("return document.querySelector('aside[aria-label=\"Inbox message\"]').textContent");
    assert.match(viewer, /Which lab are you in\?/);
    assert.match(viewer, /Attached in Canvas: lab-times\.pdf/);
    assert.match(viewer, /Tuvora only reads your messages\. Reply in Canvas\./);
    assert.match(await app.session.execute("return location.hash"), /message=9001/);
    const asked = host.seen.filter((r) => r.url.startsWith("/api/v1/conversations/9001"));
    assert.ok(asked.length > 0);
    for (const r of asked) assert.equal(new URL(r.url, "https://x").searchParams.get("auto_mark_as_read"), "false");
    assert.ok(host.seen.every((r) => r.method === "GET"), "nothing is sent to Canvas");
    await savePictures(app, "aside[aria-label=\"Inbox message\"]", "notifications-viewer");
    // Seen here: the message's unread dot is gone.
    await waitFor(() => app.session.execute("return !!JSON.parse(localStorage.getItem('tuvora-notices') ?? '{}').messages?.['9001']"), { what: "the conversation recorded as seen" });
  });
});
