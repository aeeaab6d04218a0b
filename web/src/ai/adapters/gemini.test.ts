import { describe, expect, it } from "vitest";
import { MessageAssembler } from "../assembler";
import { AdapterError } from "../errors";
import geminiStream from "../fixtures/gemini-thought-text-call.json";
import type { AnthropicRequest, ChatMessage, StreamEvent } from "../types";
import { GeminiTranslator, toGeminiRequest } from "./gemini";

const request = (messages: ChatMessage[], extra: Partial<AnthropicRequest> = {}): AnthropicRequest => ({
  model: "gemini-3-pro-preview",
  max_tokens: 4096,
  messages,
  ...extra,
});

const signature = (s: string) => ({ type: "redacted_thinking", data: `tuvora-carry:gemini:${JSON.stringify({ signature: s })}` });
const call = (id: string, input: unknown = { q: "mitosis" }) => ({ type: "tool_use", id, name: "search_notes", input });
const result = (id: string, content: unknown = "Week 3", is_error?: boolean) => ({ type: "tool_result", tool_use_id: id, content, is_error });

describe("toGeminiRequest", () => {
  it("builds the request frame: thinking level, system instruction and tools", () => {
    const body = request([{ role: "user", content: "Hi" }], {
      system: [
        { type: "text", text: "You are Wemi." },
        { type: "text", text: "Be brief." },
      ],
      tools: [{ name: "search_notes", description: "Search", input_schema: { type: "object" } }, { name: "list_units", input_schema: { type: "object" } }],
      temperature: 1,
    });
    expect(toGeminiRequest(body, { deep: true })).toEqual({
      model: "gemini-3-pro-preview",
      contents: [{ role: "user", parts: [{ text: "Hi" }] }],
      generationConfig: { maxOutputTokens: 4096, thinkingConfig: { thinkingLevel: "high", includeThoughts: true } },
      systemInstruction: { parts: [{ text: "You are Wemi.\n\nBe brief." }] },
      tools: [
        {
          functionDeclarations: [
            { name: "search_notes", description: "Search", parametersJsonSchema: { type: "object" } },
            { name: "list_units", description: "", parametersJsonSchema: { type: "object" } },
          ],
        },
      ],
    });
  });

  it("thinks lightly in quick mode and leaves out an empty system text and tool list", () => {
    const out = toGeminiRequest(request([{ role: "user", content: "Hi" }], { system: [], tools: [] }), { deep: false });
    expect(out.generationConfig).toEqual({ maxOutputTokens: 4096, thinkingConfig: { thinkingLevel: "low", includeThoughts: false } });
    expect("systemInstruction" in out).toBe(false);
    expect("tools" in out).toBe(false);
  });

  it.each<{ name: string; messages: ChatMessage[]; contents: unknown[] }>([
    {
      name: "a carried signature followed by a tool call attaches to the call",
      messages: [
        { role: "user", content: "Find mitosis" },
        { role: "assistant", content: [{ type: "text", text: "Searching." }, signature("SIG1"), call("fc-1")] },
        { role: "user", content: [result("fc-1")] },
      ],
      contents: [
        { role: "user", parts: [{ text: "Find mitosis" }] },
        { role: "model", parts: [{ text: "Searching." }, { functionCall: { name: "search_notes", args: { q: "mitosis" }, id: "fc-1" }, thoughtSignature: "SIG1" }] },
        { role: "user", parts: [{ functionResponse: { name: "search_notes", response: { result: "Week 3" }, id: "fc-1" } }] },
      ],
    },
    {
      name: "a carried signature after a text part attaches to that text",
      messages: [{ role: "assistant", content: [{ type: "text", text: "Part one." }, signature("SIG2"), { type: "text", text: "Part two." }] }],
      contents: [{ role: "model", parts: [{ text: "Part one.", thoughtSignature: "SIG2" }, { text: "Part two." }] }],
    },
    {
      name: "a carried signature first in the message with no call after it is dropped",
      messages: [{ role: "assistant", content: [signature("SIG3"), { type: "text", text: "Hello." }] }],
      contents: [{ role: "model", parts: [{ text: "Hello." }] }],
    },
    {
      name: "a made-up call id is not sent back, but its result still finds the name",
      messages: [
        { role: "assistant", content: [call("tuvora-call-1", "not an object")] },
        { role: "user", content: [result("tuvora-call-1", [{ type: "text", text: "No notes" }], true)] },
      ],
      contents: [
        { role: "model", parts: [{ functionCall: { name: "search_notes", args: {} } }] },
        { role: "user", parts: [{ functionResponse: { name: "search_notes", response: { error: "No notes" } } }] },
      ],
    },
    {
      name: "pictures of a tool result follow its response; documents and images become inline data",
      messages: [
        { role: "assistant", content: [call("c9")] },
        {
          role: "user",
          content: [
            result("c9", [{ type: "text", text: "Chart" }, { type: "image", source: { type: "base64", media_type: "image/png", data: "iVBO" } }]),
            { type: "image", source: { type: "base64", media_type: "image/jpeg", data: "/9j/" } },
            { type: "document", title: "Outline", source: { type: "base64", media_type: "application/pdf", data: "JVBER" } },
            { type: "document", title: "Notes", source: { type: "text", media_type: "text/plain", data: "Mitosis" } },
            { type: "image", source: "nowhere" },
            { type: "thinking", thinking: "dropped" },
            { type: "redacted_thinking", data: 'tuvora-carry:openai:{"encrypted_content":"e"}' },
          ],
        },
      ],
      contents: [
        { role: "model", parts: [{ functionCall: { name: "search_notes", args: { q: "mitosis" }, id: "c9" } }] },
        {
          role: "user",
          parts: [
            { functionResponse: { name: "search_notes", response: { result: "Chart" }, id: "c9" } },
            { inlineData: { mimeType: "image/png", data: "iVBO" } },
            { inlineData: { mimeType: "image/jpeg", data: "/9j/" } },
            { inlineData: { mimeType: "application/pdf", data: "JVBER" } },
            { text: "Document: Notes\nMitosis" },
          ],
        },
      ],
    },
    {
      name: "messages without parts are left out; other roles count as the user's",
      messages: [
        { role: "user", content: "  " },
        { role: "assistant", content: [{ type: "thinking", thinking: "x" }] },
        { role: "system", content: "Odd" },
      ],
      contents: [{ role: "user", parts: [{ text: "Odd" }] }],
    },
  ])("contents: $name", ({ messages, contents }) => {
    expect(toGeminiRequest(request(messages), { deep: false }).contents).toEqual(contents);
  });

  it.each([
    { name: "no earlier call", messages: [{ role: "user", content: [result("nope")] }] },
    { name: "a call made later", messages: [{ role: "user", content: [result("c1")] }, { role: "assistant", content: [call("c1")] }] },
    { name: "a call with no name", messages: [{ role: "assistant", content: [{ type: "tool_use", id: "c2" }] }, { role: "user", content: [result("c2")] }] },
  ] as { name: string; messages: ChatMessage[] }[])("refuses a tool result for a call Gemini never made: $name", ({ messages }) => {
    const attempt = () => toGeminiRequest(request(messages), { deep: false });
    expect(attempt).toThrow(AdapterError);
    expect(attempt).toThrow("A tool result came back for a call Gemini never made.");
  });

  it("sends an earlier streamed answer back with its signature on the call", () => {
    const translator = new GeminiTranslator("gemini-3-pro-preview");
    const assembler = new MessageAssembler(() => {});
    for (const m of geminiStream) for (const e of translator.push(m)) assembler.handle(e);
    for (const e of translator.finish()) assembler.handle(e);
    const answer = assembler.finish();

    const next = request([
      { role: "user", content: "What is mitosis?" },
      { role: "assistant", content: answer.content },
      { role: "user", content: [result("tuvora-call-1", "Week 3: Mitosis")] },
    ]);
    expect(toGeminiRequest(next, { deep: true }).contents).toEqual([
      { role: "user", parts: [{ text: "What is mitosis?" }] },
      {
        role: "model",
        parts: [{ text: "Let me search your notes." }, { functionCall: { name: "search_notes", args: { query: "mitosis" } }, thoughtSignature: "CiQBcsjafQ==" }],
      },
      { role: "user", parts: [{ functionResponse: { name: "search_notes", response: { result: "Week 3: Mitosis" } } }] },
    ]);
  });
});

function translate(messages: StreamEvent[], model = "gemini-3-flash"): StreamEvent[] {
  const t = new GeminiTranslator(model);
  return [...messages.flatMap((m) => t.push(m)), ...t.finish()];
}

// A compact view of events, as in the Responses tests.
function brief(events: StreamEvent[]): string[] {
  return events.flatMap((e): string[] => {
    const d = e.data as Record<string, any>;
    switch (e.event) {
      case "message_start":
        return [`start:${d.message.model}`];
      case "content_block_start": {
        const b = d.content_block;
        const extra = b.type === "tool_use" ? `:${b.id}:${b.name}` : b.type === "redacted_thinking" ? `:${b.data}` : "";
        return [`block:${d.index}:${b.type}${extra}`];
      }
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

const chunk = (parts: unknown[], extra: Record<string, unknown> = {}, candidate: Record<string, unknown> = {}): StreamEvent => ({
  event: "message",
  data: { candidates: [{ content: { role: "model", parts }, ...candidate }], ...extra },
});

describe("GeminiTranslator", () => {
  it.each<{ name: string; messages: StreamEvent[]; expected: string[] }>([
    {
      name: "the recorded stream with a thought, text and a signed call",
      messages: geminiStream,
      expected: [
        "start:gemini-3-pro-preview",
        "block:0:thinking",
        "thinking:0:Looking for mitosis in the notes",
        "stop:0",
        "block:1:text",
        "text:1:Let me search ",
        "text:1:your notes.",
        "stop:1",
        'block:2:redacted_thinking:tuvora-carry:gemini:{"signature":"CiQBcsjafQ=="}',
        "stop:2",
        "block:3:tool_use:tuvora-call-1:search_notes",
        'json:3:{"query":"mitosis"}',
        "stop:3",
        "end:tool_use",
      ],
    },
    {
      name: "a signed text part followed by more text gives two text blocks with the carried block between",
      messages: [chunk([{ text: "First.", thoughtSignature: "S1" }]), chunk([{ text: "Second." }], {}, { finishReason: "STOP" })],
      expected: [
        "start:gemini-3-flash",
        "block:0:text",
        "text:0:First.",
        "stop:0",
        'block:1:redacted_thinking:tuvora-carry:gemini:{"signature":"S1"}',
        "stop:1",
        "block:2:text",
        "text:2:Second.",
        "stop:2",
        "end:end_turn",
      ],
    },
    {
      name: "made-up ids count from 1; a given id is kept; a thought closes the text",
      messages: [
        chunk([{ text: "A" }, { text: "plan", thought: true }, { functionCall: { name: "a", args: [] } }, { functionCall: { id: "given", name: "b", args: { x: 1 } } }, { functionCall: { name: "c" } }]),
      ],
      expected: [
        "start:gemini-3-flash",
        "block:0:text",
        "text:0:A",
        "stop:0",
        "block:1:thinking",
        "thinking:1:plan",
        "stop:1",
        "block:2:tool_use:tuvora-call-1:a",
        "json:2:{}",
        "stop:2",
        "block:3:tool_use:given:b",
        'json:3:{"x":1}',
        "stop:3",
        "block:4:tool_use:tuvora-call-2:c",
        "json:4:{}",
        "stop:4",
        "end:tool_use",
      ],
    },
    {
      name: "a call cut off is an error, and the end still stops the message",
      messages: [chunk([], { modelVersion: "" }, { finishReason: "MALFORMED_FUNCTION_CALL" })],
      expected: ["start:gemini-3-flash", "error:api_error:Gemini started a tool call it could not finish. Try asking again.:-", "end:end_turn"],
    },
    {
      name: "a blocked prompt with no parts is a refusal",
      messages: [{ event: "message", data: { promptFeedback: { blockReason: "SAFETY" } } }],
      expected: ["start:gemini-3-flash", "end:refusal"],
    },
    {
      name: "a block reason beside parts does not stop the message",
      messages: [chunk([{ text: "Hi" }], { promptFeedback: { blockReason: "OTHER" } })],
      expected: ["start:gemini-3-flash", "block:0:text", "text:0:Hi", "stop:0", "end:end_turn"],
    },
    {
      name: "messages whose data is not an object yield nothing",
      messages: [{ event: "message", data: "[DONE]" }, { event: "message" }, { event: "message", data: [1] }],
      expected: [],
    },
    {
      name: "parts that are not objects, empty text and signatures on thoughts are passed over",
      messages: [chunk(["x", null, { text: "" }, { text: "deep", thought: true, thoughtSignature: "T" }, { inlineData: {} }])],
      expected: ["start:gemini-3-flash", "block:0:thinking", "thinking:0:deep", "stop:0", "end:end_turn"],
    },
  ])("$name", ({ messages, expected }) => {
    expect(brief(translate(messages))).toEqual(expected);
  });

  it.each([
    { reason: "STOP", afterCall: false, expected: "end:end_turn" },
    { reason: "MAX_TOKENS", afterCall: false, expected: "end:max_tokens" },
    { reason: "SAFETY", afterCall: false, expected: "end:refusal" },
    { reason: "RECITATION", afterCall: false, expected: "end:refusal" },
    { reason: "BLOCKLIST", afterCall: false, expected: "end:refusal" },
    { reason: "PROHIBITED_CONTENT", afterCall: false, expected: "end:refusal" },
    { reason: "SPII", afterCall: false, expected: "end:refusal" },
    { reason: "IMAGE_SAFETY", afterCall: false, expected: "end:refusal" },
    { reason: "OTHER", afterCall: false, expected: "end:end_turn" },
    { reason: "SAFETY", afterCall: true, expected: "end:tool_use" },
    { reason: "MAX_TOKENS", afterCall: true, expected: "end:tool_use" },
  ])("finish reason $reason after a call: $afterCall", ({ reason, afterCall, expected }) => {
    const messages = [...(afterCall ? [chunk([{ functionCall: { name: "f", args: {} } }])] : []), chunk([], {}, { finishReason: reason })];
    expect(brief(translate(messages)).filter((s) => s.startsWith("end:"))).toEqual([expected]);
  });

  it.each([
    { status: "RESOURCE_EXHAUSTED", message: "Quota exceeded for requests", expected: "error:rate_limit_error:Quota exceeded for requests:billing" },
    { status: "UNAUTHENTICATED", message: "API key not valid", expected: "error:authentication_error:API key not valid:-" },
    { status: "PERMISSION_DENIED", message: "Billing account disabled", expected: "error:permission_error:Billing account disabled:billing" },
    { status: "INVALID_ARGUMENT", message: "Bad", expected: "error:invalid_request_error:Bad:-" },
    { status: "FAILED_PRECONDITION", message: "Region", expected: "error:invalid_request_error:Region:-" },
    { status: "UNAVAILABLE", message: "Overloaded", expected: "error:overloaded_error:Overloaded:-" },
    { status: "INTERNAL", message: undefined, expected: "error:api_error:The Gemini request failed:-" },
    { status: undefined, message: "constructor", expected: "error:api_error:constructor:-" },
  ])("error status $status", ({ status, message, expected }) => {
    // An error chunk does not start the message, so the end adds nothing either.
    expect(brief(translate([{ event: "message", data: { error: { code: 429, status, message } } }]))).toEqual([expected]);
  });
});
