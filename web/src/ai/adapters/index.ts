// The request adapter of each provider. Every chat request is built as an Anthropic Messages request;
// for the other providers the adapter translates it before sending and translates the answer back.
import type { AnthropicRequest, ProviderAdapter, StreamEvent, StreamTranslator } from "../types";
import { GeminiTranslator, toGeminiRequest } from "./gemini";
import { ResponsesTranslator, toResponsesRequest } from "./responses";

export interface AdapterOptions {
  // The deep-thinking mode of the turn.
  deep: boolean;
  // The model id of the turn, used for the message when the stream does not name one.
  model: string;
}

export function providerAdapter(provider: string, { deep, model }: AdapterOptions): ProviderAdapter {
  switch (provider) {
    case "openai":
    case "xai":
      return {
        provider,
        toRequest: (body: AnthropicRequest) => toResponsesRequest(body, { provider, deep }),
        translator: () => new ResponsesTranslator(provider, model),
      };
    case "gemini":
      return {
        provider,
        toRequest: (body: AnthropicRequest) => toGeminiRequest(body, { deep }),
        translator: () => new GeminiTranslator(model),
      };
    default:
      return { provider: "anthropic", toRequest: (body: AnthropicRequest) => body, translator: passThrough };
  }
}

// Anthropic's own events need no translation.
function passThrough(): StreamTranslator {
  return { push: (message: StreamEvent) => [message], finish: () => [] };
}

export { AnthropicEventWriter } from "./writer";
export { GeminiTranslator, toGeminiRequest } from "./gemini";
export { ResponsesTranslator, toResponsesRequest, type ResponsesProvider } from "./responses";
export {
  carryBlock,
  contentBlocks,
  documentText,
  pdfFileName,
  readCarry,
  systemText,
  toolResultParts,
  CARRY_PREFIX,
  MADE_UP_CALL_PREFIX,
} from "./shared";
