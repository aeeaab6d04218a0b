// @vitest-environment node
// The end-to-end tests' AI stand-ins (e2e/lib/ai.mjs) stream each provider's answers in shapes this
// stream client reads: every scripted reply, played through the bridge as the native command passes
// the events on, assembles into the message it stands for.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, restoreBridge, type FakeBridge } from "../shell";
import { providerAdapter } from "./adapters";
import { streamChat } from "./stream";
import type { AnthropicRequest, FinalMessage } from "./types";

type Reply = Record<string, unknown>;
interface StandIns {
  replyEvents(route: string, reply?: Reply, model?: string): [string | null, unknown][];
}
// Loaded by address at run time: the stand-ins are plain modules of the end-to-end tests, outside this
// project and its type checking.
const where = new URL("../../../e2e/lib/ai.mjs", import.meta.url).href;
const standIns = (await import(/* @vite-ignore */ where)) as StandIns;

const MODEL = "e2e-model";
const body: AnthropicRequest = {
  model: MODEL,
  max_tokens: 256,
  messages: [{ role: "user", content: "What is mitosis?" }],
  tools: [{ name: "search_notes", description: "Searches the notes", input_schema: { type: "object" } }],
};

// Plays the stand-in's events through the bridge as claude_stream does: a data-only event is named
// "message", and the stream ends with "__end".
function serve(fake: FakeBridge, route: string, reply?: Reply): void {
  fake.on("claude_stream", (args, ctx) => {
    const channel = (args as { onEvent: unknown }).onEvent;
    for (const [event, data] of standIns.replyEvents(route, reply, MODEL)) ctx.send(channel, { event: event ?? "message", data });
    ctx.send(channel, { event: "__end" });
    return null;
  });
}

function chat(route: string): Promise<FinalMessage> {
  const via = route === "anthropic" ? undefined : route;
  const adapter = route === "anthropic" || route === "hosted" ? undefined : providerAdapter(route, { deep: true, model: MODEL });
  return streamChat(body, [], () => {}, undefined, { via: via === "hosted" ? "trial" : via, adapter });
}

const textOf = (m: FinalMessage) =>
  m.content
    .filter((b) => b.type === "text")
    .map((b) => b.text)
    .join("");
const callsOf = (m: FinalMessage) => m.content.filter((b) => b.type === "tool_use").map((b) => ({ name: b.name, input: b.input }));

describe("AI stand-ins", () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge();
  });
  afterEach(() => restoreBridge());

  const routes = ["anthropic", "openai", "gemini", "xai", "hosted"];

  it.each(routes)("%s: the plain reply is the text it stands for", async (route) => {
    serve(fake, route);
    const message = await chat(route);
    expect(textOf(message)).toBe("Hello there");
    expect(message.stop_reason).toBe("end_turn");
    expect(callsOf(message)).toEqual([]);
  });

  it.each(routes)("%s: tool calls arrive whole with their input, after the text", async (route) => {
    serve(fake, route, {
      text: "Let me look.",
      toolCalls: [
        { name: "search_notes", input: { query: "mitosis", limit: 3, tags: ["biology", "cells"] } },
        { name: "open_note", input: {} },
      ],
    });
    const message = await chat(route);
    expect(textOf(message)).toBe("Let me look.");
    expect(callsOf(message)).toEqual([
      { name: "search_notes", input: { query: "mitosis", limit: 3, tags: ["biology", "cells"] } },
      { name: "open_note", input: {} },
    ]);
    expect(message.stop_reason).toBe("tool_use");
  });

  it.each(routes)("%s: thinking comes before the answer", async (route) => {
    serve(fake, route, { thinking: ["Recalling ", "the phases."], text: "Four phases." });
    const message = await chat(route);
    expect(message.content[0].type).toBe("thinking");
    expect(message.content[0].thinking).toBe("Recalling the phases.");
    expect(textOf(message)).toBe("Four phases.");
  });

  it.each([
    ["anthropic", "refusal", ""],
    ["gemini", "refusal", ""],
    // The Responses format refuses in words, which reach the student as the answer's text.
    ["openai", "end_turn", "I can't help with that."],
    ["xai", "end_turn", "I can't help with that."],
  ])("%s: the model's refusal ends the turn as %s", async (route, stop, text) => {
    serve(fake, route, { refusal: true, text: "I can't help with that." });
    const message = await chat(route);
    expect(message.stop_reason).toBe(stop);
    if (text) expect(textOf(message)).toBe(text);
  });
});
