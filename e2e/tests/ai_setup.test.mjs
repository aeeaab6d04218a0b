// The AI setup screens through the real program, against loopback stand-ins for the four providers'
// model lists and the maker's server: keys saved and checked in Settings, Connections (a refused key
// leaves the keyring at once), the active provider moved and a model chosen into ai.json; Claude's
// quick model, No-AI mode and one unit's AI changed with undo in Settings, AI; Tuvora access requested
// and shown once approved; the access card after the tutorial; and the setup's AI step. Pictures of
// the AI card and the AI page in both themes go to TUVORA_E2E_SHOTS when it is set.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { clickText, holdSecrets, launch, savePicture, showSample, waitFor } from "../lib/harness.mjs";
import { aiProviders } from "../lib/ai.mjs";
import { makerServer } from "../lib/maker.mjs";
import { standInFor } from "../lib/pki.mjs";

const TOKEN = "u_e2e.ai-setup-token";
const KEYS = { anthropic: "sk-ant-e2e-good", openai: "sk-e2e-good", gemini: "AIza-e2e-good", xai: "xai-e2e-good" };
const MODELS = {
  anthropic: ["claude-sonnet-5", "claude-opus-5", "claude-haiku-5"],
  openai: ["gpt-6.1-sol", "gpt-6-luna"],
  gemini: ["gemini-3.8-flash", "gemini-3.5-flash-lite"],
  xai: ["grok-4.7"],
};
const PRODUCTS = { anthropic: "Claude", openai: "OpenAI", gemini: "Gemini", xai: "Grok" };
const COMPANIES = { anthropic: "Anthropic", openai: "OpenAI", gemini: "Google", xai: "xAI" };
const VIDEO_PATH = "/media/tuvora-tutorial-v13.mp4";
const video = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "../fixtures/tutorial.mp4"));

describe("AI setup screens", () => {
  let host;
  let app;
  let ai;
  let data;
  let release;

  before(async () => {
    release = await holdSecrets(Object.keys(KEYS).map((p) => `${p}_api_key`));
    ai = aiProviders({ keys: KEYS, token: TOKEN, models: MODELS, allowance: { request: "none", budgetMicros: 2_000_000, remainingMicros: 2_000_000 } });
    const maker = makerServer({ accounts: [{ email: "ada@example.com", password: "correct horse", name: "Ada", token: TOKEN }], files: { [VIDEO_PATH]: video } });
    host = await standInFor({ ai, maker });
    app = await launch({ env: { ...host.env, TUVORA_TEST_TUTORIAL: `${video.length}:${createHash("sha256").update(video).digest("hex")}` } });
    data = join(app.home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    await showSample(app, "/settings/connections");
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
  });

  after(async () => {
    for (const p of Object.keys(KEYS)) await app?.invoke("ai_key_clear", { provider: p }).catch(() => {});
    await app?.invoke("account_sign_out").catch(() => {});
    await app?.stop();
    await host?.close();
    release?.();
  });

  const text = () => app.session.execute("return document.body.innerText");
  const seeText = async (t, what = t) => {
    try {
      await waitFor(async () => (await text()).includes(t), { what });
    } catch (e) {
      console.log("page text:", await text());
      throw e;
    }
  };
  const open = async (path) => {
    await app.session.execute("location.hash = arguments[0]", `#${path}`);
    await waitFor(() => app.session.execute("return location.hash.startsWith(arguments[0])", `#${path.split("?")[0]}`), { what: path });
  };
  // Types into the field whose label reads `label`, as React sees typing, once the field is there;
  // typed again should a render put back the field's old value.
  const fill = (label, value) =>
    waitFor(
      () =>
        app.session.execute(
          `const field = [...document.querySelectorAll("label.field")].find((l) => l.querySelector(".field-label")?.textContent === arguments[0])?.querySelector("input, textarea");
           if (!field) return false;
           if (field.value === arguments[1] && field.dataset.e2eFilled === "1") return true;
           Object.getOwnPropertyDescriptor(field.constructor.prototype, "value").set.call(field, arguments[1]);
           field.dispatchEvent(new Event("input", { bubbles: true }));
           field.dataset.e2eFilled = "1";
           return false;`,
          label,
          value,
        ),
      { what: `the field ${label}` },
    );
  // Presses the first button under `scope` whose text starts with `start`.
  const press = (scope, start) =>
    waitFor(
      () =>
        app.session.execute(
          `const b = [...document.querySelectorAll(arguments[0] + " button")].find((e) => e.textContent.trim().startsWith(arguments[1]) && !e.disabled);
           if (!b) return false;
           b.click();
           return true;`,
          scope,
          start,
        ),
      { what: `${scope} "${start}"` },
    );
  const hasSecret = (p) => app.invoke("secret_exists", { key: `${p}_api_key` });
  const aiJson = () => {
    const file = join(data, "ai.json");
    return existsSync(file) ? readFileSync(file, "utf8") : "";
  };
  const settingsJson = () => {
    const file = join(data, "settings.json");
    return existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : {};
  };
  const CARD = ".ai-connection-card";
  // Opens the AI card, whatever it calls its button.
  const openCard = () =>
    waitFor(
      () =>
        app.session.execute(
          `const b = [...document.querySelectorAll(arguments[0] + " .connection-row-actions button")].find((e) => ["Set up", "Manage"].includes(e.textContent.trim()));
           if (!b) return false;
           b.click();
           return true;`,
          CARD,
        ),
      { what: "the AI card's button" },
    );
  // The pictures of a screen in the light and the dark theme.
  const pictures = async (selector, name) => {
    await savePicture(app, selector, `${name}-light`);
    await app.session.execute("document.documentElement.dataset.theme = 'dark'");
    await savePicture(app, selector, `${name}-dark`);
    await app.session.execute("delete document.documentElement.dataset.theme");
  };

  it("saves and checks a key for each provider; a refused key leaves the keyring; Use Gemini; a model into ai.json", async () => {
    await open("/settings/connections");
    await openCard();

    await fill("Claude API key", "sk-ant-wrong");
    await press(CARD, "Save and check");
    await seeText("Anthropic didn't accept this key.");
    assert.equal(await hasSecret("anthropic"), false);

    for (const p of ["anthropic", "openai", "gemini", "xai"]) {
      await press(`${CARD} [role=group][aria-label="AI provider"]`, PRODUCTS[p]);
      await fill(`${PRODUCTS[p]} API key`, KEYS[p]);
      await press(CARD, "Save and check");
      const n = MODELS[p].length;
      await seeText(`Key works. ${COMPANIES[p]} lets it use ${n} ${n === 1 ? "model" : "models"}.`);
      assert.equal(await hasSecret(p), true);
    }
    await seeText("Wemi answers with Grok.");

    await press(`${CARD} [role=group][aria-label="AI provider"]`, "Gemini");
    await press(CARD, "Use Gemini");
    await seeText("Wemi answers with Gemini.");
    assert.equal((await app.invoke("ai_providers_status")).active, "gemini");
    await press(`${CARD} [role=group][aria-label="Gemini model"]`, "Gemini 3.8 Flash");
    await waitFor(() => aiJson().includes("gemini-3.8-flash"), { what: "the model in ai.json" });
    await pictures(CARD, "ai-connection-card");
  });

  it("in Settings, AI: Claude's quick model, No-AI mode and one unit's AI, each with undo", async () => {
    await app.invoke("ai_provider_select", { provider: "anthropic" });
    await open("/settings/ai");
    await press('[role=group][aria-label="Quick answers"]', "Sonnet 5.5");
    await waitFor(() => settingsJson().quickModel === "claude-sonnet-5-5", { what: "quickModel in settings.json" });
    await seeText("Quick answers use Sonnet 5.5");
    await press(".settings-toast", "Undo");
    await waitFor(() => !("quickModel" in settingsJson()), { what: "quickModel removed again" });
    await pictures(".settings-section", "ai-settings-page");

    const policy = () => app.session.execute("return JSON.parse(localStorage.getItem('tuvora-ai-policy') || '{}')");
    await press('[role=group][aria-label="No-AI mode"]', "On");
    await waitFor(async () => (await policy()).noAi === true, { what: "No-AI mode on" });
    const frameUndo = ".frame-toast:not(.settings-toast)";
    await press(frameUndo, "Undo");
    await waitFor(async () => (await policy()).noAi !== true, { what: "No-AI mode off again" });

    await press('[role=group][aria-label="AI for Programming Fundamentals"]', "Off");
    await waitFor(async () => ((await policy()).unitsOff ?? []).includes("COMP1511"), { what: "AI off for COMP1511" });
    await press(frameUndo, "Undo");
    await waitFor(async () => !((await policy()).unitsOff ?? []).includes("COMP1511"), { what: "AI on again for COMP1511" });
  });

  it("requests Tuvora access, shows it pending, then the amounts once approved; the tutorial offers it after the video", async () => {
    for (const p of Object.keys(KEYS)) await app.invoke("ai_key_clear", { provider: p });
    await app.session.run(`await window.__TUVORA_IPC__.invoke("account_sign_in", { email: "ada@example.com", password: "correct horse" });`);

    await open("/settings/help");
    await clickText(app, "button", "Watch the tutorial");
    await app.session.run(`
      const v = await new Promise((resolve) => { const t = setInterval(() => { const v = document.querySelector('[role=dialog] video'); if (v && v.readyState >= 1) { clearInterval(t); resolve(v); } }, 50); });
      v.muted = true;
      await v.play();
      await new Promise((resolve) => v.addEventListener("ended", resolve, { once: true }));`);
    await seeText("Wemi answers once Keddo turns your access on");
    assert.equal(await app.session.execute("return !![...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === 'Request Tuvora access')"), true);
    assert.equal(await app.session.execute("return [...document.querySelectorAll('[role=dialog] a')].some((a) => a.textContent === 'Add my own key')"), false);
    await clickText(app, "[role=dialog] button[aria-label=Close]", "");

    await open("/settings/connections");
    await openCard();
    await fill("A note with your request (optional)", "For my thesis");
    ai.allowance.request = "requested";
    await press(`${CARD} .ai-access`, "Request access");
    await seeText("Requested. You'll get an email when it's on.");
    ai.allowance.request = "approved";
    await press(`${CARD} .ai-access`, "Check again");
    await seeText("On. US$2.00 of US$2.00 left.");
  });

  it("the setup's AI step: own key, request and skip", async () => {
    await open("/wizard?step=ai");
    await seeText("Request access from Tuvora", "the AI step");
    await press('[role=radiogroup][aria-label="How Wemi thinks"]', "Use my own key");
    await waitFor(() => app.session.execute("return [...document.querySelectorAll('.field-label')].some((l) => l.textContent === 'Claude API key')"), { what: "the key form" });
    await press('[role=radiogroup][aria-label="How Wemi thinks"]', "Request access from Tuvora");
    await seeText("On. US$2.00 of US$2.00 left.");
    await seeText("On Tuvora access your questions pass through Tuvora's server to Anthropic.");
    await press('[role=radiogroup][aria-label="How Wemi thinks"]', "Skip AI for now");
    await seeText("No AI for now.");
    assert.equal(await app.session.execute("return JSON.parse(localStorage.getItem('tuvora-ai-policy') || '{}').noAi"), true);
    await press('[role=radiogroup][aria-label="How Wemi thinks"]', "Use my own key");
    await waitFor(() => app.session.execute("return JSON.parse(localStorage.getItem('tuvora-ai-policy') || '{}').noAi !== true"), { what: "No-AI mode off" });
  });
});
