// Calendar feeds and reference pages through the real program: the page asks the native side to fetch a
// feed from a loopback stand-in under its real host name, the consent is recorded where the page cannot
// read it, a link on the X clipboard is read back as a reference, and a citation is copied.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { privateDisplay } from "../lib/display.mjs";
import { launch, waitFor } from "../lib/harness.mjs";
import { calendarText, feedStandIn, putOnClipboard, readClipboard } from "../lib/ics.mjs";

const CALENDAR = "calendar.example.test";
const PAGES = "www.pages.example.test";

describe("calendar feeds and reference pages", () => {
  let host;
  let display;
  let app;
  let data;

  before(async () => {
    host = await feedStandIn({ hosts: [CALENDAR, PAGES], routes: {
      "/feed.ics": { type: "text/calendar; charset=utf-8", body: calendarText("Week 1 lecture") },
      "/moved.ics": { status: 302, headers: { Location: "/feed.ics" } },
      "/article": {
        type: "text/html",
        body: '<html><head><title>Notes &amp; Queries</title><meta name="author" content="Ada Lovelace"></head></html>',
      },
    } });
    // The clipboard belongs to a display: one of this file's own keeps other files' programs off it.
    display = await privateDisplay();
    app = await launch({ display, env: { ...host.env, TUVORA_TEST_CONSENT_ANSWER: "allow" } });
    data = join(app.home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
  });

  after(async () => {
    await app?.stop();
    await display?.close();
    await host?.close();
  });

  it("fetches a subscribed feed once the student allows its server, and keeps the approval from the page", async () => {
    const answer = await app.invoke("ics_fetch", { url: `webcal://${CALENDAR}/moved.ics?token=e2e-secret` });
    assert.equal(answer.content_type, "text/calendar; charset=utf-8");
    assert.match(answer.text, /^BEGIN:VCALENDAR\r\n/);
    assert.match(answer.text, /SUMMARY:Week 1 lecture/);
    assert.deepEqual(
      host.seen.map((r) => [r.host, r.url, r.headers.accept]),
      [
        [CALENDAR, "/moved.ics?token=e2e-secret", "text/calendar, text/plain;q=0.9, */*;q=0.1"],
        [CALENDAR, "/feed.ics", "text/calendar, text/plain;q=0.9, */*;q=0.1"],
      ],
    );

    const file = join(data, "calendar-hosts.json");
    await waitFor(() => existsSync(file), { what: "the approvals file" });
    assert.deepEqual(JSON.parse(readFileSync(file, "utf8")), { hosts: [CALENDAR] });
    await assert.rejects(app.invoke("plugin:fs|read_text_file", { path: file }), /forbidden path/);
    await assert.rejects(app.invoke("plugin:fs|write_text_file", { path: file, contents: '{"hosts":["evil.example"]}' }), /forbidden path/);
    assert.deepEqual(JSON.parse(readFileSync(file, "utf8")), { hosts: [CALENDAR] });
  });

  it("refuses links that are not https and servers on private addresses", async () => {
    await assert.rejects(app.invoke("ics_fetch", { url: `http://${CALENDAR}/feed.ics` }), /Use an https:\/\/ or webcal:\/\/ calendar link/);
    await assert.rejects(app.invoke("ics_fetch", { url: "https://127.0.0.1/feed.ics" }), /That link points at a private network address/);
  });

  it("reads the title of the page whose link is on the clipboard", async () => {
    const owner = await putOnClipboard(`https://${PAGES}/article`, { env: display.env });
    try {
      const page = await app.invoke("refs_fetch");
      assert.deepEqual(page, {
        url: `https://${PAGES}/article`,
        title: "Notes & Queries",
        site: "pages.example.test",
        author: "Ada Lovelace",
        published: "",
        untitled: false,
      });
    } finally {
      await owner.stop();
    }
  });

  it("asks for a link when the clipboard holds none", async () => {
    const owner = await putOnClipboard(Buffer.from([0x89, 0x50, 0x4e, 0x47]), { target: "image/png", env: display.env });
    try {
      await assert.rejects(app.invoke("refs_fetch"), /Copy an https:\/\/ link first, then press Paste link/);
    } finally {
      await owner.stop();
    }
  });

  it("puts a citation on the clipboard", async () => {
    const citation = "Lovelace, A. (1843). Notes & Queries \u2013 e2e.";
    assert.equal(await app.invoke("refs_copy", { text: citation }), null);
    assert.equal(await readClipboard({ env: display.env }), citation);
  });
});
