// The turn cycle with a fake speech layer, a fake voice that plays when the test says, a scripted chat
// and fake timers.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TurnEvent, TurnRequest, TurnResult } from "../ai";
import type { SpeechHandle, StartOptions } from "../speech";
import type { SpeakerStream, SpeakOptions } from "../voice";
import { CallSpeaker, Conversation, MIC_STOPPED_TALK, TurnListener, callMessages, type ListenerDeps, type VoiceLike } from "./engine";

class FakeSpeech {
  starts: StartOptions[] = [];
  stops = 0;
  refuse: Error | null = null;
  availability = async () => "available" as const;
  start = async (o: StartOptions): Promise<SpeechHandle> => {
    if (this.refuse) throw this.refuse;
    this.starts.push(o);
    return { stop: async () => void this.stops++ };
  };
  say(id: string, text: string, final = false) {
    this.starts.at(-1)!.onSegment({ id, text, final, startedAt: 0 });
  }
}

class FakeVoice implements VoiceLike {
  pushed: string[][] = [];
  stops = 0;
  canSpeak = true;
  private open: { finish: (whole: boolean) => void; options: SpeakOptions; ended: boolean } | null = null;
  async say() {
    return true;
  }
  stream(options: SpeakOptions = {}): SpeakerStream {
    const pushed: string[] = [];
    this.pushed.push(pushed);
    let finish!: (whole: boolean) => void;
    const done = new Promise<boolean>((r) => (finish = r));
    const entry = { finish, options, ended: false };
    this.open = entry;
    if (!this.canSpeak) finish(true);
    return { push: (t) => pushed.push(t), end: () => (entry.ended = true), done };
  }
  sound(sentence: string) {
    this.open?.options.onSentence?.(sentence, 0);
  }
  finish() {
    this.open?.finish(true);
  }
  stop() {
    this.stops++;
    this.open?.finish(false);
  }
  async close() {}
}

// A chat whose replies the test streams and ends by hand.
class Chat {
  requests: TurnRequest[] = [];
  signals: (AbortSignal | undefined)[] = [];
  private current: { onEvent?: (e: TurnEvent) => void; resolve: (r: TurnResult) => void; reject: (e: unknown) => void; text: string; signal?: AbortSignal } | null = null;
  ask = (request: TurnRequest, onEvent?: (e: TurnEvent) => void, signal?: AbortSignal) => {
    this.requests.push(request);
    this.signals.push(signal);
    return new Promise<TurnResult>((resolve, reject) => {
      this.current = { onEvent, resolve, reject, text: "", signal };
      signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
    });
  };
  write(delta: string) {
    this.current!.text += delta;
    this.current!.onEvent?.({ type: "text", delta });
  }
  finish(text = this.current!.text) {
    this.current!.resolve({ text } as TurnResult);
  }
  fail(message: string) {
    this.current!.reject(new Error(message));
  }
  aborted(n: number) {
    return this.signals[n]?.aborted ?? false;
  }
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("TurnListener", () => {
  const make = (gate: string | null = null) => {
    const speech = new FakeSpeech();
    const turns: [string, number, number][] = [];
    const deps: ListenerDeps = { speech, gate: () => gate, now: () => Date.now() };
    const ear = new TurnListener((...t) => turns.push(t), deps);
    return { speech, turns, ear };
  };

  it("ends the turn after two seconds of nothing new, finals in order and the partial last", async () => {
    const { speech, turns, ear } = make();
    const t0 = Date.now();
    ear.listen();
    await flush();
    expect(speech.starts[0].locale).toBe("en-AU");
    speech.say("a", "the cell", false);
    speech.say("a", "the cell wall", true);
    speech.say("b", "  holds   water", false);
    expect(ear.get().heard).toBe("the cell wall holds water");
    await vi.advanceTimersByTimeAsync(1950);
    expect(turns).toEqual([]);
    speech.say("b", "holds water in", false);
    await vi.advanceTimersByTimeAsync(2000);
    expect(turns).toEqual([]);
    await vi.advanceTimersByTimeAsync(300);
    expect(turns.map(([text, from]) => [text, from])).toEqual([["the cell wall holds water in", t0]]);
    // Two seconds after the last change (at 1950 ms), at the next quarter-tick.
    expect(turns[0][2] - t0).toBeGreaterThan(3950);
    expect(turns[0][2] - t0).toBeLessThanOrEqual(4100);
    expect(ear.get()).toMatchObject({ listening: false, heard: "" });
    expect(speech.stops).toBe(1);
  });

  it("waits while nothing is heard, and close drops the turn", async () => {
    const { speech, turns, ear } = make();
    ear.listen();
    ear.listen();
    await flush();
    expect(speech.starts.length).toBe(1);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(ear.get().listening).toBe(true);
    speech.say("a", "hello", true);
    ear.close();
    await vi.advanceTimersByTimeAsync(5000);
    expect(turns).toEqual([]);
    expect(speech.stops).toBe(1);
  });

  it.each([
    ["the gate refuses", "A lecture is being recorded.", null, null, "A lecture is being recorded."],
    ["permission is denied", null, "permission_denied", null, "isn't allowed to use the microphone"],
    ["the session stops", null, "interrupted", null, MIC_STOPPED_TALK],
    ["the start fails", null, null, new Error("busy device"), "The microphone could not start: busy device"],
  ] as const)("shows an error when %s", async (_, gate, code, refuse, message) => {
    const { speech, ear } = make(gate);
    speech.refuse = refuse;
    ear.listen();
    await flush();
    if (code) speech.starts[0].onError(code);
    expect(ear.get().error).toContain(message);
    expect(ear.get().listening).toBe(false);
  });
});

describe("callMessages", () => {
  it("opens with the brief and the opener and merges turns of one role", () => {
    expect(
      callMessages("BRIEF", "Go.", [
        { who: "you", text: "a", at: 0 },
        { who: "wemi", text: "b", at: 0 },
        { who: "wemi", text: "c", at: 0 },
        { who: "you", text: "d", at: 0 },
      ]),
    ).toEqual([
      { role: "user", content: "BRIEF\n\nGo.\n\na" },
      { role: "assistant", content: "b\n\nc" },
      { role: "user", content: "d" },
    ]);
  });
});

describe("Conversation", () => {
  const make = () => {
    const speech = new FakeSpeech();
    const voice = new FakeVoice();
    const chat = new Chat();
    const call = new Conversation(
      { brief: (m) => `BRIEF ${m}`, opener: "Ask me." },
      { speech, gate: () => null, ask: chat.ask, voice: new CallSpeaker(voice), rules: () => [{ unit: "X", name: "Essay", ai: "limited" }] },
    );
    return { speech, voice, chat, call };
  };

  it("opens, speaks sentences as they stream, keeps verdict and card off the voice and listens after", async () => {
    const { speech, voice, chat, call } = make();
    call.begin("notes");
    expect(call.get()).toMatchObject({ phase: "thinking", started: true });
    expect(chat.requests[0]).toMatchObject({ messages: [{ role: "user", content: "BRIEF notes\n\nAsk me." }], mode: "quick", rules: [{ unit: "X", name: "Essay", ai: "limited" }] });
    chat.write("Explain osmosis. What");
    expect(voice.pushed[0]).toEqual(["Explain osmosis."]);
    voice.sound("Explain osmosis.");
    expect(call.get().phase).toBe("speaking");
    chat.write(" moves?");
    chat.finish();
    await flush();
    expect(voice.pushed[0]).toEqual(["Explain osmosis.", " What moves?"]);
    expect(call.get().phase).toBe("speaking");
    voice.finish();
    await flush();
    expect(call.get().phase).toBe("listening");
    speech.say("s", "water moves across", true);
    await vi.advanceTimersByTimeAsync(2300);
    expect(chat.requests[1].messages.at(-1)).toEqual({ role: "user", content: "water moves across" });
    chat.write("Partly right. Good.\nVER");
    expect(call.get().reply).toBe("Partly right. Good.");
    chat.write("DICT: partly\nCARD: What crosses? || Water\n");
    chat.finish();
    await flush();
    expect(voice.pushed[1].join("")).toBe("Partly right. Good.");
    const turns = call.get().turns;
    expect(turns.map((t) => [t.who, t.text, t.verdict])).toEqual([
      ["wemi", "Explain osmosis. What moves?", undefined],
      ["you", "water moves across", "partly"],
      ["wemi", "Partly right. Good.", undefined],
    ]);
    expect(turns[2].card).toEqual({ front: "What crosses?", back: "Water" });
  });

  it("with no usable voice, shows the reply and listens straight after it", async () => {
    const { voice, chat, call } = make();
    voice.canSpeak = false;
    call.begin("");
    chat.write("Hello there.");
    chat.finish();
    await flush();
    expect(call.get().phase).toBe("listening");
    expect(call.ear.get().listening).toBe(true);
  });

  it("a failed opening stops at idle with the message; a cut-off reply is kept and the call goes on", async () => {
    const first = make();
    first.call.begin("");
    first.chat.fail("Couldn't reach the Claude API");
    await flush();
    expect(first.call.get()).toMatchObject({ phase: "idle", error: "Couldn't reach the Claude API", turns: [] });

    const second = make();
    second.call.begin("");
    second.chat.write("Osmosis is the");
    second.chat.fail("Couldn't reach the Claude API");
    await flush();
    expect(second.call.get().turns.map((t) => t.text)).toEqual(["Osmosis is the"]);
    expect(second.call.get().error).toBe("That reply was cut off. Couldn't reach the Claude API. Check your connection, then ask again.");
    expect(second.voice.pushed[0]).toEqual(["Osmosis is the"]);
    second.voice.finish();
    await flush();
    expect(second.call.get().phase).toBe("listening");
  });

  it("a typed turn stops the voice and the reply at once; interrupt and end keep what was said", async () => {
    const { speech, voice, chat, call } = make();
    call.begin("");
    chat.write("First idea. Second");
    call.send("  wait, what is a membrane?  ");
    expect(chat.aborted(0)).toBe(true);
    expect(voice.stops).toBe(1);
    expect(call.get().turns.map((t) => [t.who, t.text])).toEqual([
      ["wemi", "First idea. Second"],
      ["you", "wait, what is a membrane?"],
    ]);
    expect(chat.requests.length).toBe(2);
    chat.write("A membrane is a wall.");
    call.interrupt();
    await flush();
    expect(call.get().phase).toBe("listening");
    expect(speech.starts.length).toBe(1);
    const turns = call.end();
    expect(turns.map((t) => t.text)).toEqual(["First idea. Second", "wait, what is a membrane?", "A membrane is a wall."]);
    expect(call.get()).toMatchObject({ phase: "idle", started: false });
    expect(speech.stops).toBe(1);
    call.send("   ");
    expect(chat.requests.length).toBe(2);
  });
});
