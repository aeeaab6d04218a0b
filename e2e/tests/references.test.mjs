// References through the real program: the page whose link is on the clipboard is read natively, kept
// by the main window when the popover's desk asks, and the unit's reference sheet is written to the
// notes folder and copied.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { privateDisplay } from "../lib/display.mjs";
import { launch, makeHome, waitFor } from "../lib/harness.mjs";
import { feedStandIn, putOnClipboard, readClipboard } from "../lib/ics.mjs";

const PAGES = "www.pages.example.test";

describe("references", () => {
  let host;
  let display;
  let app;
  let root;

  before(async () => {
    host = await feedStandIn({
      hosts: [PAGES],
      routes: {
        "/climate": {
          type: "text/html",
          body: '<html><head><title>Climate basics</title><meta name="author" content="Jo Lee"><meta property="article:published_time" content="2024-03-05"></head></html>',
        },
      },
    });
    display = await privateDisplay();
    const home = makeHome();
    mkdirSync(join(home.home, "Documents"));
    root = join(home.home, "Documents", "Tuvora");
    mkdirSync(root);
    app = await launch({ home, display, env: host.env });
  });

  after(async () => {
    await app?.stop();
    await display?.close();
    await host?.close();
  });

  it("keeps the copied page under the chosen unit and writes its sheet", async () => {
    const main = await app.session.windowHandle();
    const owner = await putOnClipboard(`https://${PAGES}/climate`, { env: display.env });
    let page;
    try {
      page = await app.invoke("refs_fetch");
    } finally {
      await owner.stop();
    }
    assert.equal(page.title, "Climate basics");

    // The desk lives in the popover; its requests reach the main window, and its lines come back.
    await app.window("wemi-popover");
    await app.session.execute("window.__said = []; window.__TUVORA_IPC__.listen('wemi://said', (p) => window.__said.push(p.text))");
    const intent = (payload) => app.invoke("plugin:event|emit", { event: "wemi://intent", payload });
    await intent({ kind: "context", unit: "ABCD1234" });
    await intent({ kind: "ref-add", page });
    await waitFor(async () => (await app.session.execute("return window.__said")).includes("Kept: Climate basics"), { what: "the kept line" });
    await intent({ kind: "ref-sheet" });
    const lines = await waitFor(async () => {
      const said = await app.session.execute("return window.__said");
      return said.length > 1 ? said : null;
    }, { what: "the sheet line" });
    assert.deepEqual(lines, ["Kept: Climate basics", "APA 7 sheet written to ABCD1234/References.md and copied."]);
    const sheet = readFileSync(join(root, "ABCD1234", "References.md"), "utf8");
    assert.match(sheet, /^---\ntags: \[references, vrelmast, abcd1234\]\nstyle: APA 7\n/);
    assert.ok(sheet.includes(`\n- Jo Lee. (2024, March 5). Climate basics. pages.example.test. https://${PAGES}/climate\n`));
    assert.equal(await readClipboard({ env: display.env }), sheet);
    await app.session.switchTo(main);
    const kept = await app.session.execute("return JSON.parse(localStorage.getItem('tuvora-wemi-references'))");
    assert.deepEqual(kept.map((r) => [r.unit, r.url]), [["ABCD1234", `https://${PAGES}/climate`]]);
  });
});
