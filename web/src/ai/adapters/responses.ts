// OpenAI and xAI share the Responses format: the Anthropic request becomes a Responses request, and
// the Responses stream becomes Anthropic-style events.
import { AdapterError } from "../errors";
import { asText, isObject, nonEmpty, numberOr0, objectOr, stringOr, type JsonObject } from "../json";
import type { AnthropicRequest, StreamEvent, StreamTranslator } from "../types";
import {
  base64Pdf,
  carryBlock,
  contentBlocks,
  dataUrl,
  documentText,
  pdfFileName,
  readCarry,
  systemText,
  toolResultParts,
} from "./shared";
import { AnthropicEventWriter } from "./writer";

export type ResponsesProvider = "openai" | "xai";

export const GROK_PDF_REFUSED = "Grok can't take a PDF as pages. Its text has to be sent instead.";

export function toResponsesRequest(
  body: AnthropicRequest,
  { provider, deep }: { provider: ResponsesProvider; deep: boolean },
): JsonObject {
  const input: JsonObject[] = [];
  const messages = Array.isArray(body.messages) ? body.messages : [];
  for (const message of messages) {
    if (!isObject(message)) continue;
    const blocks = contentBlocks(message.content);
    if (message.role === "user") userItems(blocks, provider, input);
    else assistantItems(blocks, provider, input);
  }

  const request: JsonObject = { model: body.model, input, max_output_tokens: body.max_tokens, store: false };
  const instructions = systemText(body.system);
  if (instructions !== "") request.instructions = instructions;
  const tools = Array.isArray(body.tools) ? body.tools.filter(isObject) : [];
  if (tools.length > 0) {
    request.tools = tools.map((tool) => ({
      type: "function",
      name: tool.name,
      description: stringOr(tool.description),
      parameters: tool.input_schema,
      strict: false,
    }));
  }
  if (provider === "openai") {
    request.reasoning = { effort: deep ? "high" : "low" };
    // Without storage on the provider's side, reasoning survives between turns only as the
    // encrypted text it hands back, which the translator carries in the chat.
    request.include = ["reasoning.encrypted_content"];
  } else if (deep) {
    request.reasoning = { effort: "high" };
  }
  return request;
}

function userItems(blocks: JsonObject[], provider: ResponsesProvider, input: JsonObject[]): void {
  let parts: JsonObject[] = [];
  // Pictures returned by tools cannot sit inside a function output; they follow as a user item.
  const images: JsonObject[] = [];
  const flush = () => {
    if (parts.length > 0) input.push({ role: "user", content: parts });
    parts = [];
  };

  for (const block of blocks) {
    switch (block.type) {
      case "text":
        parts.push({ type: "input_text", text: stringOr(block.text) });
        break;
      case "image": {
        const source = block.source;
        if (isObject(source) && typeof source.data === "string") {
          parts.push({ type: "input_image", image_url: dataUrl(asText(source.media_type), source.data) });
        }
        break;
      }
      case "document": {
        if (!isObject(block.source)) break;
        const pdf = base64Pdf(block);
        if (pdf === null) {
          parts.push({ type: "input_text", text: documentText(block) });
        } else if (provider === "xai") {
          throw new AdapterError(GROK_PDF_REFUSED);
        } else {
          parts.push({ type: "input_file", filename: pdfFileName(block), file_data: dataUrl("application/pdf", pdf) });
        }
        break;
      }
      case "tool_result": {
        flush();
        const { text, images: pictures } = toolResultParts(block);
        const output = text === "" && block.is_error === true ? "Error" : text;
        input.push({ type: "function_call_output", call_id: asText(block.tool_use_id), output });
        for (const p of pictures) images.push({ type: "input_image", image_url: dataUrl(p.mediaType, p.data) });
        break;
      }
      default:
        break;
    }
  }
  flush();
  if (images.length > 0) input.push({ role: "user", content: images });
}

function assistantItems(blocks: JsonObject[], provider: ResponsesProvider, input: JsonObject[]): void {
  let text = "";
  const flush = () => {
    if (text !== "") input.push({ role: "assistant", content: text });
    text = "";
  };

  for (const block of blocks) {
    switch (block.type) {
      case "text":
        text += stringOr(block.text);
        break;
      case "tool_use": {
        flush();
        const args = block.input === undefined || block.input === null ? {} : block.input;
        input.push({
          type: "function_call",
          call_id: asText(block.id),
          name: asText(block.name),
          arguments: JSON.stringify(args),
        });
        break;
      }
      case "redacted_thinking": {
        const state = readCarry(block, provider);
        if (!state) break;
        flush();
        input.push({ ...state, type: "reasoning", summary: Array.isArray(state.summary) ? state.summary : [] });
        break;
      }
      default:
        break;
    }
  }
  flush();
}

// Error codes to Anthropic error types; the first group with a text found inside the code wins.
const ERROR_TYPES: [string[], string][] = [
  [["rate_limit", "insufficient_quota"], "rate_limit_error"],
  [["invalid_api_key", "authentication"], "authentication_error"],
  [["permission", "model_not_found"], "permission_error"],
  [["server_error", "overloaded"], "overloaded_error"],
  [["invalid", "bad_request"], "invalid_request_error"],
];

const BILLING = /insufficient_quota|billing|credit/i;

// Text parts of one message item are closed together when the item ends; a message holds no more.
const MAX_CONTENT_PARTS = 8;

export class ResponsesTranslator implements StreamTranslator {
  private readonly writer = new AnthropicEventWriter();
  // Function calls by output index, and whether any of their arguments have been passed on yet.
  private readonly calls = new Map<number, { argumentsSeen: boolean }>();

  constructor(
    private readonly provider: ResponsesProvider,
    private readonly model: string,
  ) {}

  push(message: StreamEvent): StreamEvent[] {
    const d = objectOr(message.data);
    const type = typeof d.type === "string" ? d.type : message.event;
    const n = numberOr0(d.output_index);
    const c = numberOr0(d.content_index);
    const w = this.writer;

    switch (type) {
      case "response.created":
      case "response.in_progress": {
        const model = objectOr(d.response).model;
        w.start(typeof model === "string" ? model : this.model);
        break;
      }
      case "response.output_item.added": {
        w.start(this.model);
        const item = objectOr(d.item);
        if (item.type !== "function_call") break;
        const id = nonEmpty(item.call_id) ?? nonEmpty(item.id) ?? `call_${n}`;
        w.toolStart(callKey(n), id, asText(item.name));
        const call = { argumentsSeen: false };
        this.calls.set(n, call);
        if (typeof item.arguments === "string" && item.arguments !== "") {
          w.toolJson(callKey(n), item.arguments);
          call.argumentsSeen = true;
        }
        break;
      }
      case "response.output_text.delta":
      case "response.refusal.delta":
        w.start(this.model);
        w.text(textKey(n, c), stringOr(d.delta));
        break;
      case "response.output_text.done":
      case "response.refusal.done":
      case "response.content_part.done":
        w.close(textKey(n, c));
        break;
      case "response.reasoning_summary_text.delta":
        w.start(this.model);
        w.thinking(reasoningKey(n), stringOr(d.delta));
        break;
      case "response.function_call_arguments.delta": {
        const call = this.calls.get(n);
        if (!call) break;
        call.argumentsSeen = true;
        w.toolJson(callKey(n), stringOr(d.delta));
        break;
      }
      case "response.function_call_arguments.done":
        // The full arguments repeat the deltas; they count only when no delta came.
        this.lateArguments(n, d.arguments);
        break;
      case "response.output_item.done":
        this.itemDone(n, objectOr(d.item));
        break;
      case "response.completed":
        w.start(this.model);
        w.stop(w.hadToolUse ? "tool_use" : "end_turn");
        break;
      case "response.incomplete": {
        w.start(this.model);
        const reason = objectOr(objectOr(d.response).incomplete_details).reason;
        w.stop(reason === "content_filter" ? "refusal" : w.hadToolUse ? "tool_use" : "max_tokens");
        break;
      }
      case "response.failed": {
        const error = objectOr(objectOr(d.response).error);
        this.fail(asText(error.code), asText(error.message));
        break;
      }
      case "error": {
        const source = isObject(d.error) ? d.error : d;
        const code = asText(source.code);
        this.fail(code !== "" ? code : asText(source.type), asText(source.message));
        break;
      }
      default:
        break;
    }
    return w.drain();
  }

  finish(): StreamEvent[] {
    return this.writer.finish();
  }

  private lateArguments(n: number, args: unknown): void {
    const call = this.calls.get(n);
    if (!call || call.argumentsSeen || typeof args !== "string") return;
    call.argumentsSeen = true;
    this.writer.toolJson(callKey(n), args);
  }

  private itemDone(n: number, item: JsonObject): void {
    switch (item.type) {
      case "function_call":
        this.lateArguments(n, item.arguments);
        this.writer.close(callKey(n));
        break;
      case "reasoning": {
        this.writer.close(reasoningKey(n));
        const encrypted = nonEmpty(item.encrypted_content);
        if (encrypted === null) break;
        const state: JsonObject = { encrypted_content: encrypted };
        if (typeof item.id === "string") state.id = item.id;
        this.writer.whole(carryBlock(this.provider, state));
        break;
      }
      case "message":
        for (let c = 0; c < MAX_CONTENT_PARTS; c++) this.writer.close(textKey(n, c));
        break;
      default:
        break;
    }
  }

  private fail(code: string, message: string): void {
    const billing = BILLING.test(code) || BILLING.test(message);
    const type = ERROR_TYPES.find(([needles]) => needles.some((s) => code.includes(s)))?.[1] ?? "api_error";
    const label = this.provider === "xai" ? "The Grok request failed" : "The OpenAI request failed";
    const text = message !== "" ? message : code !== "" ? `${label} (${code})` : label;
    this.writer.error(type, text, billing ? "billing" : code !== "" ? code : undefined);
  }
}

function textKey(n: number, c: number): string {
  return `text:${n}:${c}`;
}

function reasoningKey(n: number): string {
  return `reasoning:${n}`;
}

function callKey(n: number): string {
  return `call:${n}`;
}
