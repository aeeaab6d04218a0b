// Turns one request's Anthropic streaming events into the final message, telling the caller about
// text, thinking and citations as they arrive.
import { ClaudeApiError, errorTypeStatus } from "./errors";
import { asText, isObject, numberOr0, objectOr, stringOr, type JsonObject } from "./json";
import type { ContentBlock, FinalMessage, OnProgress, StreamEvent } from "./types";

export class MessageAssembler {
  private readonly blocks = new Map<number, ContentBlock>();
  // The input of a tool call arrives as fragments of JSON text; it is parsed once the block ends.
  private readonly partialInput = new Map<number, string>();
  private model: string | null = null;
  private stopReason: string | null = null;

  constructor(private readonly onProgress: OnProgress) {}

  // Takes one streamed event. Throws a ClaudeApiError for an error event, and the JSON parser's
  // error when a tool call's input does not parse.
  handle(message: StreamEvent): void {
    const data = objectOr(message.data);
    const index = numberOr0(data.index);
    switch (message.event) {
      case "message_start": {
        const model = objectOr(data.message).model;
        if (typeof model === "string") this.model = model;
        return;
      }
      case "content_block_start":
        return this.startBlock(index, data.content_block);
      case "content_block_delta":
        return this.delta(index, objectOr(data.delta));
      case "content_block_stop":
        return this.stopBlock(index);
      case "message_delta": {
        const reason = objectOr(data.delta).stop_reason;
        if (typeof reason === "string") this.stopReason = reason;
        return;
      }
      case "error": {
        const error = objectOr(data.error);
        const type = typeof error.type === "string" ? error.type : "api_error";
        const text = typeof error.message === "string" ? error.message : `Claude API error (${type})`;
        throw new ClaudeApiError(text, errorTypeStatus(type), typeof error.code === "string" ? error.code : undefined);
      }
      default:
        // message_stop, ping and anything newer carry nothing the message needs.
        return;
    }
  }

  // The blocks in index order, each in its final form, with the stop reason and model.
  finish(): FinalMessage {
    const indexes = [...this.blocks.keys()].sort((a, b) => a - b);
    return {
      content: indexes.map((i) => finalBlock(this.blocks.get(i)!)),
      stop_reason: this.stopReason,
      model: this.model,
    };
  }

  private startBlock(index: number, raw: unknown): void {
    const block: JsonObject = isObject(raw) ? { ...raw } : {};
    if (typeof block.type !== "string") block.type = "text";
    if (block.type === "text" && typeof block.text !== "string") block.text = "";
    if (block.type === "thinking" && typeof block.thinking !== "string") block.thinking = "";
    if (block.type === "tool_use") this.partialInput.set(index, "");
    this.blocks.set(index, block as ContentBlock);
  }

  private delta(index: number, delta: JsonObject): void {
    let block = this.blocks.get(index);
    if (!block) {
      // Only text and thinking can begin without a start event; anything else has no block to join.
      if (delta.type === "text_delta") block = { type: "text", text: "" };
      else if (delta.type === "thinking_delta") block = { type: "thinking", thinking: "" };
      else return;
      this.blocks.set(index, block);
    }
    switch (delta.type) {
      case "text_delta": {
        const text = stringOr(delta.text);
        block.text = stringOr(block.text) + text;
        if (text !== "") this.onProgress({ type: "text", delta: text });
        return;
      }
      case "thinking_delta": {
        const thinking = stringOr(delta.thinking);
        block.thinking = stringOr(block.thinking) + thinking;
        if (thinking !== "") this.onProgress({ type: "thinking", delta: thinking });
        return;
      }
      case "citations_delta": {
        const citation = delta.citation;
        if (!isObject(citation)) return;
        block.citations = [...(Array.isArray(block.citations) ? block.citations : []), citation];
        this.onProgress({ type: "citation", citation });
        return;
      }
      case "signature_delta":
        block.signature = asText(delta.signature);
        return;
      case "input_json_delta":
        this.partialInput.set(index, (this.partialInput.get(index) ?? "") + asText(delta.partial_json));
        return;
      default:
        return;
    }
  }

  private stopBlock(index: number): void {
    const block = this.blocks.get(index);
    if (!block) return;
    if (block.type === "tool_use") {
      const text = (this.partialInput.get(index) ?? "").trim();
      this.partialInput.delete(index);
      if (text !== "") block.input = JSON.parse(text);
      else if (block.input === undefined) block.input = {};
    } else if (block.type === "text") {
      this.onProgress({ type: "block_end" });
    }
  }
}

function finalBlock(block: ContentBlock): ContentBlock {
  switch (block.type) {
    case "text":
      // Citations were reported while streaming; the stored message keeps the text alone.
      return { type: "text", text: block.text };
    case "thinking": {
      const out: ContentBlock = { type: "thinking", thinking: block.thinking };
      if (typeof block.signature === "string") out.signature = block.signature;
      return out;
    }
    case "redacted_thinking":
      return { type: "redacted_thinking", data: block.data };
    case "tool_use":
      return { type: "tool_use", id: block.id, name: block.name, input: block.input ?? {} };
    default:
      return block;
  }
}
