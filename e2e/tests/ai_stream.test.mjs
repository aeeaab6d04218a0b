// The chat stream and the hosted allowance through the real program, against the shared stand-ins for
// Anthropic and the maker's hosted allowance (e2e/lib/ai.mjs). The page streams over a channel exactly
// as the interface's stream client does.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { holdSecret, launch, makeHome, waitFor } from "../lib/harness.mjs";
import { aiStandIn } from "../lib/ai.mjs";

const KEY = "sk-ant-e2e-stream";
const TOKEN = "u_e2e.stream-secret";
const MACHINE = "0d6f3a52-9c1e-4b7a-8f00-5e2d41c9a7b3";

const REPLY = [
  ["message_start", { type: "message_start", message: { id: "msg_e2e", role: "assistant", content: [] } }],
  ["content_block_start", { type: "content_block_start", index: 0, content_block: { type: "text", text: "" } }],
  ["content_block_delta", { type: "content_block_delta", index: 0, delta: { type: "text_delta", text: "Hello " } }],
  ["content_block_delta", { type: "content_block_delta", index: 0, delta: { type: "text_delta", text: "there" } }],
  ["content_block_stop", { type: "content_block_stop", index: 0 }],
  ["message_stop", { type: "message_stop" }],
];

// Runs one stream in the page: opens a channel, invokes claude_stream and collects the channel's
// messages until __end or __error (or, with `closeAfter`, closes the channel after that many), and,
// with `usageWanted`, waits for the first ai-trial-usage event too.
const STREAM_IN_PAGE = `
  const [call, closeAfter, usageWanted] = args;
  const ipc = window.__TUVORA_IPC__;
  const messages = [];
  const usage = [];
  const later = (ms) => new Promise((r) => setTimeout(r, ms));
  let heard;
  const gotUsage = new Promise((r) => (heard = r));
  const unlisten = ipc.listen("ai-trial-usage", (p) => { usage.push(p); heard(); });
  let done;
  const finished = new Promise((r) => (done = r));
  const id = ipc.channel((m) => {
    messages.push(m);
    if (m.event === "__end" || m.event === "__error") done();
    if (closeAfter && messages.length === closeAfter) { ipc.dropChannel(id); done(); }
  });
  const answer = await ipc.invoke("claude_stream", { ...call, onEvent: { __channel: id } });
  await Promise.race([finished, later(5000)]);
  if (usageWanted) await Promise.race([gotUsage, later(5000)]);
  unlisten();
  return { answer, messages, usage };
`;

describe("chat stream", () => {
  let host;
  let release;
  let app;
  let seen;
  let ai;

  before(async () => {
    release = await holdSecret("anthropic_api_key");
    host = await aiStandIn({ keys: { anthropic: KEY }, token: TOKEN });
    ai = host.ai;
    seen = host.seen;
    // A signed-in account, as a sign-in leaves it on disk.
    const home = makeHome();
    const data = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    mkdirSync(data, { recursive: true });
    writeFileSync(join(data, "account.json"), JSON.stringify({ token: TOKEN, name: "Ada", email: "ada@example.com" }), {
      mode: 0o600,
    });
    writeFileSync(join(data, "machine.json"), JSON.stringify({ machine: MACHINE }));
    app = await launch({
      home,
      env: {
        ...host.env,
      },
    });
  });

  after(async () => {
    // The session keyring is shared by every test of the run: leave no key behind.
    await app?.invoke("secret_delete", { key: "anthropic_api_key" }).catch(() => {});
    await app?.stop();
    await host?.close();
    release?.();
  });

  const request = { model: "claude-sonnet-5", max_tokens: 64, messages: [{ role: "user", content: "Hi" }] };
  const stream = (call, closeAfter = 0, usageWanted = false) => app.session.run(STREAM_IN_PAGE, call, closeAfter, usageWanted);

  it("says no key before one is stored", async () => {
    await app.invoke("secret_delete", { key: "anthropic_api_key" });
    const { answer, messages } = await stream({ body: request, betas: [] });
    assert.equal(answer, null);
    assert.deepEqual(messages, [
      { event: "__error", data: { status: 400, message: "Add your own AI key in Settings", code: "no_key" } },
    ]);
    await assert.rejects(app.invoke("claude_stream", { body: request, betas: [], via: "Trial", onEvent: { __channel: 1 } }), {
      message: "Unknown AI provider",
    });
  });

  it("streams a reply from Anthropic event by event and ends it", async () => {
    await app.invoke("secret_set", { key: "anthropic_api_key", value: KEY });
    // Written in small pieces that split events anywhere.
    ai.script("anthropic", { events: REPLY, chunk: 13 });
    const { answer, messages } = await stream({ body: request, betas: [] });
    assert.equal(answer, null);
    assert.deepEqual(messages.map((m) => m.event), [
      "message_start", "content_block_start", "content_block_delta", "content_block_delta", "content_block_stop",
      "message_stop", "__end",
    ]);
    const text = messages.filter((m) => m.event === "content_block_delta").map((m) => m.data.delta.text).join("");
    assert.equal(text, "Hello there");
    assert.equal("data" in messages.at(-1), false);

    const sent = seen.filter((r) => r.url === "/v1/messages").at(-1);
    assert.equal(sent.host, "api.anthropic.com");
    assert.equal(sent.method, "POST");
    assert.equal(sent.headers["x-api-key"], KEY);
    assert.equal(sent.headers["anthropic-version"], "2023-06-01");
    assert.equal(sent.headers.accept, "text/event-stream");
    assert.equal(sent.headers["user-agent"], "Tuvora");
    assert.deepEqual(JSON.parse(sent.body), { ...request, stream: true });
  });

  it("turns a refusal into one error with Anthropic's wording", async () => {
    await app.invoke("secret_set", { key: "anthropic_api_key", value: "sk-ant-wrong" });
    const { messages } = await stream({ body: request, betas: [] });
    assert.deepEqual(messages, [
      { event: "__error", data: { status: 401, message: "invalid x-api-key", code: "authentication_error" } },
    ]);
    await app.invoke("secret_set", { key: "anthropic_api_key", value: KEY });
  });

  it("stops the request when the page closes the channel", async () => {
    // One event, then nothing more until the client goes away.
    ai.script("anthropic", { events: REPLY, hang: 1 });
    const { messages } = await stream({ body: { ...request, metadata: { hang: true } }, betas: [] }, 1);
    assert.deepEqual(messages.map((m) => m.event), ["message_start"]);
    await waitFor(() => ai.of("anthropic").at(-1).closed, { timeout: 10000, what: "the request to be stopped" });
  });

  it("stops the request when the page reloads mid-stream", async () => {
    ai.script("anthropic", { events: REPLY, hang: 1 });
    await app.session.run(`
      const ipc = window.__TUVORA_IPC__;
      let first;
      const started = new Promise((r) => (first = r));
      const id = ipc.channel(() => first());
      ipc.invoke("claude_stream", { ...args[0], onEvent: { __channel: id } }).catch(() => {});
      await started;
    `, { body: { ...request, metadata: { hang: true } }, betas: [] });
    await app.session.execute("setTimeout(() => location.reload(), 0)");
    await waitFor(() => ai.of("anthropic").at(-1).closed, { timeout: 10000, what: "the request to be stopped" });
    await waitFor(() => app.session.execute("return document.documentElement.dataset.tuvoraReady === '1'"), {
      what: "the interface to mount again",
    });
  });

  it("reads the hosted allowance, asks for access, and streams through it with usage sent to every window", async () => {
    const route = await app.invoke("ai_route", { withTrial: true, fresh: true });
    // An Anthropic key is stored, so it stays the route; the allowance is read all the same.
    assert.equal(route.kind, "own_key");
    assert.equal(route.provider, "anthropic");
    assert.equal(route.trial.request, "approved");
    assert.equal(route.trial.remainingMicros, 2000000);
    const asked = seen.filter((r) => r.url === "/v1/ai/allowance").at(-1);
    assert.equal(asked.headers.authorization, `Bearer ${TOKEN}`);
    assert.equal(asked.headers["x-tuvora-machine"], MACHINE);

    await app.invoke("secret_delete", { key: "anthropic_api_key" });
    assert.equal((await app.invoke("ai_route", {})).kind, "trial");
    assert.equal(await app.invoke("ai_trial_request", { note: "  for revision  " }), "requested");
    assert.equal(seen.filter((r) => r.url === "/v1/ai/request").at(-1).body, JSON.stringify({ note: "for revision" }));

    ai.script("hosted", {
      events: [
        ["message_start", { type: "message_start", message: { id: "msg_hosted" } }],
        ["tuvora_usage", { costMicros: 1500, remainingMicros: 1998500 }],
        ["message_stop", { type: "message_stop" }],
      ],
    });
    const { answer, messages, usage } = await stream({ body: request, betas: [], via: "trial" }, 0, true);
    assert.equal(answer, null);
    assert.deepEqual(messages.map((m) => m.event), ["message_start", "message_stop", "__end"]);
    assert.deepEqual(usage, [{ costMicros: 1500, remainingMicros: 1998500 }]);
    const sent = seen.filter((r) => r.url === "/v1/ai/messages").at(-1);
    assert.equal(sent.headers.authorization, `Bearer ${TOKEN}`);
    assert.equal(sent.headers["x-tuvora-machine"], MACHINE);
    assert.equal(sent.headers["x-api-key"], undefined);
    assert.equal(JSON.parse(sent.body).stream, true);
  });
});
