import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, restoreBridge, type FakeBridge } from "../shell";
import {
  checkProviderKey,
  keyCheckFor,
  loadProvidersStatus,
  normalizeProvidersStatus,
  providersStatus,
  resetProvidersState,
  runKeyCheck,
} from "./providers";
import { keyCheckFix, modelFor, modelLabel, providerOfModel, refusalWording } from "./registry";

describe("provider status", () => {
  it.each([
    ["not an object", "nope", null, 0],
    ["active without a key", { active: "openai", selected: "openai", providers: [{ id: "openai", hasKey: false }] }, null, 0],
    [
      "two providers listed",
      { active: "gemini", selected: "gemini", providers: [{ id: "gemini", hasKey: true, model: "gemini-3.8-flash" }, { id: "xai", hasKey: "yes", model: "" }] },
      "gemini",
      1,
    ],
  ])("%s", (_, answer, active, withKey) => {
    const s = normalizeProvidersStatus(answer);
    expect(s.providers.map((p) => p.id)).toEqual(["anthropic", "openai", "gemini", "xai"]);
    expect(s.active).toBe(active);
    expect(s.providers.filter((p) => p.hasKey)).toHaveLength(withKey);
    expect(s.providers.find((p) => p.id === "xai")?.model).toBeNull();
  });
});

describe("models", () => {
  it.each([
    ["grok", "xai"],
    ["  Claude ", "anthropic"],
    ["claudex", null],
    ["gemma-2", null],
    ["GEMINI-3.8-flash", "gemini"],
    ["o3-mini", "openai"],
    ["chatgpt-4o", "openai"],
    ["orca", null],
  ])("%s belongs to %s", (id, provider) => expect(providerOfModel(id)).toBe(provider));

  it("picks defaults and labels", () => {
    expect(modelFor("gemini", "deep", null)).toBe("gemini-3.8-flash");
    expect(modelFor("openai", "quick", "gpt-6-luna")).toBe("gpt-6-luna");
    expect(modelLabel("gemini-3.1-pro-preview")).toBe("Gemini 3.1 Pro (preview)");
    expect(modelLabel("mystery-1")).toBe("mystery-1");
  });
});

describe("wording", () => {
  it.each([
    ["openai", 429, "billing", "Your OpenAI account is out of credit. Add credit on the OpenAI site, then try again."],
    ["xai", 401, "no_key", "Add your Grok key in Settings."],
    ["gemini", 429, null, "Google's limit for this key is used up for now. Wait a minute and try again, or turn on billing for it in Google AI Studio."],
    ["xai", 429, null, "xAI is limiting requests on this key. Wait a minute and try again, or raise the limit on the xAI site."],
    ["gemini", 403, null, "This Google key can't use that model. Choose another in Settings."],
    ["openai", 0, null, "Couldn't reach OpenAI. Check your connection and try again."],
    ["anthropic", 529, null, "Anthropic had a problem answering. Try again in a moment."],
    ["openai", 418, null, ""],
  ] as const)("refusal %s %i %s", (provider, status, code, text) => expect(refusalWording(provider, status, code)).toBe(text));

  it.each([
    ["status:500", "Google answered with an error (500).", "Check again in a moment. The key may be fine."],
    ["status:429", "Google is busy or limiting this key.", "Wait a minute, then check again."],
    ["no_key", "No key is saved yet.", "Paste your Gemini key here to connect it."],
    ["weird", "That check didn't work.", expect.stringContaining("quit and reopen Tuvora")],
  ])("key-check fix %s", (detail, title, body) => expect(keyCheckFix("gemini", detail)).toEqual({ title, body }));
});

describe("key checks", () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge();
    window.__TUVORA_IPC__ = {} as never;
    resetProvidersState();
  });
  afterEach(() => {
    restoreBridge();
    delete window.__TUVORA_IPC__;
  });

  it("a failed check still answers, worded by the last row", async () => {
    fake.on("ai_key_check", () => {
      throw new Error("keychain locked");
    });
    expect(await checkProviderKey("openai")).toEqual({ ok: false, detail: "keychain locked", models: [] });
    const r = await runKeyCheck("openai");
    expect(r.fix).toMatchObject({ title: "That check didn't work.", next: "retry" });
    expect(keyCheckFor("openai")).toBe(r);
  });

  it("a rejected key is cached for its provider and the active one answers without a name", async () => {
    fake.on("ai_key_check", () => ({ ok: false, detail: "rejected" }));
    fake.on("ai_providers_status", () => ({ active: "xai", selected: "xai", providers: [{ id: "xai", hasKey: true }] }));
    await loadProvidersStatus();
    expect(providersStatus().active).toBe("xai");
    const r = await runKeyCheck("xai");
    expect(r).toMatchObject({ ok: false, rejected: true, fix: { title: "xAI didn't accept this key.", next: "replace" } });
    expect(keyCheckFor()).toBe(r);
  });

  it("a command failure leaves the store as it was", async () => {
    fake.on("ai_key_set", () => {
      throw new Error("That is not a model id");
    });
    const { saveProviderKey } = await import("./providers");
    await expect(saveProviderKey("openai", "k")).rejects.toThrow("That is not a model id");
    expect(providersStatus().active).toBeNull();
  });
});
