// Talking from the popover: the answer read back from the chat "main" publishes, when "Speak" may
// start, the talk bound to the popover (a scripted microphone and a voice that plays when told),
// and the page with the talk in place of the chat and the composer.
import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { StartOptions } from "../speech";
import type { SpeakerStream } from "../voice";
import { INITIAL_CHAT, type ChatMessage, type ChatSnapshot, type Intent, type Said } from "./bridge";
import { PopoverView } from "./PopoverView";
import { speakState, talkAnswer, TALK_WHILE_RECORDING } from "./talk";
import { usePopoverTalk } from "./TalkPanel";
import { companionPage } from "./testing";
import type { PopoverModel } from "./usePopover";

const user = (text: string): ChatMessage => ({ role: "user", text, withImage: false });
const ai = (text: string, streaming = false): ChatMessage => ({ role: "ai", text, streaming });
const error = (text: string, cutOff = false): ChatMessage => ({ role: "error", text, setup: false, cutOff });

describe("the spoken answer in the chat", () => {
  it.each<[string, ChatMessage[], string, ReturnType<typeof talkAnswer>]>([
    ["not in the chat yet", [user("other")], "what is a gene", null],
    ["asked, nothing back yet", [user("what is a gene")], "what is a gene", { text: "", done: false }],
    ["blanks collapsed", [user("what  is\na gene "), ai("A stretch", true)], " what is a  gene", { text: "A stretch", done: false }],
    ["a finished answer", [user("what is a gene"), ai("A stretch of DNA.")], "what is a gene", { text: "A stretch of DNA.", done: true }],
    ["the last of two same questions", [user("why"), ai("First."), user("why"), ai("Second.", true)], "why", { text: "Second.", done: false }],
    ["a later question is not its answer", [user("why"), user("how"), ai("Because.")], "why", { text: "", done: false }],
    ["an error before any text", [user("why"), error("Couldn't reach the Claude API")], "why", { text: "", done: true, failed: "Couldn't reach the Claude API" }],
    ["an error after some text", [user("why"), ai("Because the", true), error("The answer stopped part way.", true)], "why", { text: "Because the", done: true, cutOff: "The answer stopped part way." }],
  ])("%s", (_, messages, question, answer) => {
    expect(talkAnswer(messages, question)).toEqual(answer);
  });

  it.each<[Parameters<typeof speakState>[0], Parameters<typeof speakState>[1], ReturnType<typeof speakState>]>([
    [null, "available", "ready"],
    [null, "permission_undetermined", "ready"],
    [null, null, "checking"],
    [null, "not_supported", "unavailable"],
    [null, "permission_denied", "unavailable"],
    [{ status: "recording", title: "Lecture", unit: null, startedAt: 0 }, "available", "recording"],
  ])("Speak with recording %j and the microphone %s is %s", (recording, availability, state) => {
    expect(speakState(recording, availability)).toBe(state);
  });
});

class FakeVoice {
  pushed: string[] = [];
  closed = false;
  private sentence?: (s: string, i: number) => void;
  private finish?: (whole: boolean) => void;
  stream(options: { onSentence?: (s: string, i: number) => void }): SpeakerStream {
    this.pushed = [];
    this.sentence = options.onSentence;
    const done = new Promise<boolean>((r) => (this.finish = r));
    return { push: (t) => this.pushed.push(t), end: () => undefined, done };
  }
  sound(s: string) {
    this.sentence?.(s, 0);
  }
  finishStream() {
    this.finish?.(true);
  }
  stop() {}
  async close() {
    this.closed = true;
  }
}

// A popover model with what the talk reads and records what it sends.
function model(chat: ChatSnapshot, said: Said | null = null) {
  const sent: { text: string; voice?: boolean }[] = [];
  const intents: Intent[] = [];
  const m = {
    chat,
    said,
    send: (text: string, options: { voice?: boolean } = {}) => sent.push({ text, voice: options.voice }),
    intent: (i: Intent) => intents.push(i),
  } as unknown as PopoverModel;
  return { m, sent, intents };
}

function talking(first: ReturnType<typeof model>) {
  let segment: StartOptions["onSegment"] = () => undefined;
  const voice = new FakeVoice();
  const stops: number[] = [];
  const api = {
    availability: async () => "available" as const,
    start: async (options: StartOptions) => {
      segment = options.onSegment;
      return { stop: async () => void stops.push(1) };
    },
  };
  const hook = renderHook(({ m }: { m: PopoverModel }) => usePopoverTalk(m, { speaker: () => voice, api, tone: () => () => undefined }), { initialProps: { m: first.m } });
  return { hook, voice, stops, say: (text: string) => act(() => segment({ id: "s1", text, final: true, startedAt: 0 })) };
}

const pass = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const LIVE: ChatSnapshot = { ...INITIAL_CHAT, live: true };

describe("the popover's talk", () => {
  afterEach(() => {
    vi.useRealTimers();
    Object.defineProperty(document, "visibilityState", { value: "visible", configurable: true });
  });

  it("sends what it heard as a spoken question, speaks the chat's answer, and listens again", async () => {
    vi.useFakeTimers();
    const first = model(LIVE);
    const t = talking(first);
    await pass(0);
    act(() => t.hook.result.current.start());
    await pass(0);
    expect(t.hook.result.current.phase).toBe("listening");
    await t.say("what is a gene");
    await pass(1500);
    expect(first.sent).toEqual([{ text: "what is a gene", voice: true }]);
    expect(t.hook.result.current.phase).toBe("thinking");
    // "main" publishes the question and the answer as it streams.
    const answered = model({ ...LIVE, messages: [user("what is a gene"), ai("A gene is a stretch of DNA.")] });
    t.hook.rerender({ m: answered.m });
    expect(t.hook.result.current.reply).toBe("A gene is a stretch of DNA.");
    expect(t.voice.pushed).toEqual(["A gene is a stretch of DNA."]);
    act(() => t.voice.sound("A gene is a stretch of DNA."));
    expect(t.hook.result.current.phase).toBe("speaking");
    await act(async () => t.voice.finishStream());
    expect(t.hook.result.current.phase).toBe("listening");
  });

  it("waits while the chat is still answering, and a failed line from main ends the wait", async () => {
    vi.useFakeTimers();
    const busy = model({ ...LIVE, pending: { orb: "working", label: "Thinking" } });
    const t = talking(busy);
    await pass(0);
    act(() => t.hook.result.current.start());
    await pass(0);
    await t.say("and then");
    await pass(1500);
    expect(busy.sent).toEqual([]);
    expect(t.hook.result.current.phase).toBe("thinking");
    const failed = model(LIVE, { text: "AI is off for ECON1001.", bad: true });
    t.hook.rerender({ m: failed.m });
    expect(t.hook.result.current).toMatchObject({ phase: "listening", error: "AI is off for ECON1001." });
  });

  it("ends when the page is hidden and lets the microphone go", async () => {
    vi.useFakeTimers();
    const t = talking(model(LIVE));
    await pass(0);
    act(() => t.hook.result.current.start());
    await pass(0);
    expect(t.hook.result.current.on).toBe(true);
    Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(t.hook.result.current.on).toBe(false);
    await pass(0);
    expect(t.stops).toHaveLength(1);
  });
});

describe("the popover page while talking", () => {
  let page: ReturnType<typeof companionPage> | null = null;
  afterEach(() => {
    page?.done();
    page = null;
  });

  function popover() {
    page = companionPage();
    const p = page;
    for (const cmd of ["wemi_popover_close", "wemi_show_main", "wemi_notch_drop_forget", "speech_stop"]) p.fake.on(cmd, () => null);
    p.fake.on("wemi_notch_status", () => ({ home: "orb", placement: "orb", notch: false, offer: false, docked: false }));
    p.fake.on("wemi_screen_status", () => true);
    p.fake.on("speech_availability", () => "available");
    p.fake.on("speech_start", () => ({ session: 1, locale: "en-AU", audioStartedAt: 1 }));
    render(<PopoverView />);
    return { emit: (event: string, payload: unknown) => act(() => p.fake.emit(event, payload)) };
  }

  it("puts the talk in place of the chat and the composer, and keeps Record off until it ends", async () => {
    const p = popover();
    p.emit("wemi://chat", LIVE);
    const speak = await screen.findByRole("button", { name: "Speak" });
    await vi.waitFor(() => expect(speak.hasAttribute("disabled")).toBe(false));
    fireEvent.click(speak);
    const panel = await screen.findByRole("region", { name: "Talk with Wemi" });
    await vi.waitFor(() => expect(panel.textContent).toContain("Listening"));
    expect(screen.queryByRole("textbox", { name: "Ask Wemi" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Speak" })).toBeNull();
    const record = screen.getByRole("button", { name: "Record" });
    expect(record.hasAttribute("disabled")).toBe(true);
    expect(record.getAttribute("title")).toBe("The microphone is in use. End the call first.");
    fireEvent.click(screen.getByRole("button", { name: "End" }));
    expect(screen.queryByRole("region", { name: "Talk with Wemi" })).toBeNull();
    expect(screen.getByRole("textbox", { name: "Ask Wemi" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Record" }).hasAttribute("disabled")).toBe(false);
  });

  it("offers no talk while a recording runs, and says why", async () => {
    const p = popover();
    p.emit("wemi://chat", LIVE);
    p.emit("wemi://recording", { status: "recording", title: "Lecture", unit: null, startedAt: Date.now() });
    const speak = await screen.findByRole("button", { name: "Speak" });
    await vi.waitFor(() => expect(screen.getByText(TALK_WHILE_RECORDING)).toBeTruthy());
    expect(speak.hasAttribute("disabled")).toBe(true);
  });
});
