// The AI feature's public surface: the chat stream client, the provider request adapters, the
// errors a chat request can fail with, and the shapes that travel through it.
export { streamChat, END_GRACE_MS, type StreamOptions } from "./stream";
export { MessageAssembler } from "./assembler";
export { ClaudeApiError, AdapterError, errorTypeStatus } from "./errors";
export {
  providerAdapter,
  AnthropicEventWriter,
  GeminiTranslator,
  ResponsesTranslator,
  toGeminiRequest,
  toResponsesRequest,
  carryBlock,
  readCarry,
  CARRY_PREFIX,
  MADE_UP_CALL_PREFIX,
  type AdapterOptions,
  type ResponsesProvider,
} from "./adapters";
export { claudeStream, type ClaudeEvent, type ClaudeStreamArgs } from "./api";
export {
  PROVIDERS,
  type AnthropicRequest,
  type ChatMessage,
  type ChatProgress,
  type ContentBlock,
  type FinalMessage,
  type OnProgress,
  type ProviderAdapter,
  type ProviderId,
  type StreamEvent,
  type StreamTranslator,
  type ToolDefinition,
} from "./types";
