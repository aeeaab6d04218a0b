// The interface's half of the chat stream: sends one Anthropic Messages request through the native
// command on a fresh channel, translates the answer's events when the provider is not Anthropic,
// assembles the final message and settles exactly once.
import { Channel } from "../shell";
import { claudeStream } from "./api";
import { MessageAssembler } from "./assembler";
import { ClaudeApiError } from "./errors";
import { isObject, numberOr0 } from "./json";
import type { AnthropicRequest, FinalMessage, OnProgress, ProviderAdapter, StreamEvent } from "./types";

export interface StreamOptions {
  // The route: absent for Anthropic on the student's own key, "trial" for the hosted allowance, a
  // provider id otherwise.
  via?: string | null;
  adapter?: ProviderAdapter;
}

// How long to wait after the command has answered for an end or error message that is still on its
// way. Channel messages and the command's answer travel separately, so the answer may come first.
export const END_GRACE_MS = 1000;

const UNREACHABLE = "Couldn't reach the Claude API";

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("The request was aborted", "AbortError");
}

export async function streamChat(
  body: AnthropicRequest,
  betas: string[],
  onProgress: OnProgress,
  signal?: AbortSignal,
  options: StreamOptions = {},
): Promise<FinalMessage> {
  if (signal?.aborted) throw abortReason(signal);

  const route = options.via ?? undefined;
  const provider = route !== undefined && route !== "trial" ? route : "anthropic";
  const tagged = (error: unknown): unknown => {
    if (error instanceof ClaudeApiError && error.provider === undefined) error.provider = provider;
    return error;
  };

  let request: unknown;
  try {
    request = options.adapter ? options.adapter.toRequest(body) : body;
  } catch (error) {
    throw tagged(error);
  }

  const translator = options.adapter?.translator() ?? null;
  const assembler = new MessageAssembler(onProgress);

  return new Promise<FinalMessage>((resolve, reject) => {
    let settled = false;
    let grace: ReturnType<typeof setTimeout> | undefined;
    let channel: Channel<unknown> | undefined;

    const onAbort = () => fail(abortReason(signal!));

    const settle = () => {
      settled = true;
      signal?.removeEventListener("abort", onAbort);
      if (grace !== undefined) clearTimeout(grace);
      // The native stream has no cancel; closing the channel drops whatever it still sends.
      channel?.close();
    };
    const fail = (error: unknown) => {
      if (settled) return;
      settle();
      reject(tagged(error));
    };
    const succeed = (message: FinalMessage) => {
      if (settled) return;
      settle();
      resolve(message);
    };

    const onMessage = (raw: unknown) => {
      if (settled || !isObject(raw)) return;
      const message = raw as unknown as StreamEvent;
      try {
        if (message.event === "__end") {
          for (const event of translator?.finish() ?? []) assembler.handle(event);
          succeed(assembler.finish());
        } else if (message.event === "__error") {
          const data = isObject(message.data) ? message.data : {};
          const text = typeof data.message === "string" ? data.message : UNREACHABLE;
          const code = typeof data.code === "string" ? data.code : undefined;
          fail(new ClaudeApiError(text, numberOr0(data.status), code));
        } else {
          for (const event of translator ? translator.push(message) : [message]) assembler.handle(event);
        }
      } catch (error) {
        fail(error);
      }
    };

    channel = new Channel<unknown>(onMessage);
    signal?.addEventListener("abort", onAbort);

    const via = route !== "anthropic" ? route : undefined;
    claudeStream({ body: request, betas, onEvent: channel, via }).then(
      () => {
        if (settled) return;
        grace = setTimeout(() => fail(new ClaudeApiError(UNREACHABLE, 0)), END_GRACE_MS);
      },
      (error: unknown) => fail(error),
    );
  });
}
