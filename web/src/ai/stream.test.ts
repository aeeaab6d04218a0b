import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { InvokeError, installFakeBridge, restoreBridge, type FakeBridge } from "../shell";
import { providerAdapter } from "./adapters";
import { AdapterError, ClaudeApiError } from "./errors";
import openaiStream from "./fixtures/openai-reasoning-tool-call.json";
import { streamChat, type StreamOptions } from "./stream";
import type { AnthropicRequest, ChatProgress, ProviderAdapter, StreamEvent } from "./types";

const body: AnthropicRequest = {
  model: "claude-sonnet-5",
  max_tokens: 1024,
  messages: [{ role: "user", content: "What is mitosis?" }],
};

const answer: StreamEvent[] = [
  { event: "message_start", data: { type: "message_start", message: { model: "claude-sonnet-5" } } },
  { event: "content_block_start", data: { index: 0, content_block: { type: "text", text: "" } } },
  { event: "ping", data: { type: "ping" } },
  { event: "content_block_delta", data: { index: 0, delta: { type: "text_delta", text: "Cell " } } },
  { event: "content_block_delta", data: { index: 0, delta: { type: "text_delta", text: "division." } } },
  { event: "content_block_stop", data: { index: 0 } },
  { event: "message_delta", data: { delta: { stop_reason: "end_turn" } } },
  { event: "message_stop", data: { type: "message_stop" } },
];

const finalAnswer = { content: [{ type: "text", text: "Cell division." }], stop_reason: "end_turn", model: "claude-sonnet-5" };

type Send = (message: unknown) => void;

// Answers `claude_stream` by sending `messages` on the call's channel, then resolving with null
// (or rejecting with `fail`), as the native command does once its stream has ended.
function serve(fake: FakeBridge, messages: unknown[], fail?: string): void {
  fake.on("claude_stream", (args, ctx) => {
    for (const m of messages) ctx.send((args as { onEvent: unknown }).onEvent, m);
    if (fail !== undefined) throw fail;
    return null;
  });
}

// Holds `claude_stream` open: the test sends messages and ends the command when it wants.
function hold(fake: FakeBridge): { send: Send; answer: () => void; called: Promise<void> } {
  let send: Send = () => {};
  let answer: () => void = () => {};
  let called: () => void = () => {};
  const calledPromise = new Promise<void>((r) => (called = r));
  fake.on("claude_stream", (args, ctx) => {
    send = (m) => ctx.send((args as { onEvent: unknown }).onEvent, m);
    called();
    return new Promise((resolve) => (answer = () => resolve(null)));
  });
  return { send: (m) => send(m), answer: () => answer(), called: calledPromise };
}

async function failure(promise: Promise<unknown>): Promise<unknown> {
  return promise.then(
    () => {
      throw new Error("expected the stream to fail");
    },
    (e: unknown) => e,
  );
}

// Whether a promise has settled, after letting pending callbacks run.
async function settledState(promise: Promise<unknown>): Promise<"pending" | "resolved" | "rejected"> {
  let state: "pending" | "resolved" | "rejected" = "pending";
  promise.then(
    () => (state = "resolved"),
    () => (state = "rejected"),
  );
  await vi.advanceTimersByTimeAsync(0);
  return state;
}

describe("streamChat", () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge();
  });
  afterEach(() => {
    vi.useRealTimers();
    restoreBridge();
  });

  it("assembles the events in order, reports progress and closes the channel at the end", async () => {
    serve(fake, [...answer, { event: "__end" }]);
    const progress: ChatProgress[] = [];
    const message = await streamChat(body, ["beta-1"], (p) => progress.push(p));
    expect(message).toEqual(finalAnswer);
    expect(progress).toEqual([
      { type: "text", delta: "Cell " },
      { type: "text", delta: "division." },
      { type: "block_end" },
    ]);
    expect(fake.calls).toHaveLength(1);
    expect(fake.calls[0].cmd).toBe("claude_stream");
    expect(fake.calls[0].args).toEqual({ body, betas: ["beta-1"], onEvent: { __channel: 1 } });
    expect(fake.openChannels()).toBe(0);
  });

  it.each([
    { name: "no route", via: undefined, sent: undefined },
    { name: "a null route", via: null, sent: undefined },
    { name: "Anthropic named", via: "anthropic", sent: undefined },
    { name: "hosted allowance", via: "trial", sent: "trial" },
    { name: "another provider", via: "gemini", sent: "gemini" },
  ])("sends via only for a route other than Anthropic: $name", async ({ via, sent }) => {
    serve(fake, [{ event: "__end" }]);
    await streamChat(body, [], () => {}, undefined, { via });
    expect((fake.calls[0].args as Record<string, unknown>).via).toBe(sent);
    expect("via" in (fake.calls[0].args as object)).toBe(sent !== undefined);
  });

  it.each([
    { name: "status, message and code", data: { status: 429, message: "Slow down", code: "rate" }, message: "Slow down", status: 429, code: "rate" },
    { name: "no data", data: undefined, message: "Couldn't reach the Claude API", status: 0, code: undefined },
    { name: "status as text", data: { status: "429", message: "Busy" }, message: "Busy", status: 429, code: undefined },
    { name: "ill-typed fields", data: { status: "soon", message: 7, code: 3 }, message: "Couldn't reach the Claude API", status: 0, code: undefined },
    { name: "no key", data: { status: 400, message: "Add your own AI key in Settings", code: "no_key" }, message: "Add your own AI key in Settings", status: 400, code: "no_key" },
  ])("an __error message rejects with a ClaudeApiError: $name", async ({ data, message, status, code }) => {
    serve(fake, [answer[0], data === undefined ? { event: "__error" } : { event: "__error", data }]);
    const e = (await failure(streamChat(body, [], () => {}))) as ClaudeApiError;
    expect(e).toBeInstanceOf(ClaudeApiError);
    expect({ message: e.message, status: e.status, code: e.code, provider: e.provider }).toEqual({ message, status, code, provider: "anthropic" });
    expect(fake.openChannels()).toBe(0);
  });

  it.each([
    { name: "own Anthropic key", options: {}, provider: "anthropic" },
    { name: "hosted allowance", options: { via: "trial" }, provider: "anthropic" },
    { name: "OpenAI with its adapter", options: { via: "openai", adapter: providerAdapter("openai", { deep: false, model: "gpt-5-mini" }) }, provider: "openai" },
  ])("an error leaving the client names the provider: $name", async ({ options, provider }) => {
    serve(fake, [{ event: "__error", data: { status: 401, message: "Bad key" } }]);
    const e = (await failure(streamChat(body, [], () => {}, undefined, options as StreamOptions))) as ClaudeApiError;
    expect(e.provider).toBe(provider);
  });

  it("keeps a provider the error already carries", async () => {
    const adapter: ProviderAdapter = {
      provider: "openai",
      toRequest: (b) => b,
      translator: () => ({
        push: () => {
          const e = new ClaudeApiError("from elsewhere", 500);
          e.provider = "xai";
          throw e;
        },
        finish: () => [],
      }),
    };
    serve(fake, [{ event: "response.created", data: {} }]);
    const e = (await failure(streamChat(body, [], () => {}, undefined, { via: "openai", adapter }))) as ClaudeApiError;
    expect(e.provider).toBe("xai");
  });

  it("rejects with an error event inside the stream, typed by its error type", async () => {
    serve(fake, [answer[0], { event: "error", data: { type: "error", error: { type: "overloaded_error", message: "Overloaded" } } }, { event: "__end" }]);
    const e = (await failure(streamChat(body, [], () => {}))) as ClaudeApiError;
    expect([e.message, e.status, e.provider]).toEqual(["Overloaded", 529, "anthropic"]);
  });

  it("rejects with the command's own error when the request could not be built", async () => {
    serve(fake, [], "Unknown AI provider");
    const e = await failure(streamChat(body, [], () => {}, undefined, { via: "Trial" }));
    expect(e).toBeInstanceOf(InvokeError);
    expect((e as Error).message).toBe("Unknown AI provider");
    expect(fake.openChannels()).toBe(0);
  });

  it("ignores messages that are not objects", async () => {
    serve(fake, ["junk", null, 5, [1, 2], ...answer, { event: "__end" }]);
    expect(await streamChat(body, [], () => {})).toEqual(finalAnswer);
  });

  it("settles once: nothing after the end message changes the answer", async () => {
    const progress: ChatProgress[] = [];
    serve(fake, [...answer, { event: "__end" }, { event: "__error", data: { status: 500, message: "late" } }, answer[3]]);
    expect(await streamChat(body, [], (p) => progress.push(p))).toEqual(finalAnswer);
    expect(progress.filter((p) => p.type === "text")).toHaveLength(2);
  });

  it("settles once: an error message wins over a later end", async () => {
    serve(fake, [{ event: "__error", data: { status: 529, message: "Overloaded" } }, ...answer, { event: "__end" }]);
    await expect(streamChat(body, [], () => {})).rejects.toThrow("Overloaded");
  });

  it("rejects with the progress function's own error", async () => {
    serve(fake, [...answer, { event: "__end" }]);
    const boom = new Error("view went away");
    await expect(
      streamChat(body, [], () => {
        throw boom;
      }),
    ).rejects.toBe(boom);
  });

  describe("end grace after the command answered", () => {
    beforeEach(() => {
      vi.useFakeTimers();
    });

    it("resolves when the end message arrives just before the second is up", async () => {
      const stream = hold(fake);
      const result = streamChat(body, [], () => {});
      await stream.called;
      for (const m of answer) stream.send(m);
      stream.answer();
      await vi.advanceTimersByTimeAsync(999);
      expect(await settledState(result)).toBe("pending");
      stream.send({ event: "__end" });
      expect(await result).toEqual(finalAnswer);
      expect(fake.openChannels()).toBe(0);
    });

    it("rejects as unreachable when neither end nor error arrived within the second", async () => {
      const stream = hold(fake);
      const result = streamChat(body, [], () => {});
      const caught = failure(result);
      await stream.called;
      for (const m of answer) stream.send(m);
      stream.answer();
      await vi.advanceTimersByTimeAsync(999);
      expect(await settledState(result)).toBe("pending");
      await vi.advanceTimersByTimeAsync(1);
      const e = (await caught) as ClaudeApiError;
      expect(e).toBeInstanceOf(ClaudeApiError);
      expect([e.message, e.status, e.code, e.provider]).toEqual(["Couldn't reach the Claude API", 0, undefined, "anthropic"]);
      expect(fake.openChannels()).toBe(0);
      // A straggler after the grace changes nothing.
      stream.send({ event: "__end" });
    });

    it("starts no grace while the command is still running", async () => {
      const stream = hold(fake);
      const result = streamChat(body, [], () => {});
      await stream.called;
      stream.send(answer[0]);
      await vi.advanceTimersByTimeAsync(60_000);
      expect(await settledState(result)).toBe("pending");
      stream.send({ event: "__end" });
      await expect(result).resolves.toEqual({ content: [], stop_reason: null, model: "claude-sonnet-5" });
    });

    it("leaves no timer behind once the end message has arrived", async () => {
      serve(fake, [{ event: "__end" }]);
      await streamChat(body, [], () => {});
      await vi.advanceTimersByTimeAsync(0);
      expect(vi.getTimerCount()).toBe(0);
    });
  });

  describe("abort", () => {
    it("rejects at once with the abort reason when already aborted, sending nothing", async () => {
      const controller = new AbortController();
      const reason = new Error("student left");
      controller.abort(reason);
      await expect(streamChat(body, [], () => {}, controller.signal)).rejects.toBe(reason);
      expect(fake.calls).toHaveLength(0);
    });

    it("falls back to an AbortError when the signal carries no reason", async () => {
      const signal = { aborted: true, reason: undefined } as unknown as AbortSignal;
      const e = (await failure(streamChat(body, [], () => {}, signal))) as DOMException;
      expect([e.name, e.message]).toEqual(["AbortError", "The request was aborted"]);
    });

    it("rejects with the reason after the last text but before the end, and ignores the rest", async () => {
      const stream = hold(fake);
      const controller = new AbortController();
      const progress: ChatProgress[] = [];
      const result = streamChat(body, [], (p) => progress.push(p), controller.signal);
      await stream.called;
      for (const m of answer.slice(0, 5)) stream.send(m);
      controller.abort("stop");
      await expect(result).rejects.toBe("stop");
      expect(fake.openChannels()).toBe(0);
      stream.send(answer[5]);
      stream.send({ event: "__end" });
      stream.answer();
      expect(progress).toEqual([
        { type: "text", delta: "Cell " },
        { type: "text", delta: "division." },
      ]);
    });

    it("an abort after the answer changes nothing", async () => {
      serve(fake, [...answer, { event: "__end" }]);
      const controller = new AbortController();
      const message = await streamChat(body, [], () => {}, controller.signal);
      controller.abort("too late");
      expect(message).toEqual(finalAnswer);
    });
  });

  describe("with a provider adapter", () => {
    it("refuses before anything is sent when the adapter cannot translate the request", async () => {
      serve(fake, [{ event: "__end" }]);
      const pdf: AnthropicRequest = {
        ...body,
        messages: [{ role: "user", content: [{ type: "document", source: { type: "base64", media_type: "application/pdf", data: "JVBER" } }] }],
      };
      const adapter = providerAdapter("xai", { deep: false, model: "grok-4" });
      const e = await failure(streamChat(pdf, [], () => {}, undefined, { via: "xai", adapter }));
      expect(e).toBeInstanceOf(AdapterError);
      expect((e as Error).message).toBe("Grok can't take a PDF as pages. Its text has to be sent instead.");
      expect(fake.calls).toHaveLength(0);
      expect(fake.openChannels()).toBe(0);
    });

    it("sends the translated body and assembles the provider's events", async () => {
      serve(fake, [...openaiStream, { event: "__end" }]);
      const adapter = providerAdapter("openai", { deep: true, model: "gpt-5-mini" });
      const progress: ChatProgress[] = [];
      const message = await streamChat(body, [], (p) => progress.push(p), undefined, { via: "openai", adapter });
      expect(fake.calls[0].args).toMatchObject({
        via: "openai",
        body: { model: "claude-sonnet-5", input: [{ role: "user", content: [{ type: "input_text", text: "What is mitosis?" }] }] },
      });
      expect(message).toEqual({
        content: [
          { type: "thinking", thinking: "Checking the notes first." },
          { type: "redacted_thinking", data: 'tuvora-carry:openai:{"encrypted_content":"gAAAAABoEnc1","id":"rs_01"}' },
          { type: "text", text: "I'll look that up." },
          { type: "tool_use", id: "call_Kx7", name: "search_notes", input: { query: "mitosis" } },
        ],
        stop_reason: "tool_use",
        model: "gpt-5-mini-2025-08-07",
      });
      expect(progress).toEqual([
        { type: "thinking", delta: "Checking the notes" },
        { type: "thinking", delta: " first." },
        { type: "text", delta: "I'll look that" },
        { type: "text", delta: " up." },
        { type: "block_end" },
      ]);
    });

    it("hands the translator's final events to the message before it finishes", async () => {
      // The stream breaks off without a completion event; the end still closes the message.
      serve(fake, [...openaiStream.slice(0, 12), { event: "__end" }]);
      const adapter = providerAdapter("openai", { deep: false, model: "gpt-5-mini" });
      const message = await streamChat(body, [], () => {}, undefined, { via: "openai", adapter });
      expect(message.stop_reason).toBe("end_turn");
      expect(message.content.at(-1)).toEqual({ type: "text", text: "I'll look that up." });
    });

    it("fails with a provider's error event, typed and named by provider", async () => {
      serve(fake, [
        { event: "response.created", data: { type: "response.created", response: { model: "gpt-5" } } },
        { event: "response.failed", data: { type: "response.failed", response: { error: { code: "insufficient_quota", message: "You exceeded your current quota" } } } },
        { event: "__end" },
      ]);
      const adapter = providerAdapter("openai", { deep: false, model: "gpt-5" });
      const e = (await failure(streamChat(body, [], () => {}, undefined, { via: "openai", adapter }))) as ClaudeApiError;
      expect([e.message, e.status, e.code, e.provider]).toEqual(["You exceeded your current quota", 429, "billing", "openai"]);
    });
  });
});
