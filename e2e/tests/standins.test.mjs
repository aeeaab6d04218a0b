// The shared stand-ins against the real program: each AI provider's stream (e2e/lib/ai.mjs) reaches
// the page's channel event by event as generated, refusals, an oversized request and a cut connection
// end as the program reports them, every request is recorded; and the maker's account server
// (e2e/lib/maker.mjs) carries an account from sign-up to a reset password.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { holdSecrets, launch } from "../lib/harness.mjs";
import { aiProviders, replyEvents } from "../lib/ai.mjs";
import { makerServer } from "../lib/maker.mjs";
import { standInFor } from "../lib/pki.mjs";

const KEYS = { anthropic: "sk-ant-e2e-standin", openai: "sk-e2e-standin", gemini: "AIza-e2e-standin", xai: "xai-e2e-standin" };
const TOOL = { name: "search_notes", description: "Searches the notes", input_schema: { type: "object" } };

// The body the interface sends each provider, with one tool.
const BODIES = {
  anthropic: { model: "claude-sonnet-5", max_tokens: 64, messages: [{ role: "user", content: "Hi" }], tools: [TOOL] },
  openai: { model: "gpt-5-mini", input: [{ role: "user", content: [{ type: "input_text", text: "Hi" }] }], max_output_tokens: 64, store: false,
    tools: [{ type: "function", name: TOOL.name, description: TOOL.description, parameters: TOOL.input_schema, strict: false }] },
  gemini: { model: "gemini-3-flash", contents: [{ role: "user", parts: [{ text: "Hi" }] }],
    tools: [{ functionDeclarations: [{ name: TOOL.name, description: TOOL.description, parametersJsonSchema: TOOL.input_schema }] }] },
  xai: { model: "grok-4", input: [{ role: "user", content: [{ type: "input_text", text: "Hi" }] }], max_output_tokens: 64, store: false,
    tools: [{ type: "function", name: TOOL.name, description: TOOL.description, parameters: TOOL.input_schema, strict: false }] },
};

// Runs one stream in the page and collects the channel's messages until "__end" or "__error".
const STREAM_IN_PAGE = `
  const [call] = args;
  const ipc = window.__TUVORA_IPC__;
  const messages = [];
  let done;
  const finished = new Promise((r) => (done = r));
  const id = ipc.channel((m) => {
    messages.push(m);
    if (m.event === "__end" || m.event === "__error") done();
  });
  await ipc.invoke("claude_stream", { ...call, onEvent: { __channel: id } });
  await Promise.race([finished, new Promise((r) => setTimeout(r, 5000))]);
  return messages;
`;

describe("shared stand-ins", () => {
  let host;
  let ai;
  let maker;
  let app;
  let release;

  before(async () => {
    release = await holdSecrets(["anthropic_api_key", "openai_api_key", "gemini_api_key", "xai_api_key"]);
    host = await standInFor({
      ai: aiProviders({ keys: KEYS, models: { gemini: ["gemini-3-flash"], openai: ["gpt-5-mini"] } }),
      maker: makerServer({ accounts: [] }),
    });
    ({ ai, maker } = host);
    app = await launch({ env: host.env });
    for (const [provider, key] of Object.entries(KEYS)) await app.invoke("ai_key_set", { provider, key });
  });

  after(async () => {
    for (const provider of Object.keys(KEYS)) await app?.invoke("ai_key_clear", { provider }).catch(() => {});
    await app?.stop();
    await host?.close();
    release?.();
  });

  const stream = (provider, body = BODIES[provider]) =>
    app.session.run(STREAM_IN_PAGE, { body, betas: [], ...(provider === "anthropic" ? {} : { via: provider }) });
  // What the channel carries for a stand-in's events: a data-only event is named "message".
  const expected = (provider, reply, model) => [
    ...replyEvents(provider, reply, model).map(([event, data]) => ({ event: event ?? "message", data })),
    { event: "__end" },
  ];

  for (const provider of Object.keys(KEYS)) {
    it(`${provider}: a reply with text and a tool call reaches the channel as streamed, and the request is recorded`, async () => {
      const reply = { text: ["Let me ", "look."], toolCalls: [{ name: "search_notes", input: { query: "mitosis" } }], chunk: 7 };
      ai.script(provider, reply);
      const messages = await stream(provider);
      assert.deepEqual(messages, expected(provider, reply, BODIES[provider].model));
      const sent = ai.of(provider).at(-1);
      assert.equal(sent.model, BODIES[provider].model);
      assert.deepEqual(sent.tools, ["search_notes"]);
      assert.equal(sent.headers["user-agent"], "Tuvora");
      assert.equal(sent.headers.accept, "text/event-stream");
    });

    it(`${provider}: a refusal, an oversized request and a cut connection end in one error`, async () => {
      ai.script(provider, { status: 429, message: "Slow down" }, { status: 413 }, { hangUp: 2 });
      const refused = await stream(provider);
      assert.equal(refused.length, 1);
      assert.equal(refused[0].event, "__error");
      assert.equal(refused[0].data.status, 429);
      const oversized = await stream(provider);
      assert.deepEqual(oversized.map((m) => [m.event, m.data.status]), [["__error", 413]]);
      const cut = await stream(provider);
      const before = replyEvents(provider, {}).slice(0, 2).map(([event]) => event ?? "message");
      assert.deepEqual(cut.map((m) => m.event), [...before, "__error"]);
      assert.deepEqual(cut.at(-1).data, { status: 0, message: "Couldn't reach the AI service" });
    });
  }

  it("refuses a wrong key in the provider's own words and lists models for the right one", async () => {
    await app.invoke("ai_key_set", { provider: "openai", key: "sk-wrong" });
    const messages = await stream("openai");
    assert.deepEqual(messages, [{ event: "__error", data: { status: 401, message: "Incorrect API key provided: sk-e2e***", code: "invalid_api_key" } }]);
    assert.deepEqual(await app.invoke("ai_key_check", { provider: "openai" }), { ok: false, detail: "rejected", models: [] });
    await app.invoke("ai_key_set", { provider: "openai", key: KEYS.openai });
    assert.deepEqual(await app.invoke("ai_key_check", { provider: "openai" }), { ok: true, models: ["gpt-5-mini"] });
    assert.deepEqual(await app.invoke("ai_key_check", { provider: "gemini" }), { ok: true, models: ["gemini-3-flash"] });
  });

  it("signs up, confirms the address, sets the university, changes and resets the password", async () => {
    const email = "grace@example.com";
    await assert.rejects(
      app.invoke("account_sign_up", { name: "Grace Hopper", email, password: "first pass", university: "unsw" }),
      { message: "account:verify_email" },
    );
    await assert.rejects(app.invoke("account_verify_email", { email, code: "000000" }), { message: "account:wrong_code" });
    let status = await app.invoke("account_verify_email", { email, code: "123456" });
    assert.equal(status.name, "Grace Hopper");
    assert.equal(status.university, "unsw");

    status = await app.invoke("account_set_university", { university: "other", universityOther: "Harvard" });
    assert.deepEqual([status.university, status.university_other], ["other", "Harvard"]);
    assert.equal(maker.accounts.find((a) => a.email === email).universityOther, "Harvard");

    await app.invoke("account_change_password", { password: "first pass", newPassword: "second pass" });
    await app.invoke("account_sign_out");
    await assert.rejects(app.invoke("account_sign_in", { email, password: "first pass" }), { message: "account:bad_credentials" });

    await app.invoke("account_forgot_password", { email });
    status = await app.invoke("account_reset_with_code", { email, code: "123456", newPassword: "third pass" });
    assert.equal(status.email, email);
    await app.invoke("account_sign_out");
    status = await app.invoke("account_sign_in", { email: "GRACE@example.com", password: "third pass" });
    assert.equal(status.name, "Grace Hopper");

    maker.answer("/v1/help", 429, { error: "rate_limited" });
    const req = { message: "The planner lost my week", context: { where: "settings:help" }, includeDetails: false };
    assert.deepEqual(await app.invoke("help_send", { req }), { ok: false, code: "rate_limited" });
    assert.deepEqual(await app.invoke("help_send", { req }), { ok: true, code: null });
    await app.invoke("account_sign_out");
  });
});
