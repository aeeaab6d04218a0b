// Marking from the assessment workspace's Mark tab through the real program: what is sent is shown
// first, three samples go to the Anthropic stand-in, the estimate shows, and the saved run lands in
// the workspace's marking folder and in the tab's history.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { clickText, holdSecrets, launch, makeHome, savePicture, waitFor } from "../lib/harness.mjs";
import { aiStandIn } from "../lib/ai.mjs";
import { MARKING_SCRIPT, markingWorkspace } from "../lib/marking.mjs";

const KEY = "sk-ant-e2e-marking";

describe("the Mark tab", () => {
  let host;
  let release;
  let app;
  let root;

  const text = (selector) => app.session.execute("return document.querySelector(arguments[0])?.textContent ?? ''", selector);

  before(async () => {
    // Any saved provider key would take the route, so all four are held.
    release = await holdSecrets(["anthropic_api_key", "openai_api_key", "gemini_api_key", "xai_api_key"]);
    host = await aiStandIn({ keys: { anthropic: KEY } });
    const home = makeHome();
    root = join(home.home, "Documents", "Tuvora");
    mkdirSync(root, { recursive: true });
    app = await launch({ home, env: host.env });
    await waitFor(() => app.session.execute("return !!window.__TUVORA_TEST_AI__ && !document.querySelector('.launch-overlay')"), { what: "the page" });
    for (const provider of ["openai", "gemini", "xai"]) await app.invoke("secret_delete", { key: `${provider}_api_key` }).catch(() => {});
    await app.invoke("secret_set", { key: "anthropic_api_key", value: KEY });
  });

  after(async () => {
    await app?.invoke("secret_delete", { key: "anthropic_api_key" }).catch(() => {});
    await app?.stop();
    await host?.close();
    release?.();
  });

  it("marks the draft against the rubric, saves the run and lists it", async () => {
    const WS = markingWorkspace(root);
    host.ai.script("anthropic", ...MARKING_SCRIPT);
    // A fresh page reads the AI status with the key in place.
    await app.reload("location.hash = '#/units/BIO101/assessments/Essay?tab=mark'");
    await waitFor(async () => (await text('section[aria-label="Mark my work"]')).includes("to Anthropic's Claude API."), { what: "the Mark tab naming where the work goes" });
    assert.match(await text('section[aria-label="Mark my work"]'), /2 criteria · rubric from Canvas/);

    await clickText(app, 'section[aria-label="Mark my work"] button', "Mark my work");
    await waitFor(async () => (await text('[role="dialog"]')).includes("Check what is sent"), { what: "the check of what is sent" });
    const items = await app.session.execute("return [...document.querySelectorAll('[role=\"dialog\"] li')].map((li) => li.textContent)");
    assert.equal(items[0], "Your work · draft.md · 73 characters");
    assert.match(items[1], /^Rubric · 2 criteria · \d+ characters$/);
    assert.match(await text('[role="dialog"]'), /Mode: Quick/);
    assert.equal(host.ai.of("anthropic").length, 0);
    await clickText(app, '[role="dialog"] button', "Send");

    await waitFor(async () => (await text('section[aria-label="Estimate"]')).includes("Estimated 7 to 12 of 15"), { what: "the estimate", timeout: 60_000 });
    const estimate = await text('section[aria-label="Estimate"]');
    assert.match(estimate, /Check this yourself\. 1 of 2 samples chose /);
    assert.match(estimate, /2 of 2 samples chose P\./);
    assert.equal(host.ai.of("anthropic").length, 3);
    assert.equal(await app.session.execute("return localStorage.getItem('tuvora-marker-told')"), "1");
    assert.doesNotMatch(await text('section[aria-label="Mark my work"]'), /Marking sends this work/);

    await clickText(app, 'section[aria-label="Estimate"] button', "Save this run");
    const folder = join(root, WS, "marking");
    const run = () => (existsSync(folder) ? readdirSync(folder).find((n) => /^\d{4}-\d\d-\d\d-run1\.md$/.test(n)) : undefined);
    const saved = readFileSync(join(folder, await waitFor(run, { what: "the saved run" })), "utf8");
    assert.match(saved, /\| Estimated total \| 9.5 \/ 15 \|/);
    await waitFor(async () => (await text('section[aria-label="History"]')).includes("Estimated 9.5 of 15"), { what: "the run in the history" });
    assert.match(await text('section[aria-label="History"]'), / · first/);

    for (const theme of ["light", "dark"]) {
      await app.session.execute(`document.documentElement.setAttribute("data-theme", arguments[0]);`, theme);
      await waitFor(() => app.session.execute(`return getComputedStyle(document.documentElement).colorScheme === arguments[0]`, theme), { what: `the ${theme} look` });
      await savePicture(app, 'section[aria-label="Mark my work"]', `mark-tab-start-${theme}`);
      await savePicture(app, ".mark-tab", `mark-tab-${theme}`);
    }
    await app.session.execute(`document.documentElement.removeAttribute("data-theme");`);
  });
});
