// The shapes that travel through a chat request: the Anthropic Messages request the interface builds
// for every provider, the streamed messages of `claude_stream`, and the assembled answer.
import type { JsonObject } from "./json";

// The four providers a student can hold a key for, in their fixed order.
export const PROVIDERS = ["anthropic", "openai", "gemini", "xai"] as const;
export type ProviderId = (typeof PROVIDERS)[number];

// One content block of a message. Only `type` is common to all; the rest depends on the type
// (text, image, document, tool_use, tool_result, thinking, redacted_thinking, ...).
export type ContentBlock = JsonObject & { type: string };

export interface ChatMessage {
  role: string;
  content: string | ContentBlock[];
}

export interface ToolDefinition {
  name: string;
  description?: string;
  input_schema: unknown;
}

// An Anthropic Messages request body. Fields beyond these pass through untouched to Anthropic and
// are not carried over to other providers.
export interface AnthropicRequest {
  model: string;
  max_tokens: number;
  system?: string | JsonObject[];
  messages: ChatMessage[];
  tools?: ToolDefinition[];
  [field: string]: unknown;
}

// One message of the chat stream's channel, and equally one Anthropic-style streaming event.
export interface StreamEvent {
  event: string;
  data?: unknown;
}

// What the caller hears while the answer arrives.
export type ChatProgress =
  | { type: "text"; delta: string }
  | { type: "thinking"; delta: string }
  | { type: "citation"; citation: JsonObject }
  | { type: "block_end" };

export type OnProgress = (progress: ChatProgress) => void;

// The assembled answer of one request.
export interface FinalMessage {
  content: ContentBlock[];
  stop_reason: string | null;
  model: string | null;
}

// Turns one streamed request's provider events into Anthropic-style events. Made fresh for every
// request: `push` takes each streamed message in arrival order, `finish` is called once at the end.
export interface StreamTranslator {
  push(message: StreamEvent): StreamEvent[];
  finish(): StreamEvent[];
}

// A provider's request adapter: translates the Anthropic request into the provider's own body
// (throwing AdapterError when it cannot) and makes the translator for the answer's events.
export interface ProviderAdapter {
  provider: ProviderId;
  toRequest(body: AnthropicRequest): unknown;
  translator(): StreamTranslator;
}
