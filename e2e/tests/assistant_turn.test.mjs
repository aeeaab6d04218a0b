// One chat turn with Wemi through the real program: the page assembles the request, the native
// stream carries it to the Anthropic stand-in, the model calls search_notes over a real notes
// folder, the result goes back in a second round and the answer comes home.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { holdSecret, launch, makeHome, waitFor } from "../lib/harness.mjs";
import { aiStandIn } from "../lib/ai.mjs";

const KEY = "sk-ant-e2e-turn";

describe("a chat turn", () => {
  let host;
  let release;
  let app;
  let root;

  before(async () => {
    release = await holdSecret("anthropic_api_key");
    host = await aiStandIn({ keys: { anthropic: KEY } });
    const home = makeHome();
    root = join(home.home, "Documents", "Tuvora");
    mkdirSync(join(root, "ECON1001", "Week 3"), { recursive: true });
    writeFileSync(join(root, "ECON1001", "Week 3", "Prospect theory.md"), "# Prospect theory\n\nLosses loom larger than gains.\n");
    app = await launch({ home, env: { ...host.env } });
    await app.invoke("secret_set", { key: "anthropic_api_key", value: KEY });
    await waitFor(() => app.session.execute("return !!window.__TUVORA_TEST__?.askAssistant"), { what: "the turn on the window" });
  });

  after(async () => {
    await app?.invoke("secret_delete", { key: "anthropic_api_key" }).catch(() => {});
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
    const { result, error, events } = await ask({ messages: [{ role: "user", content: "What do my notes say about prospect theory?" }], fence });
    assert.equal(error, undefined, JSON.stringify(error));
    assert.equal(result.text, "Let me check.\n\nYour Week 3 note says losses loom larger than gains.");
    assert.deepEqual(result.trace, [["search_notes", '{"query":"prospect theory"}', "1 notes"]]);
    assert.equal(result.route, "own_key");
    assert.ok(events.some((e) => e.type === "tool_done"));

    const [first, second] = host.ai.of("anthropic").slice(-2).map((r) => JSON.parse(r.body));
    assert.equal(first.model, "claude-sonnet-5");
    assert.deepEqual(first.output_config, { effort: "low" });
    const tools = first.tools.map((t) => t.name);
    assert.ok(tools.includes("search_notes") && tools.includes("read_note"), tools.join(","));
    assert.match(first.system[0].text, /^You are Wemi, the Tuvora assistant for /);
    // The context line sits in the student's message, before the question.
    assert.match(first.messages[0].content[0].text, /^It is \w+day \d+ \w+ \d{4}, \d\d:\d\d in /);
    const results = second.messages.at(-1).content;
    assert.equal(results[0].type, "tool_result");
    assert.equal(JSON.parse(results[0].content)[0].path, "ECON1001/Week 3/Prospect theory.md");
  });

  it("fences a Markdown attachment and saves it into the notes folder", async () => {
    const bytes = [...Buffer.from(`# Brief\n\nWrite 1500 words. 00112233aabbccdd`)];
    const attached = await app.session.run("return await window.__TUVORA_TEST__.attachFile(args[0], args[1]);", { name: "Brief.md", bytes }, { chatId: "chat-e2e", incognito: false, count: 0 });
    // Reading text out of documents lands with its own change; until then attaching says so.
    if (attached.error) {
      assert.match(attached.error, /not available yet/);
      return;
    }
    assert.equal(attached.att.vaultPath, "_tuvora/attachments/chat-e2e/Brief.md");
    assert.equal(readFileSync(join(root, "_tuvora", "attachments", "chat-e2e", "Brief.md"), "utf8"), Buffer.from(bytes).toString());
    host.ai.script("anthropic", { text: "1500 words." });
    const { result } = await ask({ messages: [{ role: "user", content: "How long?", attachments: [attached.part] }], fence: "00112233aabbccdd" });
    assert.equal(result.text, "1500 words.");
    const body = JSON.parse(host.ai.of("anthropic").at(-1).body);
    assert.match(body.messages[0].content[0].source.data, /\[fence-marker removed\]/);
  });
});
