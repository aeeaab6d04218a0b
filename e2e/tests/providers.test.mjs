// AI providers through the real program: a key stored in the session's keyring, a provider and a model
// chosen into ai.json, the status read back, and a key checked against the shared stand-in for xAI's
// models endpoint (e2e/lib/ai.mjs).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { holdSecret, launch } from "../lib/harness.mjs";
import { aiStandIn } from "../lib/ai.mjs";

const HOST = "api.x.ai";
const GOOD_KEY = "xai-e2e-good-key";

describe("AI providers", () => {
  let host;
  let release;
  let app;
  let seen;

  before(async () => {
    release = await holdSecret("xai_api_key");
    host = await aiStandIn({ keys: { xai: GOOD_KEY }, models: { xai: ["grok-4", "grok/bad", "grok-3-mini"] } });
    seen = host.seen;
    app = await launch({
      env: {
        ...host.env,
      },
    });
  });

  after(async () => {
    // The session keyring is shared by every test of the run: leave no key behind.
    await app?.invoke("ai_key_clear", { provider: "xai" }).catch(() => {});
    await app?.stop();
    await host?.close();
    release?.();
  });

  const xaiOf = (status) => status.providers.find((p) => p.id === "xai");
  const choiceFile = () => readFileSync(join(app.home.env.XDG_DATA_HOME, "com.marvosten.tuvora", "ai.json"), "utf8");

  it("stores a key, chooses a provider and a model, and reads the status back", async () => {
    // The key order is read inside the page: WebDriver does not keep it on the way back.
    const shape = await app.session.run(`
      const s = await window.__TUVORA_IPC__.invoke("ai_providers_status", {});
      return { keys: Object.keys(s), ids: s.providers.map((p) => p.id), item: Object.keys(s.providers[3]) };`);
    assert.deepEqual(shape, {
      keys: ["active", "selected", "providers"],
      ids: ["anthropic", "openai", "gemini", "xai"],
      item: ["id", "hasKey", "model"],
    });

    let status = await app.invoke("ai_key_set", { provider: "xai", key: `  ${GOOD_KEY}\n` });
    assert.equal(status.selected, "xai");
    assert.equal(status.active, "xai");
    assert.deepEqual(xaiOf(status), { id: "xai", hasKey: true, model: null });

    status = await app.invoke("ai_model_select", { provider: "xai", model: " grok-4 " });
    assert.deepEqual(xaiOf(status), { id: "xai", hasKey: true, model: "grok-4" });
    status = await app.invoke("ai_provider_select", { provider: "xai" });
    assert.equal(status.selected, "xai");

    status = await app.invoke("ai_providers_status");
    assert.equal(status.active, "xai");
    assert.deepEqual(xaiOf(status), { id: "xai", hasKey: true, model: "grok-4" });

    // The choice is on disk in its fixed form; the key is not.
    assert.equal(choiceFile(), '{\n  "selected": "xai",\n  "models": {\n    "xai": "grok-4"\n  }\n}');
  });

  it("refuses unknown providers and model ids that are not model ids", async () => {
    await assert.rejects(app.invoke("ai_provider_select", { provider: "XAI" }), { message: "Unknown AI provider" });
    await assert.rejects(app.invoke("ai_model_select", { provider: "xai", model: "grok/4" }), {
      message: "That is not a model id",
    });
    await assert.rejects(app.invoke("ai_key_set", { provider: "xai", key: " " }), {
      message: "Secret value must not be empty",
    });
    assert.equal(xaiOf(await app.invoke("ai_providers_status")).model, "grok-4");
  });

  it("checks the stored key against the provider's models list", async () => {
    assert.deepEqual(await app.invoke("ai_key_check", { provider: "xai" }), {
      ok: true,
      models: ["grok-4", "grok-3-mini"],
    });
    assert.equal(seen.length, 1);
    assert.equal(seen[0].host, HOST);
    assert.equal(seen[0].method, "GET");
    assert.equal(seen[0].url, "/v1/models");
    assert.equal(seen[0].headers.authorization, `Bearer ${GOOD_KEY}`);
    assert.equal(seen[0].headers["user-agent"], "Tuvora");
    const carrying = Object.entries(seen[0].headers).filter(([, v]) => String(v).includes(GOOD_KEY));
    assert.deepEqual(carrying.map(([k]) => k), ["authorization"]);

    await app.invoke("ai_key_set", { provider: "xai", key: "xai-e2e-wrong-key" });
    assert.deepEqual(await app.invoke("ai_key_check", { provider: "xai" }), {
      ok: false,
      detail: "rejected",
      models: [],
    });
    assert.doesNotMatch(choiceFile(), /xai-e2e/);
  });

  it("clears the key but keeps the choice", async () => {
    const status = await app.invoke("ai_key_clear", { provider: "xai" });
    assert.equal(status.selected, "xai");
    assert.deepEqual(xaiOf(status), { id: "xai", hasKey: false, model: "grok-4" });
    assert.deepEqual(await app.invoke("ai_key_check", { provider: "xai" }), {
      ok: false,
      detail: "no_key",
      models: [],
    });
    assert.equal(seen.length, 2);
  });
});
