import { describe, expect, it } from "vitest";
import { AnthropicEventWriter } from "./writer";

const names = (events: { event: string }[]) => events.map((e) => e.event);

describe("AnthropicEventWriter", () => {
  it("starts once, numbers blocks from 0 and closes open blocks when it stops", () => {
    const w = new AnthropicEventWriter();
    w.start("m1");
    w.start("m2");
    w.text("a", "Hi");
    w.text("a", "!");
    w.thinking("a", "hm");
    w.text("b", "");
    w.stop("end_turn");
    w.stop("max_tokens");
    expect(w.drain()).toEqual([
      { event: "message_start", data: { type: "message_start", message: { model: "m1" } } },
      { event: "content_block_start", data: { type: "content_block_start", index: 0, content_block: { type: "text", text: "" } } },
      { event: "content_block_delta", data: { type: "content_block_delta", index: 0, delta: { type: "text_delta", text: "Hi" } } },
      { event: "content_block_delta", data: { type: "content_block_delta", index: 0, delta: { type: "text_delta", text: "!" } } },
      { event: "content_block_stop", data: { type: "content_block_stop", index: 0 } },
      { event: "content_block_start", data: { type: "content_block_start", index: 1, content_block: { type: "thinking", thinking: "" } } },
      { event: "content_block_delta", data: { type: "content_block_delta", index: 1, delta: { type: "thinking_delta", thinking: "hm" } } },
      { event: "content_block_stop", data: { type: "content_block_stop", index: 1 } },
      { event: "message_delta", data: { type: "message_delta", delta: { stop_reason: "end_turn" } } },
      { event: "message_stop", data: { type: "message_stop" } },
    ]);
    expect(w.drain()).toEqual([]);
  });

  it("passes tool JSON only into an open tool block", () => {
    const w = new AnthropicEventWriter();
    w.toolJson("t", "{}");
    w.text("t", "x");
    w.toolJson("t", "{}");
    w.toolStart("t", "id1", "search");
    w.toolJson("t", "");
    w.toolJson("t", '{"q":1}');
    w.close("t");
    w.close("t");
    w.whole({ type: "redacted_thinking", data: "d" });
    w.error("api_error", "Oops");
    w.error("rate_limit_error", "Slow", "billing");
    expect(w.hadToolUse).toBe(true);
    const events = w.drain();
    expect(names(events)).toEqual([
      "content_block_start",
      "content_block_delta",
      "content_block_stop",
      "content_block_start",
      "content_block_delta",
      "content_block_stop",
      "content_block_start",
      "content_block_stop",
      "error",
      "error",
    ]);
    expect(events[3].data).toMatchObject({ index: 1, content_block: { type: "tool_use", id: "id1", name: "search", input: {} } });
    expect(events[4].data).toMatchObject({ index: 1, delta: { type: "input_json_delta", partial_json: '{"q":1}' } });
    expect(events[6].data).toMatchObject({ index: 2, content_block: { type: "redacted_thinking", data: "d" } });
    expect(events[8].data).toEqual({ type: "error", error: { type: "api_error", message: "Oops" } });
    expect(events[9].data).toEqual({ type: "error", error: { type: "rate_limit_error", message: "Slow", code: "billing" } });
  });

  it.each([
    { name: "never started", setup: (_w: AnthropicEventWriter) => {}, expected: [] },
    { name: "started, plain", setup: (w: AnthropicEventWriter) => w.start("m"), expected: ["message_start", "message_delta:end_turn", "message_stop"] },
    {
      name: "started with a tool call",
      setup: (w: AnthropicEventWriter) => {
        w.start("m");
        w.toolStart("k", "i", "n");
      },
      expected: ["message_start", "content_block_start", "content_block_stop", "message_delta:tool_use", "message_stop"],
    },
    {
      name: "already stopped",
      setup: (w: AnthropicEventWriter) => {
        w.start("m");
        w.stop("max_tokens");
        w.drain();
      },
      expected: [],
    },
  ])("finish: $name", ({ setup, expected }) => {
    const w = new AnthropicEventWriter();
    setup(w);
    const events = w.finish().map((e) =>
      e.event === "message_delta" ? `message_delta:${(e.data as { delta: { stop_reason: string } }).delta.stop_reason}` : e.event,
    );
    expect(events).toEqual(expected);
  });
});
