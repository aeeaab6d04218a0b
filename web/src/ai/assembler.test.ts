import { describe, expect, it } from "vitest";
import { MessageAssembler } from "./assembler";
import { ClaudeApiError, errorTypeStatus } from "./errors";
import type { ChatProgress, FinalMessage, StreamEvent } from "./types";

const ev = (event: string, data?: unknown): StreamEvent => (data === undefined ? { event } : { event, data });
const start = (index: number, content_block?: unknown) => ev("content_block_start", { index, content_block });
const delta = (index: number, d: unknown) => ev("content_block_delta", { index, delta: d });
const stop = (index: number) => ev("content_block_stop", { index });

function run(events: StreamEvent[]): { message: FinalMessage; progress: ChatProgress[] } {
  const progress: ChatProgress[] = [];
  const assembler = new MessageAssembler((p) => progress.push(p));
  for (const e of events) assembler.handle(e);
  return { message: assembler.finish(), progress };
}

describe("MessageAssembler", () => {
  it.each([
    {
      name: "a plain answer with model and stop reason",
      events: [
        ev("message_start", { message: { model: "claude-sonnet-5" } }),
        start(0, { type: "text", text: "" }),
        delta(0, { type: "text_delta", text: "Hel" }),
        delta(0, { type: "text_delta", text: "lo" }),
        stop(0),
        ev("message_delta", { delta: { stop_reason: "end_turn" } }),
        ev("message_stop", {}),
      ],
      content: [{ type: "text", text: "Hello" }],
      stop_reason: "end_turn",
      model: "claude-sonnet-5",
      progress: [{ type: "text", delta: "Hel" }, { type: "text", delta: "lo" }, { type: "block_end" }],
    },
    {
      name: "nothing named leaves model and stop reason null",
      events: [ev("ping"), ev("message_start", { message: { model: 5 } }), ev("message_delta", { delta: {} })],
      content: [],
      stop_reason: null,
      model: null,
      progress: [],
    },
    {
      name: "a thinking block keeps its signature and reports no block end",
      events: [
        start(0, { type: "thinking" }),
        delta(0, { type: "thinking_delta", thinking: "Let me see" }),
        delta(0, { type: "signature_delta", signature: "sig-1" }),
        stop(0),
        start(1, { type: "text" }),
        delta(1, { type: "text_delta", text: "Yes." }),
        stop(1),
      ],
      content: [
        { type: "thinking", thinking: "Let me see", signature: "sig-1" },
        { type: "text", text: "Yes." },
      ],
      stop_reason: null,
      model: null,
      progress: [{ type: "thinking", delta: "Let me see" }, { type: "text", delta: "Yes." }, { type: "block_end" }],
    },
    {
      name: "two text blocks report block_end once each, in order",
      events: [start(0), delta(0, { type: "text_delta", text: "a" }), stop(0), start(1), delta(1, { type: "text_delta", text: "b" }), stop(1)],
      content: [
        { type: "text", text: "a" },
        { type: "text", text: "b" },
      ],
      stop_reason: null,
      model: null,
      progress: [
        { type: "text", delta: "a" },
        { type: "block_end" },
        { type: "text", delta: "b" },
        { type: "block_end" },
      ],
    },
    {
      name: "a tool call's input is parsed from its fragments at the block's end",
      events: [
        start(0, { type: "tool_use", id: "toolu_1", name: "search_notes", input: {} }),
        delta(0, { type: "input_json_delta", partial_json: '{"query": "mito' }),
        delta(0, { type: "input_json_delta", partial_json: 'sis"} ' }),
        stop(0),
        ev("message_delta", { delta: { stop_reason: "tool_use" } }),
      ],
      content: [{ type: "tool_use", id: "toolu_1", name: "search_notes", input: { query: "mitosis" } }],
      stop_reason: "tool_use",
      model: null,
      progress: [],
    },
    {
      name: "a tool call without input fragments keeps its input, or gets an empty one",
      events: [
        start(0, { type: "tool_use", id: "a", name: "x", input: { kept: true } }),
        stop(0),
        start(1, { type: "tool_use", id: "b", name: "y" }),
        delta(1, { type: "input_json_delta", partial_json: "   " }),
        stop(1),
      ],
      content: [
        { type: "tool_use", id: "a", name: "x", input: { kept: true } },
        { type: "tool_use", id: "b", name: "y", input: {} },
      ],
      stop_reason: null,
      model: null,
      progress: [],
    },
    {
      name: "citations are reported but not kept in the final text",
      events: [
        start(0, { type: "text", text: "", citations: [] }),
        delta(0, { type: "text_delta", text: "Cells divide." }),
        delta(0, { type: "citations_delta", citation: { type: "char_location", cited_text: "divide" } }),
        delta(0, { type: "citations_delta", citation: ["not", "a", "record"] }),
        stop(0),
      ],
      content: [{ type: "text", text: "Cells divide." }],
      stop_reason: null,
      model: null,
      progress: [
        { type: "text", delta: "Cells divide." },
        { type: "citation", citation: { type: "char_location", cited_text: "divide" } },
        { type: "block_end" },
      ],
    },
    {
      name: "text and thinking deltas create their block when it never started",
      events: [delta(2, { type: "thinking_delta", thinking: "hm" }), delta(0, { type: "text_delta", text: "hi" })],
      content: [
        { type: "text", text: "hi" },
        { type: "thinking", thinking: "hm" },
      ],
      stop_reason: null,
      model: null,
      progress: [{ type: "thinking", delta: "hm" }, { type: "text", delta: "hi" }],
    },
    {
      name: "tool input, signature and citation deltas for a block that never started are ignored",
      events: [
        delta(0, { type: "input_json_delta", partial_json: "{" }),
        delta(1, { type: "signature_delta", signature: "s" }),
        delta(2, { type: "citations_delta", citation: { a: 1 } }),
        stop(0),
      ],
      content: [],
      stop_reason: null,
      model: null,
      progress: [],
    },
    {
      name: "a block without a type is text; empty deltas report nothing",
      events: [start(0, { text: 7 }), delta(0, { type: "text_delta", text: "" }), delta(0, { type: "text_delta" })],
      content: [{ type: "text", text: "" }],
      stop_reason: null,
      model: null,
      progress: [],
    },
    {
      name: "redacted thinking and unknown blocks come out as collected, in index order",
      events: [
        start(3, { type: "server_tool_use", id: "srv", name: "web_search", input: { q: "x" } }),
        start(1, { type: "redacted_thinking", data: "tuvora-carry:gemini:{}", extra: 1 }),
      ],
      content: [
        { type: "redacted_thinking", data: "tuvora-carry:gemini:{}" },
        { type: "server_tool_use", id: "srv", name: "web_search", input: { q: "x" } },
      ],
      stop_reason: null,
      model: null,
      progress: [],
    },
  ])("$name", ({ events, content, stop_reason, model, progress }) => {
    const out = run(events);
    expect(out.message).toEqual({ content, stop_reason, model });
    expect(out.progress).toEqual(progress);
  });

  it.each([
    { name: "typed error with message and code", error: { type: "rate_limit_error", message: "Slow down", code: "x" }, message: "Slow down", status: 429, code: "x" },
    { name: "overloaded without a message", error: { type: "overloaded_error" }, message: "Claude API error (overloaded_error)", status: 529, code: undefined },
    { name: "unknown type", error: { type: "teapot_error", message: "short and stout" }, message: "short and stout", status: 502, code: undefined },
    { name: "no error record at all", error: undefined, message: "Claude API error (api_error)", status: 500, code: undefined },
  ])("an error event throws a ClaudeApiError: $name", ({ error, message, status, code }) => {
    const assembler = new MessageAssembler(() => {});
    let thrown: unknown;
    try {
      assembler.handle(ev("error", error === undefined ? {} : { type: "error", error }));
    } catch (e) {
      thrown = e;
    }
    expect(thrown).toBeInstanceOf(ClaudeApiError);
    const e = thrown as ClaudeApiError;
    expect([e.name, e.message, e.status, e.code]).toEqual(["ClaudeApiError", message, status, code]);
    expect("code" in e).toBe(code !== undefined);
  });

  it("throws the JSON parser's error when a tool call's input does not parse", () => {
    const assembler = new MessageAssembler(() => {});
    assembler.handle(start(0, { type: "tool_use", id: "t", name: "n" }));
    assembler.handle(delta(0, { type: "input_json_delta", partial_json: '{"a":' }));
    expect(() => assembler.handle(stop(0))).toThrow(SyntaxError);
  });
});

describe("errorTypeStatus", () => {
  it.each([
    ["invalid_request_error", 400],
    ["authentication_error", 401],
    ["permission_error", 403],
    ["not_found_error", 404],
    ["rate_limit_error", 429],
    ["api_error", 500],
    ["overloaded_error", 529],
    ["constructor", 502],
    ["", 502],
  ])("%s is %i", (type, status) => {
    expect(errorTypeStatus(type)).toBe(status);
  });
});
