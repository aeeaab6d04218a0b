// The voice loop over the real speech layer (its native side a fake bridge), a speaker that records
// what it was given and plays sentences when the test says, a scripted chat and a hand-moved clock.
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { replyText, speakable, type SpeakerStream } from "../voice";
import {
  BUSY_RETRY_MS,
  QUESTION_PAUSE_MS,
  STILL_BUSY,
  TICK_MS,
  useVoiceConversation,
  VoiceConversation,
  type ConversationAnswer,
  type ConversationSpeaker,
} from "./conversation";
import { micHolds, speech } from "./index";
import { speechPage, type SpeechPage } from "./testing";
import { takeHold } from "./holds";

class FakeSpeaker implements ConversationSpeaker {
  pushed: string[] = [];
  stops = 0;
  closed = false;
  private sentence?: (s: string, i: number) => void;
  private finish?: (spoken: boolean) => void;
  ended = false;

  stream(options: { onSentence?: (s: string, i: number) => void }): SpeakerStream {
    this.pushed = [];
    this.ended = false;
    this.sentence = options.onSentence;
    const done = new Promise<boolean>((r) => (this.finish = r));
    return { push: (t) => this.pushed.push(t), end: () => (this.ended = true), done };
  }
  // The voice starts its first sentence.
  sound(sentence: string) {
    this.sentence?.(sentence, 0);
  }
  finishStream() {
    this.finish?.(true);
  }
  stop() {
    this.stops++;
  }
  async close() {
    this.closed = true;
  }
}

class Chat {
  asked: string[] = [];
  cancels = 0;
  busy = 0;
  answers = new Map<string, ConversationAnswer>();
  ask(question: string) {
    this.asked.push(question);
    if (this.busy > 0) {
      this.busy--;
      return false;
    }
    return undefined;
  }
  cancel() {
    this.cancels++;
  }
  answerTo(question: string) {
    return this.answers.get(question.replace(/\s+/g, " ").trim()) ?? null;
  }
}

let page: SpeechPage;
let clock: number;
let speaker: FakeSpeaker;
let chat: Chat;
let loop: VoiceConversation;
let segN = 0;

const say = (text: string, final = false, id = `s${segN}`) => page.send({ kind: "segment", id, text, final, startedAt: 0 });
const newSegment = () => `s${++segN}`;
// Moves the clock and the timers together.
const pass = async (ms: number) => {
  clock += ms;
  await vi.advanceTimersByTimeAsync(ms);
};

beforeEach(async () => {
  vi.useFakeTimers();
  page = speechPage();
  clock = 10_000;
  speaker = new FakeSpeaker();
  chat = new Chat();
  loop = new VoiceConversation(chat, speaker, speech, () => clock);
  await loop.start();
});

afterEach(async () => {
  await loop.dispose();
  await vi.runOnlyPendingTimersAsync();
  page.done();
  vi.useRealTimers();
});

// Asks a question and lets the answer arrive and start sounding.
async function answered(question: string, answer: string) {
  say(question, true, newSegment());
  await pass(QUESTION_PAUSE_MS + TICK_MS);
  expect(loop.get().phase).toBe("thinking");
  chat.answers.set(question, { text: answer, done: true });
  loop.update();
  speaker.sound(answer);
  expect(loop.get().phase).toBe("speaking");
}

describe("the voice loop", () => {
  it.each([
    ["Markdown cut at awkward places", "See **[the notes](n.md)**, e.g. this.\n```\ncode. X\n```\n- Then **bold**. Done! And a [[cells|cell note]]."],
    ["an answer longer than the voice says", Array.from({ length: 40 }, (_, i) => `Part ${i} of a *long* answer.`).join(" ")],
  ])("shows and speaks %s as the whole answer at each step", async (_, answer) => {
    say("tell me", true, newSegment());
    await pass(QUESTION_PAUSE_MS + TICK_MS);
    for (let at = 1; at <= answer.length; at += 3) {
      const text = answer.slice(0, at);
      chat.answers.set("tell me", { text, done: false });
      loop.update();
      expect(loop.get().reply).toBe(replyText(text, false));
    }
    chat.answers.set("tell me", { text: answer, done: true });
    loop.update();
    expect(loop.get().reply).toBe(replyText(answer, true));
    expect(speaker.pushed.join("")).toBe(speakable(answer, true));
    expect(loop.wemiText).toBe(speakable(answer, true));
  });

  it("takes a question after a pause, speaks the answer, and listens again", async () => {
    expect(page.starts[0]).toMatchObject({ locale: "en-AU" });
    expect(loop.get().phase).toBe("listening");
    say("what is osmosis", false, newSegment());
    expect(loop.get().heard).toBe("what is osmosis");
    await pass(QUESTION_PAUSE_MS - TICK_MS);
    expect(chat.asked).toEqual([]);
    say("what is osmosis again");
    await pass(QUESTION_PAUSE_MS + TICK_MS);
    expect(chat.asked).toEqual(["what is osmosis again"]);
    expect(loop.get()).toMatchObject({ phase: "thinking", heard: "" });

    chat.answers.set("what is osmosis again", { text: "Water moves across a membrane. It goes", done: false });
    loop.update();
    // The screen shows the answer as it is written; the voice is given whole sentences only.
    expect(loop.get().reply).toBe("Water moves across a membrane. It goes");
    expect(speaker.pushed).toEqual(["Water moves across a membrane."]);
    chat.answers.set("what is osmosis again", { text: "Water moves across a membrane. It goes toward salt.", done: true, cutOff: "Cut short." });
    loop.update();
    expect(speaker.pushed.join("")).toBe("Water moves across a membrane. It goes toward salt.");
    expect(speaker.ended).toBe(true);
    speaker.sound("Water moves across a membrane.");
    expect(loop.get()).toMatchObject({ phase: "speaking", sentence: "Water moves across a membrane." });
    speaker.finishStream();
    await pass(0);
    expect(loop.get()).toMatchObject({ phase: "listening", sentence: "", error: "Cut short." });
  });

  it("never takes a word twice: a partial that grows after it was asked gives only its new words", async () => {
    say("define entropy", false, newSegment());
    await pass(QUESTION_PAUSE_MS + TICK_MS);
    expect(chat.asked).toEqual(["define entropy"]);
    chat.answers.set("define entropy", { text: "", done: true, failed: "No connection." });
    loop.update();
    expect(loop.get()).toMatchObject({ phase: "listening", error: "No connection." });
    say("define entropy in physics", true);
    await pass(QUESTION_PAUSE_MS + TICK_MS);
    expect(chat.asked).toEqual(["define entropy", "in physics"]);
  });

  it.each([
    ["its own sentence heard back", "water moves across a membrane", false],
    ["a stop word", "wait", true],
    ["two own words in a row", "hang on", true],
    ["three own words among the echo", "water moves quickly across big membrane tables", true],
  ])("while speaking, %s %s", async (_, heard, cuts) => {
    await answered("what is osmosis", "Water moves across a membrane.");
    say(heard, false, newSegment());
    expect(loop.get().phase).toBe(cuts ? "listening" : "speaking");
    expect(speaker.stops > 0).toBe(cuts);
  });

  it("drops words heard over the voice that were not a cut-in", async () => {
    await answered("what is osmosis", "Water moves across a membrane.");
    say("water moves", true, newSegment());
    await pass(QUESTION_PAUSE_MS + TICK_MS);
    speaker.finishStream();
    await pass(0);
    await pass(QUESTION_PAUSE_MS + TICK_MS);
    expect(chat.asked).toEqual(["what is osmosis"]);
  });

  it("a cut-in while the answer is still written cancels it", async () => {
    say("tell me about cells", true, newSegment());
    await pass(QUESTION_PAUSE_MS + TICK_MS);
    chat.answers.set("tell me about cells", { text: "Cells are small. They", done: false });
    loop.update();
    speaker.sound("Cells are small.");
    loop.interrupt();
    expect(chat.cancels).toBe(1);
    expect(loop.get()).toMatchObject({ phase: "listening", reply: "", sentence: "" });
    // The stopped stream's late callbacks belong to an answer that is gone.
    speaker.sound("They have parts.");
    speaker.finishStream();
    await pass(0);
    expect(loop.get()).toMatchObject({ phase: "listening", sentence: "" });
  });

  it("talking over a question before its answer sounds asks it again with the new words", async () => {
    say("what is a cell", true, newSegment());
    await pass(QUESTION_PAUSE_MS + TICK_MS);
    expect(loop.get().phase).toBe("thinking");
    say("and the nucleus too", true, newSegment());
    expect(chat.cancels).toBe(1);
    expect(loop.get().phase).toBe("listening");
    await pass(QUESTION_PAUSE_MS + TICK_MS);
    expect(chat.asked).toEqual(["what is a cell", "what is a cell and the nucleus too"]);
  });

  it("asks a busy chat again every 400 ms and gives up after the sixth refusal", async () => {
    chat.busy = 99;
    say("what is mitosis", true, newSegment());
    await pass(QUESTION_PAUSE_MS + TICK_MS);
    for (let i = 0; i < 5; i++) await pass(BUSY_RETRY_MS);
    expect(chat.asked).toHaveLength(6);
    expect(loop.get()).toMatchObject({ phase: "listening", error: STILL_BUSY });
    await pass(BUSY_RETRY_MS * 3);
    expect(chat.asked).toHaveLength(6);
  });

  it("a speech error ends the loop and frees the microphone", async () => {
    page.send({ kind: "error", error: "audio_engine" });
    expect(loop.get()).toMatchObject({ phase: "off", error: "The microphone stopped. Press Speak to start again." });
    await pass(0);
    expect(page.stops).toEqual([1]);
    expect(micHolds.other).toBe(0);
  });

  it("fail() only acts while thinking", async () => {
    loop.fail("Not now.");
    expect(loop.get()).toMatchObject({ phase: "listening", error: null });
    say("explain diffusion", true, newSegment());
    await pass(QUESTION_PAUSE_MS + TICK_MS);
    loop.fail("Not set up.");
    expect(loop.get()).toMatchObject({ phase: "listening", error: "Not set up." });
  });
});

describe("starting the voice loop", () => {
  it("stays off while a lecture recording holds the microphone", async () => {
    loop.end();
    const release = takeHold("recording");
    try {
      await loop.start();
      expect(loop.get()).toMatchObject({ phase: "off", error: "Wemi is recording. Stop the recording to use the mic here." });
      expect(page.starts).toHaveLength(1);
    } finally {
      release();
    }
  });

  it("says why when the native side refuses to listen", async () => {
    loop.end();
    page.done();
    page = speechPage({
      start: () => {
        throw "audio_engine";
      },
    });
    await loop.start();
    expect(loop.get().phase).toBe("off");
    expect(loop.get().error).toBe("The microphone could not start: The microphone could not be opened. Check that an input is connected and try again.");
  });
});

describe("useVoiceConversation", () => {
  it("reports availability, plays the waiting tone only while an answer has no words, and lets go on unmount", async () => {
    const tones: string[] = [];
    const tone = () => {
      tones.push("on");
      return () => tones.push("off");
    };
    const hookSpeaker = new FakeSpeaker();
    const source = new Chat();
    const { result, rerender, unmount } = renderHook(() => useVoiceConversation(source, { speaker: () => hookSpeaker, tone }));
    await act(() => pass(0));
    expect(result.current).toMatchObject({ availability: "available", on: false });
    await act(async () => result.current.start());
    await act(() => pass(0));
    expect(result.current).toMatchObject({ on: true, phase: "listening" });
    await act(async () => say("what is a gene", true, newSegment()));
    await act(() => pass(QUESTION_PAUSE_MS + TICK_MS));
    expect(result.current.phase).toBe("thinking");
    expect(tones).toEqual(["on"]);
    // A new chunk of the answer reaches the loop on the screen's next render.
    source.answers.set("what is a gene", { text: "A gene is a stretch of DNA.", done: true });
    rerender();
    expect(result.current.reply).toBe("A gene is a stretch of DNA.");
    expect(hookSpeaker.pushed).toEqual(["A gene is a stretch of DNA."]);
    expect(tones).toEqual(["on", "off"]);
    unmount();
    expect(hookSpeaker.closed).toBe(true);
  });
});
