// Google Gemini's own format: the Anthropic request becomes a generateContent request, and Gemini's
// streamed chunks become Anthropic-style events.
import { AdapterError } from "../errors";
import { asText, isObject, nonEmpty, objectOr, stringOr, type JsonObject } from "../json";
import type { AnthropicRequest, StreamEvent, StreamTranslator } from "../types";
import {
  base64Pdf,
  carryBlock,
  contentBlocks,
  documentText,
  MADE_UP_CALL_PREFIX,
  readCarry,
  systemText,
  toolResultParts,
} from "./shared";
import { AnthropicEventWriter } from "./writer";

export const UNKNOWN_TOOL_CALL = "A tool result came back for a call Gemini never made.";
export const MALFORMED_CALL = "Gemini started a tool call it could not finish. Try asking again.";

export function toGeminiRequest(body: AnthropicRequest, { deep }: { deep: boolean }): JsonObject {
  // Gemini answers a function by its name, not by the call's id, so the names of the calls made
  // so far in the conversation are kept for the results that follow them.
  const toolNames = new Map<string, string>();
  const contents: JsonObject[] = [];
  const messages = Array.isArray(body.messages) ? body.messages : [];

  for (const message of messages) {
    if (!isObject(message)) continue;
    const blocks = contentBlocks(message.content);
    const parts: JsonObject[] = [];
    let pendingSignature = "";

    blocks.forEach((block, i) => {
      switch (block.type) {
        case "redacted_thinking": {
          const signature = readCarry(block, "gemini")?.signature;
          if (typeof signature !== "string") break;
          // A signature belongs to the function call it came with, else to the part it followed.
          if (blocks[i + 1]?.type === "tool_use") pendingSignature = signature;
          else if (parts.length > 0) parts[parts.length - 1].thoughtSignature = signature;
          break;
        }
        case "text":
          parts.push({ text: stringOr(block.text) });
          break;
        case "image": {
          const source = block.source;
          if (isObject(source) && typeof source.data === "string") {
            parts.push({ inlineData: { mimeType: asText(source.media_type), data: source.data } });
          }
          break;
        }
        case "document": {
          if (!isObject(block.source)) break;
          const pdf = base64Pdf(block);
          if (pdf === null) parts.push({ text: documentText(block) });
          else parts.push({ inlineData: { mimeType: "application/pdf", data: pdf } });
          break;
        }
        case "tool_use": {
          const id = asText(block.id);
          const name = asText(block.name);
          toolNames.set(id, name);
          const call: JsonObject = { name, args: isObject(block.input) ? block.input : {} };
          if (sendsId(id)) call.id = id;
          const part: JsonObject = { functionCall: call };
          if (pendingSignature !== "") {
            part.thoughtSignature = pendingSignature;
            pendingSignature = "";
          }
          parts.push(part);
          break;
        }
        case "tool_result": {
          const id = asText(block.tool_use_id);
          const name = toolNames.get(id);
          if (!name) throw new AdapterError(UNKNOWN_TOOL_CALL);
          const { text, images } = toolResultParts(block);
          const response: JsonObject = { name, response: block.is_error === true ? { error: text } : { result: text } };
          if (sendsId(id)) response.id = id;
          parts.push({ functionResponse: response });
          for (const image of images) parts.push({ inlineData: { mimeType: image.mediaType, data: image.data } });
          break;
        }
        default:
          break;
      }
    });

    if (parts.length > 0) contents.push({ role: message.role === "assistant" ? "model" : "user", parts });
  }

  const request: JsonObject = {
    model: body.model,
    contents,
    generationConfig: {
      maxOutputTokens: body.max_tokens,
      thinkingConfig: { thinkingLevel: deep ? "high" : "low", includeThoughts: deep },
    },
  };
  const system = systemText(body.system);
  if (system !== "") request.systemInstruction = { parts: [{ text: system }] };
  const tools = Array.isArray(body.tools) ? body.tools.filter(isObject) : [];
  if (tools.length > 0) {
    request.tools = [
      {
        functionDeclarations: tools.map((tool) => ({
          name: tool.name,
          description: stringOr(tool.description),
          parametersJsonSchema: tool.input_schema,
        })),
      },
    ];
  }
  return request;
}

// Ids we made up ourselves mean nothing to Gemini and are not sent back.
function sendsId(id: string): boolean {
  return id !== "" && !id.startsWith(MADE_UP_CALL_PREFIX);
}

const ERROR_STATUS_TYPES: Record<string, string> = {
  RESOURCE_EXHAUSTED: "rate_limit_error",
  UNAUTHENTICATED: "authentication_error",
  PERMISSION_DENIED: "permission_error",
  INVALID_ARGUMENT: "invalid_request_error",
  FAILED_PRECONDITION: "invalid_request_error",
  UNAVAILABLE: "overloaded_error",
};

const REFUSAL_REASONS = new Set(["SAFETY", "RECITATION", "BLOCKLIST", "PROHIBITED_CONTENT", "SPII", "IMAGE_SAFETY"]);

const THINKING_KEY = "thinking";

export class GeminiTranslator implements StreamTranslator {
  private readonly writer = new AnthropicEventWriter();
  private madeUpCalls = 0;
  // A thought signature that arrives on a text part ends that text block; later text opens a new one.
  private textBlock = 0;

  constructor(private readonly model: string) {}

  push(message: StreamEvent): StreamEvent[] {
    const data = message.data;
    if (!isObject(data)) return [];
    const w = this.writer;

    if (isObject(data.error)) {
      const { status, message: text } = data.error;
      const known = typeof status === "string" && Object.hasOwn(ERROR_STATUS_TYPES, status);
      const type = known ? ERROR_STATUS_TYPES[status as string] : "api_error";
      const wording = typeof text === "string" ? text : "The Gemini request failed";
      w.error(type, wording, /billing|quota/i.test(wording) ? "billing" : undefined);
      return w.drain();
    }

    w.start(nonEmpty(data.modelVersion) ?? this.model);

    const candidate = Array.isArray(data.candidates) ? objectOr(data.candidates[0]) : {};
    const content = objectOr(candidate.content);
    const parts = Array.isArray(content.parts) ? content.parts : [];
    for (const part of parts) {
      if (!isObject(part)) continue;
      const signature = nonEmpty(part.thoughtSignature);
      if (isObject(part.functionCall)) {
        const call = part.functionCall;
        w.close(this.textKey());
        w.close(THINKING_KEY);
        if (signature !== null) w.whole(carryBlock("gemini", { signature }));
        const id = nonEmpty(call.id) ?? `${MADE_UP_CALL_PREFIX}${++this.madeUpCalls}`;
        const key = `call:${id}`;
        w.toolStart(key, id, asText(call.name));
        w.toolJson(key, JSON.stringify(isObject(call.args) ? call.args : {}));
        w.close(key);
      } else if (typeof part.text === "string" && part.thought === true) {
        w.close(this.textKey());
        w.thinking(THINKING_KEY, part.text);
      } else if (typeof part.text === "string") {
        w.close(THINKING_KEY);
        w.text(this.textKey(), part.text);
        if (signature !== null) {
          w.close(this.textKey());
          this.textBlock++;
          w.whole(carryBlock("gemini", { signature }));
        }
      }
    }

    const reason = candidate.finishReason;
    if (reason === "MALFORMED_FUNCTION_CALL") {
      w.error("api_error", MALFORMED_CALL);
    } else if (typeof reason === "string") {
      w.stop(this.stopReason(reason));
    } else if (parts.length === 0 && typeof objectOr(data.promptFeedback).blockReason === "string") {
      w.stop("refusal");
    }
    return w.drain();
  }

  finish(): StreamEvent[] {
    return this.writer.finish();
  }

  private stopReason(reason: string): string {
    if (this.writer.hadToolUse) return "tool_use";
    if (reason === "MAX_TOKENS") return "max_tokens";
    if (REFUSAL_REASONS.has(reason)) return "refusal";
    return "end_turn";
  }

  private textKey(): string {
    return `text:${this.textBlock}`;
  }
}
