import { describe, expect, it } from "vitest";
import { MessageAssembler } from "../assembler";
import { AdapterError } from "../errors";
import openaiStream from "../fixtures/openai-reasoning-tool-call.json";
import type { AnthropicRequest, ChatMessage, StreamEvent } from "../types";
import { ResponsesTranslator, toResponsesRequest, type ResponsesProvider } from "./responses";

const request = (messages: ChatMessage[], extra: Partial<AnthropicRequest> = {}): AnthropicRequest => ({
  model: "gpt-5-mini",
  max_tokens: 2048,
  messages,
  ...extra,
});

const png = { type: "image", source: { type: "base64", media_type: "image/png", data: "iVBORw0" } };
const pdf = { type: "document", title: "Unit outline", source: { type: "base64", media_type: "application/pdf", data: "JVBERi0x" } };
const openaiCarry = { type: "redacted_thinking", data: 'tuvora-carry:openai:{"encrypted_content":"gAAA","id":"rs_9"}' };

describe("toResponsesRequest", () => {
  it("builds the request frame from the Anthropic fields", () => {
    const body = request([{ role: "user", content: "Hi" }], {
      system: [
        { type: "text", text: "You are Wemi." },
        { type: "text", text: "Be brief." },
      ],
      tools: [
        { name: "search_notes", description: "Search the notes", input_schema: { type: "object", properties: { q: { type: "string" } } } },
        { name: "list_units", input_schema: { type: "object" } },
      ],
      temperature: 0.2,
      stream: true,
    });
    expect(toResponsesRequest(body, { provider: "openai", deep: false })).toEqual({
      model: "gpt-5-mini",
      input: [{ role: "user", content: [{ type: "input_text", text: "Hi" }] }],
      max_output_tokens: 2048,
      store: false,
      instructions: "You are Wemi.\n\nBe brief.",
      tools: [
        { type: "function", name: "search_notes", description: "Search the notes", parameters: { type: "object", properties: { q: { type: "string" } } }, strict: false },
        { type: "function", name: "list_units", description: "", parameters: { type: "object" }, strict: false },
      ],
      reasoning: { effort: "low" },
      include: ["reasoning.encrypted_content"],
    });
  });

  it.each([
    { provider: "openai" as const, deep: true, reasoning: { effort: "high" }, include: ["reasoning.encrypted_content"] },
    { provider: "openai" as const, deep: false, reasoning: { effort: "low" }, include: ["reasoning.encrypted_content"] },
    { provider: "xai" as const, deep: true, reasoning: { effort: "high" }, include: undefined },
    { provider: "xai" as const, deep: false, reasoning: undefined, include: undefined },
  ])("reasoning for $provider, deep $deep", ({ provider, deep, reasoning, include }) => {
    const out = toResponsesRequest(request([{ role: "user", content: "Hi" }], { system: "", tools: [] }), { provider, deep });
    expect(out.reasoning).toEqual(reasoning);
    expect(out.include).toEqual(include);
    expect("instructions" in out).toBe(false);
    expect("tools" in out).toBe(false);
  });

  it.each<{ name: string; provider: ResponsesProvider; messages: ChatMessage[]; input: unknown[] }>([
    {
      name: "text, a tool result with a picture, more text",
      provider: "openai",
      messages: [
        {
          role: "user",
          content: [
            { type: "text", text: "Here is the result." },
            { type: "tool_result", tool_use_id: "call_1", content: [{ type: "text", text: "A chart" }, png] },
            { type: "text", text: "What does it show?" },
          ],
        },
      ],
      input: [
        { role: "user", content: [{ type: "input_text", text: "Here is the result." }] },
        { type: "function_call_output", call_id: "call_1", output: "A chart" },
        { role: "user", content: [{ type: "input_text", text: "What does it show?" }] },
        { role: "user", content: [{ type: "input_image", image_url: "data:image/png;base64,iVBORw0" }] },
      ],
    },
    {
      name: "failed and empty tool results, pictures and documents",
      provider: "openai",
      messages: [
        {
          role: "user",
          content: [
            { type: "tool_result", tool_use_id: "c1", content: "", is_error: true },
            { type: "tool_result", content: [] },
            { type: "tool_result", tool_use_id: "c3", content: "Nothing found", is_error: true },
            png,
            { type: "image", source: { type: "url", url: "https://x" } },
            pdf,
            { type: "document", title: "Notes", source: { type: "text", media_type: "text/plain", data: "Mitosis" } },
            { type: "document", title: "Nowhere" },
            { type: "thinking", thinking: "dropped" },
          ],
        },
      ],
      input: [
        { type: "function_call_output", call_id: "c1", output: "Error" },
        { type: "function_call_output", call_id: "", output: "" },
        { type: "function_call_output", call_id: "c3", output: "Nothing found" },
        {
          role: "user",
          content: [
            { type: "input_image", image_url: "data:image/png;base64,iVBORw0" },
            { type: "input_file", filename: "Unit outline.pdf", file_data: "data:application/pdf;base64,JVBERi0x" },
            { type: "input_text", text: "Document: Notes\nMitosis" },
          ],
        },
      ],
    },
    {
      name: "assistant text, carried reasoning and a tool call",
      provider: "openai",
      messages: [
        {
          role: "assistant",
          content: [
            { type: "text", text: "Let me " },
            { type: "text", text: "check." },
            openaiCarry,
            { type: "tool_use", id: "call_7", name: "search_notes", input: { q: "mitosis" } },
          ],
        },
      ],
      input: [
        { role: "assistant", content: "Let me check." },
        { type: "reasoning", encrypted_content: "gAAA", id: "rs_9", summary: [] },
        { type: "function_call", call_id: "call_7", name: "search_notes", arguments: '{"q":"mitosis"}' },
      ],
    },
    {
      name: "the same carried block is dropped for xAI",
      provider: "xai",
      messages: [
        {
          role: "assistant",
          content: [{ type: "text", text: "Let me check." }, openaiCarry, { type: "tool_use", id: "call_7", name: "search_notes", input: { q: "mitosis" } }],
        },
      ],
      input: [
        { role: "assistant", content: "Let me check." },
        { type: "function_call", call_id: "call_7", name: "search_notes", arguments: '{"q":"mitosis"}' },
      ],
    },
    {
      name: "a carried summary list is kept; thinking, missing input and text after a call",
      provider: "xai",
      messages: [
        {
          role: "assistant",
          content: [
            { type: "thinking", thinking: "hidden", signature: "s" },
            { type: "redacted_thinking", data: 'tuvora-carry:xai:{"encrypted_content":"e","summary":[{"type":"summary_text","text":"S"}]}' },
            { type: "redacted_thinking", data: "tuvora-carry:xai:not json" },
            { type: "tool_use", id: "c", name: "list_units" },
            { type: "text", text: "Done." },
          ],
        },
      ],
      input: [
        { type: "reasoning", encrypted_content: "e", summary: [{ type: "summary_text", text: "S" }] },
        { type: "function_call", call_id: "c", name: "list_units", arguments: "{}" },
        { role: "assistant", content: "Done." },
      ],
    },
    {
      name: "blank texts and empty messages add nothing",
      provider: "openai",
      messages: [
        { role: "user", content: "   " },
        { role: "assistant", content: [] },
        { role: "user", content: "Go" },
      ],
      input: [{ role: "user", content: [{ type: "input_text", text: "Go" }] }],
    },
  ])("input: $name", ({ provider, messages, input }) => {
    expect(toResponsesRequest(request(messages), { provider, deep: false }).input).toEqual(input);
  });

  it("refuses a PDF for xAI before anything is sent", () => {
    const body = request([{ role: "user", content: [pdf] }]);
    expect(() => toResponsesRequest(body, { provider: "xai", deep: false })).toThrow(AdapterError);
    expect(() => toResponsesRequest(body, { provider: "xai", deep: false })).toThrow("Grok can't take a PDF as pages. Its text has to be sent instead.");
  });

  it("sends the assistant's earlier answer back with its carried reasoning", () => {
    // The answer that the fixture stream assembles into, as the chat keeps it.
    const translator = new ResponsesTranslator("openai", "gpt-5-mini");
    const assembler = new MessageAssembler(() => {});
    for (const m of openaiStream) for (const e of translator.push(m)) assembler.handle(e);
    for (const e of translator.finish()) assembler.handle(e);
    const answer = assembler.finish();

    const next = request([
      { role: "user", content: "What is mitosis?" },
      { role: "assistant", content: answer.content },
      { role: "user", content: [{ type: "tool_result", tool_use_id: "call_Kx7", content: "Week 3: Mitosis" }] },
    ]);
    expect(toResponsesRequest(next, { provider: "openai", deep: false }).input).toEqual([
      { role: "user", content: [{ type: "input_text", text: "What is mitosis?" }] },
      { type: "reasoning", encrypted_content: "gAAAAABoEnc1", id: "rs_01", summary: [] },
      { role: "assistant", content: "I'll look that up." },
      { type: "function_call", call_id: "call_Kx7", name: "search_notes", arguments: '{"query":"mitosis"}' },
      { type: "function_call_output", call_id: "call_Kx7", output: "Week 3: Mitosis" },
    ]);
  });
});

// Runs messages through a fresh translator and its finish, as one streamed request.
function translate(messages: StreamEvent[], provider: ResponsesProvider = "openai", model = "gpt-5-mini"): StreamEvent[] {
  const t = new ResponsesTranslator(provider, model);
  return [...messages.flatMap((m) => t.push(m)), ...t.finish()];
}

// A compact view of events: "start:model", "block:i:type", "text:i:..", "json:i:..", "stop:i", "end:reason", "error:type:message:code".
function brief(events: StreamEvent[]): string[] {
  return events.flatMap((e): string[] => {
    const d = e.data as Record<string, any>;
    switch (e.event) {
      case "message_start":
        return [`start:${d.message.model}`];
      case "content_block_start":
        return [`block:${d.index}:${d.content_block.type}${d.content_block.id ? `:${d.content_block.id}:${d.content_block.name}` : ""}`];
      case "content_block_delta":
        return [`${d.delta.type.replace("_delta", "").replace("input_json", "json")}:${d.index}:${d.delta.text ?? d.delta.thinking ?? d.delta.partial_json}`];
      case "content_block_stop":
        return [`stop:${d.index}`];
      case "message_delta":
        return [`end:${d.delta.stop_reason}`];
      case "message_stop":
        return [];
      case "error":
        return [`error:${d.error.type}:${d.error.message}:${d.error.code ?? "-"}`];
      default:
        return [`?${e.event}`];
    }
  });
}

const msg = (type: string, fields: Record<string, unknown> = {}): StreamEvent => ({ event: type, data: { type, ...fields } });
const fnItem = (fields: Record<string, unknown>) => ({ type: "function_call", name: "search_notes", ...fields });

describe("ResponsesTranslator", () => {
  it.each<{ name: string; messages: StreamEvent[]; expected: string[] }>([
    {
      name: "the recorded stream with reasoning, text and a tool call",
      messages: openaiStream,
      expected: [
        "start:gpt-5-mini-2025-08-07",
        "block:0:thinking",
        "thinking:0:Checking the notes",
        "thinking:0: first.",
        "stop:0",
        "block:1:redacted_thinking",
        "stop:1",
        "block:2:text",
        "text:2:I'll look that",
        "text:2: up.",
        "stop:2",
        "block:3:tool_use:call_Kx7:search_notes",
        'json:3:{"query":',
        'json:3:"mitosis"}',
        "stop:3",
        "end:tool_use",
      ],
    },
    {
      name: "arguments already whole on the added item are not sent again",
      messages: [
        msg("response.output_item.added", { output_index: 0, item: fnItem({ call_id: "c1", arguments: '{"q":1}' }) }),
        msg("response.function_call_arguments.done", { output_index: 0, arguments: '{"q":1}' }),
        msg("response.output_item.done", { output_index: 0, item: fnItem({ call_id: "c1", arguments: '{"q":1}' }) }),
      ],
      expected: ["start:gpt-5-mini", "block:0:tool_use:c1:search_notes", 'json:0:{"q":1}', "stop:0", "end:tool_use"],
    },
    {
      name: "arguments that only come whole at the end are sent once",
      messages: [
        msg("response.output_item.added", { output_index: 1, item: fnItem({ id: "fc_1" }) }),
        msg("response.function_call_arguments.done", { output_index: 1, arguments: '{"q":2}' }),
        msg("response.output_item.done", { output_index: 1, item: fnItem({ id: "fc_1", arguments: '{"q":2}' }) }),
      ],
      expected: ["start:gpt-5-mini", "block:0:tool_use:fc_1:search_notes", 'json:0:{"q":2}', "stop:0", "end:tool_use"],
    },
    {
      name: "arguments found only on the finished item",
      messages: [
        msg("response.output_item.added", { output_index: 2, item: fnItem({ call_id: "" }) }),
        msg("response.output_item.done", { output_index: 2, item: fnItem({ arguments: '{"q":3}' }) }),
      ],
      expected: ["start:gpt-5-mini", "block:0:tool_use:call_2:search_notes", 'json:0:{"q":3}', "stop:0", "end:tool_use"],
    },
    {
      name: "argument events for a call never announced are ignored",
      messages: [
        msg("response.function_call_arguments.delta", { output_index: 4, delta: "{" }),
        msg("response.function_call_arguments.done", { output_index: 4, arguments: "{}" }),
      ],
      expected: [],
    },
    {
      name: "a refusal streams as text and a finished message item closes its parts",
      messages: [
        msg("response.in_progress", { response: {} }),
        msg("response.refusal.delta", { output_index: 0, content_index: 0, delta: "I can't help with that." }),
        msg("response.output_text.delta", { output_index: 0, content_index: 1, delta: "Sorry." }),
        msg("response.output_item.done", { output_index: 0, item: { type: "message" } }),
        msg("response.completed", { response: { model: "gpt-5" } }),
      ],
      expected: ["start:gpt-5-mini", "block:0:text", "text:0:I can't help with that.", "block:1:text", "text:1:Sorry.", "stop:0", "stop:1", "end:end_turn"],
    },
    {
      name: "reasoning without encrypted content carries nothing",
      messages: [
        msg("response.reasoning_summary_text.delta", { output_index: 0, delta: "Hmm" }),
        msg("response.output_item.done", { output_index: 0, item: { type: "reasoning", encrypted_content: "" } }),
        msg("response.output_text.delta", { output_index: 1, delta: "" }),
      ],
      expected: ["start:gpt-5-mini", "block:0:thinking", "thinking:0:Hmm", "stop:0", "end:end_turn"],
    },
    {
      name: "the event name stands in when the data has no type; unknown types do nothing",
      messages: [
        { event: "response.output_text.delta", data: { delta: "Hi" } },
        msg("response.web_search_call.searching", { output_index: 0 }),
        { event: "response.output_text.delta", data: "not an object" },
      ],
      expected: ["start:gpt-5-mini", "block:0:text", "text:0:Hi", "stop:0", "end:end_turn"],
    },
    { name: "a stream that never started yields nothing", messages: [msg("response.output_text.done")], expected: [] },
    {
      name: "incomplete for length",
      messages: [msg("response.incomplete", { response: { incomplete_details: { reason: "max_output_tokens" } } })],
      expected: ["start:gpt-5-mini", "end:max_tokens"],
    },
    {
      name: "incomplete by the content filter",
      messages: [msg("response.incomplete", { response: { incomplete_details: { reason: "content_filter" } } })],
      expected: ["start:gpt-5-mini", "end:refusal"],
    },
    {
      name: "incomplete after a tool call",
      messages: [msg("response.output_item.added", { output_index: 0, item: fnItem({ call_id: "c" }) }), msg("response.incomplete", { response: {} })],
      expected: ["start:gpt-5-mini", "block:0:tool_use:c:search_notes", "stop:0", "end:tool_use"],
    },
    {
      name: "a failure does not stop the message; the end does",
      messages: [msg("response.created", { response: { model: "gpt-5" } }), msg("response.failed", { response: { error: { code: "server_error", message: "Oops" } } })],
      expected: ["start:gpt-5", "error:overloaded_error:Oops:server_error", "end:end_turn"],
    },
  ])("$name", ({ messages, expected }) => {
    expect(brief(translate(messages))).toEqual(expected);
  });

  it.each<{ name: string; provider: ResponsesProvider; message: StreamEvent; expected: string }>([
    {
      name: "no quota is a rate limit about billing",
      provider: "openai",
      message: msg("response.failed", { response: { error: { code: "insufficient_quota", message: "You exceeded your current quota" } } }),
      expected: "error:rate_limit_error:You exceeded your current quota:billing",
    },
    { name: "Grok with neither message nor code", provider: "xai", message: msg("response.failed", { response: {} }), expected: "error:api_error:The Grok request failed:-" },
    { name: "OpenAI with a code only", provider: "openai", message: msg("response.failed", { response: { error: { code: "invalid_api_key" } } }), expected: "error:authentication_error:The OpenAI request failed (invalid_api_key):invalid_api_key" },
    { name: "unknown model", provider: "openai", message: msg("error", { code: "model_not_found", message: "No such model" }), expected: "error:permission_error:No such model:model_not_found" },
    { name: "nested error falls back to its type", provider: "openai", message: msg("error", { error: { type: "invalid_request_error", code: null, message: "Bad input" } }), expected: "error:invalid_request_error:Bad input:invalid_request_error" },
    { name: "letter case counts for the type", provider: "openai", message: msg("error", { error: { code: "Rate_Limit", message: "Slow" } }), expected: "error:api_error:Slow:Rate_Limit" },
    { name: "credits in the message mean billing", provider: "xai", message: msg("error", { error: { code: "", message: "Your team has no Credits left" } }), expected: "error:api_error:Your team has no Credits left:billing" },
    { name: "a bad request", provider: "xai", message: { event: "error", data: { error: { code: "bad_request" } } }, expected: "error:invalid_request_error:The Grok request failed (bad_request):bad_request" },
  ])("error: $name", ({ provider, message, expected }) => {
    expect(brief(translate([message], provider))).toEqual([expected]);
  });
});
