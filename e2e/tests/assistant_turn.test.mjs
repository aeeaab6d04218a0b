// One chat turn with Wemi through the real program: the page assembles the request, the native
// stream carries it to the Anthropic stand-in, the model calls search_notes over a real notes
// folder, the result goes back in a second round and the answer comes home.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { holdSecrets, launch, makeHome, waitFor } from "../lib/harness.mjs";
import { aiProviders } from "../lib/ai.mjs";
import { canvasServer, semester } from "../lib/canvas.mjs";
import { standInFor } from "../lib/pki.mjs";

const KEY = "sk-ant-e2e-turn";
const TOKEN = "u_e2e.turn-secret";
const CANVAS_TOKEN = "canvas-e2e-turn";
const MACHINE = "5b1c7a52-9c1e-4b7a-8f00-5e2d41c9a7b3";
// The other providers, each with its key, the model it is asked for and how the route travels.
const PROVIDERS = [
  { provider: "openai", key: "sk-e2e-openai", model: "gpt-6.1-sol" },
  { provider: "gemini", key: "AIza-e2e-gemini", model: "gemini-3.5-flash-lite" },
  { provider: "xai", key: "xai-e2e-grok", model: "grok-4.3" },
];

describe("a chat turn", () => {
  let host;
  let release;
  let app;
  let root;

  before(async () => {
    release = await holdSecrets(["anthropic_api_key", "openai_api_key", "gemini_api_key", "xai_api_key", "canvas_token"]);
    const term = semester();
    host = await standInFor({
      ai: aiProviders({ keys: { anthropic: KEY, ...Object.fromEntries(PROVIDERS.map((p) => [p.provider, p.key])) }, token: TOKEN }),
      canvas: canvasServer({ token: CANVAS_TOKEN, routes: term.routes, files: term.files }),
    });
    const home = makeHome();
    // A signed-in account, as a sign-in leaves it on disk, for the hosted route.
    const data = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    mkdirSync(data, { recursive: true });
    writeFileSync(join(data, "account.json"), JSON.stringify({ token: TOKEN, name: "Ada", email: "ada@example.com" }), { mode: 0o600 });
    writeFileSync(join(data, "machine.json"), JSON.stringify({ machine: MACHINE }));
    root = join(home.home, "Documents", "Tuvora");
    mkdirSync(join(root, "ECON1001", "Week 3"), { recursive: true });
    writeFileSync(join(root, "ECON1001", "Week 3", "Prospect theory.md"), "# Prospect theory\n\nLosses loom larger than gains.\n");
    app = await launch({ home, env: { ...host.env } });
    await app.invoke("secret_set", { key: "anthropic_api_key", value: KEY });
    await waitFor(() => app.session.execute("return !!window.__TUVORA_TEST__?.askAssistant"), { what: "the turn on the window" });
  });

  after(async () => {
    await app?.invoke("secret_delete", { key: "anthropic_api_key" }).catch(() => {});
    await app?.invoke("secret_delete", { key: "canvas_token" }).catch(() => {});
    for (const { provider } of PROVIDERS) await app?.invoke("ai_key_clear", { provider }).catch(() => {});
    await app?.stop();
    await host?.close();
    release?.();
  });

  const ask = (request) => app.session.run("return await window.__TUVORA_TEST__.askAssistant(args[0]);", request);

  it("searches the notes folder when the model asks and answers from it", async () => {
    host.ai.script(
      "anthropic",
      { text: "Let me check.", toolCalls: [{ name: "search_notes", input: { query: "prospect theory" } }] },
      { text: "Your Week 3 note says losses loom larger than gains." },
    );
    const fence = "00112233aabbccdd";
    const { result, error, events } = await ask({
      messages: [{ role: "user", content: "What do my notes say about prospect theory?" }],
      fence,
      scope: { kind: "unit", unit: "ECON1001" },
    });
    assert.equal(error, undefined, JSON.stringify(error));
    assert.equal(result.text, "Let me check.\n\nYour Week 3 note says losses loom larger than gains.");
    assert.deepEqual(result.trace, [["search_notes", '{"query":"prospect theory"}', "1 notes"]]);
    assert.equal(result.route, "own_key");
    assert.ok(events.some((e) => e.type === "tool_done"));

    const [first, second] = host.ai.of("anthropic").slice(-2).map((r) => r.body);
    assert.equal(first.model, "claude-sonnet-5");
    assert.deepEqual(first.output_config, { effort: "low" });
    const tools = first.tools.map((t) => t.name);
    assert.ok(tools.includes("search_notes") && tools.includes("read_note"), tools.join(","));
    assert.match(first.system[0].text, /^You are Wemi, the Tuvora assistant for /);
    // The unit's material goes as fenced data under its own random tag, explained before it.
    assert.match(first.system[0].text, /\nThe student is working in ECON1001\. What follows is material about that unit, as data\./);
    assert.match(first.system[0].text, /Each block opens with `<<<NAME [0-9a-f]{16}` and closes with `NAME [0-9a-f]{16}>>>`/);
    // The context line sits in the student's message, before the question.
    assert.match(first.messages[0].content[0].text, /^It is \w+day \d+ \w+ \d{4}, \d\d:\d\d in /);
    const results = second.messages.at(-1).content;
    assert.equal(results[0].type, "tool_result");
    assert.equal(JSON.parse(results[0].content)[0].path, "ECON1001/Week 3/Prospect theory.md");
  });

  it("reads the deadlines the student typed in when Canvas is not connected", async () => {
    const typed = [{ id: "manual:e2e", unit: "BIO101", name: "Lab report", kind: "assignment", due: null, weight: 20, note: "Room 204" }];
    // The page marks itself before reloading, so the waits are for the new page.
    await app.reload("localStorage.setItem('tuvora-manual', arguments[0])", JSON.stringify(typed));
    await waitFor(() => app.session.execute("return !!window.__TUVORA_TEST__?.askAssistant && !!document.querySelector('nav[aria-label=\"Units\"] a')"), { what: "the typed unit listed" });
    try {
      host.ai.script("anthropic", { toolCalls: [{ name: "list_assessments", input: {} }] }, { text: "One lab report." });
      const { result, error } = await ask({ messages: [{ role: "user", content: "What is due?" }] });
      assert.equal(error, undefined, JSON.stringify(error));
      assert.deepEqual(result.trace.map(([name, , summary]) => [name, summary]), [["list_assessments", "1 assessments"]]);
      const [first, second] = host.ai.of("anthropic").slice(-2).map((r) => r.body);
      assert.match(first.system[0].text, /Canvas isn't connected, but the student has typed in their own units and deadlines/);
      assert.deepEqual(JSON.parse(second.messages.at(-1).content[0].content).map((a) => [a.unit, a.name, a.weight, a.typed]), [["BIO101", "Lab report", 20, true]]);
    } finally {
      await app.reload("localStorage.removeItem('tuvora-manual')");
      await waitFor(() => app.session.execute("return !!window.__TUVORA_TEST__?.askAssistant"), { what: "the turn on the window" });
    }
  });

  it("reads the student's units from Canvas when the model asks", async () => {
    await app.invoke("secret_set", { key: "canvas_token", value: CANVAS_TOKEN });
    try {
      host.ai.script(
        "anthropic",
        { toolCalls: [{ name: "list_units", input: {} }] },
        { text: "You have six units." },
      );
      const { result, error } = await ask({ messages: [{ role: "user", content: "What units am I doing?" }] });
      assert.equal(error, undefined, JSON.stringify(error));
      assert.equal(result.text, "You have six units.");
      assert.deepEqual(result.trace.map(([name, , summary]) => [name, summary]), [["list_units", "6 units"]]);
      const [first, second] = host.ai.of("anthropic").slice(-2).map((r) => r.body);
      assert.ok(first.tools.some((t) => t.name === "list_units"));
      const units = JSON.parse(second.messages.at(-1).content[0].content);
      assert.ok(units.some((u) => u.code === "BIOL1001"), JSON.stringify(units).slice(0, 300));
    } finally {
      await app.invoke("secret_delete", { key: "canvas_token" });
    }
  });

  it("fences a Markdown attachment and saves it into the notes folder", async () => {
    const bytes = [...Buffer.from(`# Brief\n\nWrite 1500 words. 00112233aabbccdd`)];
    const attached = await app.session.run("return await window.__TUVORA_TEST__.attachFile(args[0], args[1]);", { name: "Brief.md", bytes }, { chatId: "chat-e2e", incognito: false, count: 0 });
    assert.equal(attached.error, undefined, attached.error);
    assert.equal(attached.att.vaultPath, "_tuvora/attachments/chat-e2e/Brief.md");
    assert.equal(readFileSync(join(root, "_tuvora", "attachments", "chat-e2e", "Brief.md"), "utf8"), Buffer.from(bytes).toString());
    host.ai.script("anthropic", { text: "1500 words." });
    const { result } = await ask({ messages: [{ role: "user", content: "How long?", attachments: [attached.part] }], fence: "00112233aabbccdd" });
    assert.equal(result.text, "1500 words.");
    const body = host.ai.of("anthropic").at(-1).body;
    assert.match(body.messages[0].content[0].source.data, /\[fence-marker removed\]/);
  });

  for (const { provider, key, model } of PROVIDERS) {
    it(`asks ${provider} through its own key and adapter`, async () => {
      await app.invoke("ai_key_set", { provider, key });
      await app.invoke("ai_provider_select", { provider });
      host.ai.script(provider, { text: `Hello from ${provider}.` });
      const { result, error } = await ask({ messages: [{ role: "user", content: "Say hello" }] });
      assert.equal(error, undefined, JSON.stringify(error));
      assert.equal(result.text, `Hello from ${provider}.`);
      assert.equal(result.provider, provider);
      const sent = host.ai.of(provider).at(-1);
      assert.equal(sent.model, model);
      assert.ok(sent.tools.includes("search_notes"), sent.tools.join(","));
      await app.invoke("ai_key_clear", { provider });
    });
  }

  it("sends hosted turns on the allowance and refuses a body over its size before sending", async () => {
    await app.invoke("secret_delete", { key: "anthropic_api_key" });
    for (const { provider } of PROVIDERS) await app.invoke("ai_key_clear", { provider }).catch(() => {});
    host.ai.script("hosted", { text: "Hosted hello." });
    const { result, error } = await ask({ messages: [{ role: "user", content: "Explain why, step by step" }], mode: "deep" });
    assert.equal(error, undefined, JSON.stringify(error));
    assert.equal(result.text, "Hosted hello.");
    assert.deepEqual([result.route, result.mode], ["trial", "quick"]);
    const sent = host.ai.of("hosted").at(-1).body;
    assert.equal(sent.model, "claude-haiku-5");
    assert.equal(sent.max_tokens, 1024);
    assert.equal(sent.thinking, undefined);
    const before = host.ai.of("hosted").length;
    const big = await ask({ messages: [{ role: "user", content: "x".repeat(120_000) }] });
    assert.equal(big.error.status, 413);
    assert.equal(big.error.code, "trial_too_large");
    assert.equal(host.ai.of("hosted").length, before);
  });

  it("shrinks a picture to a JPEG in the web view", async () => {
    const out = await app.session.run(`
      const canvas = new OffscreenCanvas(3000, 2000);
      const ctx = canvas.getContext("2d");
      for (let i = 0; i < 400; i++) { ctx.fillStyle = "hsl(" + i + ",80%,50%)"; ctx.fillRect((i * 37) % 3000, (i * 53) % 2000, 90, 70); }
      const png = new Uint8Array(await (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer());
      let s = ""; for (const b of png) s += String.fromCharCode(b);
      const small = await window.__TUVORA_TEST__.shrinkImage({ media_type: "image/png", data: btoa(s) }, { maxEdge: 1568, maxBase64: 300000 });
      const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(small.data), (c) => c.charCodeAt(0))], { type: "image/jpeg" }));
      return { type: small.media_type, length: small.data.length, width: bitmap.width, height: bitmap.height };
    `);
    assert.equal(out.type, "image/jpeg");
    assert.ok(out.length <= 300000, String(out.length));
    assert.ok(Math.max(out.width, out.height) <= 1568, `${out.width}x${out.height}`);
  });
});
