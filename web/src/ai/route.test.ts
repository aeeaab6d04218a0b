import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, restoreBridge, type FakeBridge } from "../shell";
import {
  accessMessages,
  checkTrialBody,
  noRoute,
  normaliseAllowance,
  readAiRoute,
  requestState,
  requestTrialAccess,
  routeProvider,
  trialDefaults,
  trialPolicy,
} from "./route";

const policy = trialPolicy(null);
const base = { model: "claude-sonnet-5", max_tokens: 100, messages: [] as unknown[], stream: true };
const image = (data = "AAAA") => ({ type: "image", source: { type: "base64", media_type: "image/png", data } });

describe("route reads", () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge();
  });
  afterEach(() => restoreBridge());

  it.each([
    [{}, undefined],
    [{ fresh: true }, { withTrial: false, fresh: true }],
    [{ withTrial: true }, { withTrial: true, fresh: false }],
  ])("options %j send %j", async (options, args) => {
    fake.on("ai_route", () => ({ kind: "own_key", trial: null, provider: "gemini" }));
    expect(await readAiRoute(options)).toEqual({ kind: "own_key", trial: null, provider: "gemini" });
    expect(fake.calls.at(-1)?.args).toEqual(args);
  });

  it.each([
    ["a text", "trial"],
    ["an unknown kind", { kind: "maybe" }],
    ["a failure", new Error("boom")],
  ])("%s reads as no route", async (_, answer) => {
    fake.on("ai_route", () => {
      if (answer instanceof Error) throw answer;
      return answer;
    });
    expect(await readAiRoute()).toBe(noRoute);
  });

  it("drops a trial that is not an object and a provider that is not one", async () => {
    fake.on("ai_route", () => ({ kind: "trial", trial: "lots", provider: "mistral" }));
    expect(await readAiRoute()).toEqual({ kind: "trial", trial: null });
  });

  it.each([
    ["a" + "x".repeat(699), "a" + "x".repeat(499)],
    ["   ", null],
    [undefined, null],
  ])("sends a request note trimmed and cut", async (note, sent) => {
    fake.on("ai_trial_request", () => ({ request: "requested" }));
    expect(await requestTrialAccess(note)).toEqual({ ok: true, request: "requested" });
    expect(fake.calls.at(-1)?.args).toEqual({ note: sent });
  });

  it("a refused request answers its code", async () => {
    fake.on("ai_trial_request", () => {
      throw new Error("rate_limited");
    });
    expect(await requestTrialAccess("hi")).toEqual({ ok: false, code: "rate_limited" });
  });
});

describe("allowance", () => {
  it("normalises and derives the policy and request state", () => {
    const a = normaliseAllowance({ enabled: "yes", model: "", maxTokens: 0, remainingMicros: -4, blocked: "pending", request: "none", requestAgainAt: "soon" });
    expect(a).toMatchObject({ enabled: false, remainingMicros: 0, blocked: "pending", request: "none", requestAgainAt: null });
    expect(trialPolicy(a)).toEqual(trialDefaults);
    expect(trialPolicy(a).model).toBe("claude-sonnet-5");
    expect(trialPolicy(a).maxTokens).toBe(8192);
    expect(requestState(a)).toBe("requested");
    expect(normaliseAllowance({ blocked: "trial_spent" })?.blocked).toBeNull();
    expect(normaliseAllowance(3)).toBeNull();
  });

  it.each([
    [{ kind: "trial", trial: null }, undefined, "anthropic"],
    [{ kind: "own_key", trial: null, provider: "xai" }, undefined, "xai"],
    [{ kind: "own_key", trial: null }, undefined, "anthropic"],
    [{ kind: "own_key", trial: null, provider: "xai" }, null, null],
    [{ kind: "none", trial: null }, "openai", "openai"],
  ] as const)("route %j with %s uses %s", (route, provider, out) => expect(routeProvider(route, provider)).toBe(out));

  it("words a Mac that had access already, never as a blank", () => {
    expect(accessMessages.used_on_this_mac).toMatch(/already had Tuvora access on another account\.$/);
  });
});

describe("hosted body check", () => {
  it.each([
    ["temperature passes", { ...base, temperature: 0.2 }, []],
    ["a tool without a type passes", { ...base, tools: [{ name: "x", input_schema: {} }] }, []],
    ["a server tool", { ...base, tools: [{ type: "web_search_20250305", name: "w" }] }, ["server tool web_search_20250305 is not allowed"]],
    ["other top-level keys", { ...base, metadata: {} }, ["metadata is not allowed"]],
    ["stream false", { ...base, stream: false }, ["stream must be true"]],
    ["wrong model", { ...base, model: "claude-opus-5" }, ["model must be claude-sonnet-5"]],
    ["three images", { ...base, messages: [{ role: "user", content: [image(), image(), image()] }] }, ["3 images, the trial allows 2"]],
    [
      "a PDF in base64",
      { ...base, messages: [{ role: "user", content: [{ type: "document", source: { type: "base64", media_type: "application/pdf", data: "x" } }] }] },
      ["a PDF attachment is not allowed during the trial"],
    ],
    [
      "a cache_control with another ttl",
      { ...base, system: [{ type: "text", text: "s", cache_control: { type: "ephemeral", ttl: "1h" } }, { type: "text", text: "t", cache_control: { type: "ephemeral", ttl: "5m" } }] },
      ["cache_control must be ephemeral with no ttl or ttl 5m"],
    ],
    ["output_config keys", { ...base, output_config: { effort: "low", format: {} } }, ["output_config.format is not allowed"]],
  ])("%s", (_, body, details) => {
    expect(checkTrialBody(body, [], policy).map((p) => p.detail)).toEqual(details);
  });

  it("betas and size", () => {
    const big = { ...base, messages: [{ role: "user", content: "x".repeat(500) }] };
    const problems = checkTrialBody(big, ["files-api"], { ...policy, maxBodyBytes: 100 });
    expect(problems[0]).toEqual({ code: "trial_body", detail: "anthropic-beta is not allowed: files-api" });
    expect(problems.at(-1)).toEqual({ code: "trial_too_large", detail: `${JSON.stringify(big).length} bytes, the trial allows 100` });
  });
});
