import { describe, expect, it } from "vitest";
import type { AnthropicRequest } from "../types";
import { providerAdapter } from ".";

const body: AnthropicRequest = { model: "m-1", max_tokens: 100, messages: [{ role: "user", content: "Hi" }] };

describe("providerAdapter", () => {
  it.each([
    { asked: "openai", provider: "openai", shape: "input" },
    { asked: "xai", provider: "xai", shape: "input" },
    { asked: "gemini", provider: "gemini", shape: "contents" },
    { asked: "anthropic", provider: "anthropic", shape: "messages" },
    { asked: "trial", provider: "anthropic", shape: "messages" },
  ])("$asked translates as $provider", ({ asked, provider, shape }) => {
    const adapter = providerAdapter(asked, { deep: false, model: "m-1" });
    expect(adapter.provider).toBe(provider);
    expect(Object.keys(adapter.toRequest(body) as object)).toContain(shape);
  });

  it("passes Anthropic's own events through unchanged", () => {
    const adapter = providerAdapter("anthropic", { deep: true, model: "claude-opus-5" });
    expect(adapter.toRequest(body)).toBe(body);
    const t = adapter.translator();
    const event = { event: "ping", data: { type: "ping" } };
    expect(t.push(event)).toEqual([event]);
    expect(t.finish()).toEqual([]);
  });

  it("makes a fresh translator for every request, numbering blocks from 0 again", () => {
    const adapter = providerAdapter("gemini", { deep: false, model: "gemini-3-flash" });
    const chunk = { event: "message", data: { candidates: [{ content: { parts: [{ functionCall: { name: "f" } }] } }] } };
    for (let round = 0; round < 2; round++) {
      const events = adapter.translator().push(chunk);
      const blockStart = events.find((e) => e.event === "content_block_start")!.data as { index: number; content_block: { id: string } };
      expect([blockStart.index, blockStart.content_block.id]).toEqual([0, "tuvora-call-1"]);
    }
  });

  it("uses the turn's model when the stream does not name one", () => {
    const events = providerAdapter("xai", { deep: false, model: "grok-4" }).translator().push({ event: "response.output_text.delta", data: { delta: "Hi" } });
    expect(events[0]).toEqual({ event: "message_start", data: { type: "message_start", message: { model: "grok-4" } } });
  });
});
