// Typed wrappers of the AI commands. Nothing else in this folder names a command.
import { invoke, type Channel } from "../shell";
import type { StreamEvent } from "./types";

// The arguments of one chat stream. `via` is left out for Anthropic on the student's own key.
export interface ClaudeStreamArgs {
  body: unknown;
  betas: string[];
  onEvent: Channel<unknown>;
  via?: string;
}

// A channel message of the chat stream: the provider's own events, then exactly one `__end` or
// `__error` (whose data is `{status, message, code?}`).
export type ClaudeEvent = StreamEvent;

// Sends one chat request through the native stream. Resolves with null once the stream has ended
// (its end or error message was sent); rejects with the command's error text when the request could
// not be built, in which case no channel message was sent.
export function claudeStream(args: ClaudeStreamArgs): Promise<null> {
  const payload: Record<string, unknown> = { body: args.body, betas: args.betas, onEvent: args.onEvent };
  if (args.via !== undefined) payload.via = args.via;
  return invoke<null>("claude_stream", payload);
}
