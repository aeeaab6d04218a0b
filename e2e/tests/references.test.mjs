// References through the real program: the page whose link is on the clipboard is read natively, kept
// by the main window when the popover's desk asks, and the unit's reference sheet is written to the
// notes folder and copied; the assistant fills what a kept page left out.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { privateDisplay } from "../lib/display.mjs";
import { holdSecret, launch, makeHome, waitFor } from "../lib/harness.mjs";
import { aiProviders } from "../lib/ai.mjs";
import { feedServer, putOnClipboard, readClipboard } from "../lib/ics.mjs";
import { standInFor } from "../lib/pki.mjs";

const PAGES = "www.pages.example.test";
const KEY = "sk-ant-e2e-references";

describe("references", () => {
  let host;
  let display;
  let app;
  let root;

  let release;

  before(async () => {
    release = await holdSecret("anthropic_api_key");
    host = await standInFor({
      feeds: feedServer({
        hosts: [PAGES],
        routes: {
          "/climate": {
            type: "text/html",
            body: '<html><head><title>Climate basics</title><meta name="author" content="Jo Lee"><meta property="article:published_time" content="2024-03-05"></head></html>',
          },
          "/tides": { type: "text/html", body: "<html><head><title>Tides</title></head></html>" },
        },
      }),
      ai: aiProviders({ keys: { anthropic: KEY } }),
    });
    display = await privateDisplay();
    const home = makeHome();
    mkdirSync(join(home.home, "Documents"));
    root = join(home.home, "Documents", "Tuvora");
    mkdirSync(root);
    app = await launch({ home, display, env: host.env });
  });

  after(async () => {
    await app?.invoke("secret_delete", { key: "anthropic_api_key" }).catch(() => {});
    await app?.stop();
    await display?.close();
    await host?.close();
    release?.();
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

  it("fills the author and date a kept page left out, through the assistant, marking what it wrote", async () => {
    await app.invoke("secret_set", { key: "anthropic_api_key", value: KEY });
    const owner = await putOnClipboard(`https://${PAGES}/tides`, { env: display.env });
    let page;
    try {
      page = await app.invoke("refs_fetch");
    } finally {
      await owner.stop();
    }
    await app.window("wemi-popover");
    await app.session.execute("window.__said = []; window.__TUVORA_IPC__.listen('wemi://said', (p) => window.__said.push(p.text))");
    const intent = (payload) => app.invoke("plugin:event|emit", { event: "wemi://intent", payload });
    await intent({ kind: "context", unit: "ABCD1234" });
    await intent({ kind: "ref-add", page });
    await waitFor(async () => (await app.session.execute("return window.__said")).includes("Kept: Tides"), { what: "the kept line" });
    const main = await app.window("main");
    const id = await app.session.execute(
      "return JSON.parse(localStorage.getItem('tuvora-wemi-references')).find((r) => r.url.endsWith('/tides')).id",
    );
    host.ai.script("anthropic", { text: JSON.stringify([{ id, author: "Sam Reef", published: "2023-11-02" }]) });
    await app.window("wemi-popover");
    await intent({ kind: "ref-fill" });
    await waitFor(async () => (await app.session.execute("return window.__said")).includes("Wemi filled 1 of them. Every field it wrote is marked."), {
      what: "the filled line",
    });
    // The page's own title went to the model inside a fenced block, never as bare prompt text.
    const sent = JSON.stringify(host.ai.of("anthropic").at(-1).body.messages);
    assert.match(sent, /<<<REFERENCE [0-9a-f]{16}\\n1\. id: /);
    assert.match(sent, /Tides/);
    await app.session.switchTo(main);
    const kept = await app.session.execute("return JSON.parse(localStorage.getItem('tuvora-wemi-references'))");
    const tides = kept.find((r) => r.url.endsWith("/tides"));
    assert.equal(tides.author, "Sam Reef");
    assert.equal(tides.published, "2023-11-02");
    assert.deepEqual([...tides.filled].sort(), ["author", "published"]);
  });
});
