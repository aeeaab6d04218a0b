import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { notesPages } from "../../notes/testing";
import { ChatView } from "./ChatView";
import { AssistantProvider, useAssistant, type AssistantValue, type ChatMessage } from "./state";
import { installDictation } from "./dictation";
import { answerTo, installChatTalk, type TalkPhase, type TalkSource, type TalkView } from "./talk";
import { FrameHarness, liveData, scripted } from "./testing";

const open = notesPages();
let undo: () => void = () => {};
afterEach(() => {
  undo();
  undo = () => {};
  localStorage.clear();
});

const user = (text: string): ChatMessage => ({ role: "user", text, mode: "quick" });
const ai = (text: string, streaming = false): ChatMessage => ({ role: "ai", text, thinking: "", trace: [], mode: "quick", streaming });
const error = (text: string, cutOff = false): ChatMessage => (cutOff ? { role: "error", text, cutOff } : { role: "error", text });

describe("the reply to a question asked out loud", () => {
  it.each([
    ["no such question", [user("hi"), ai("hello")], false, "what?", null],
    ["the answer after the last same question, white space aside", [user("what  is it"), ai("old"), user("what is it"), ai("new")], false, " what is\nit ", { text: "new", done: true }],
    ["still streaming", [user("q"), ai("part", true)], true, "q", { text: "part", done: false }],
    ["finished but the turn still ends", [user("q"), ai("all")], true, "q", { text: "all", done: false }],
    ["an error is a failure", [user("q"), error("Couldn't get an answer")], false, "q", { text: "", done: true, failed: "Couldn't get an answer" }],
    ["a cut-off error after the answer", [user("q"), ai("half"), error("That reply stopped part way", true)], false, "q", { text: "half", done: true, cutOff: "That reply stopped part way" }],
    ["asked, nothing back yet", [user("q")], true, "q", null],
  ] as const)("%s", (_, chat, busy, question, answer) => {
    expect(answerTo(chat as unknown as ChatMessage[], busy, question)).toEqual(answer);
  });
});

// A voice loop the test drives: its phase, availability and the chat it was given.
let source: TalkSource;
let setPhase: (p: TalkPhase) => void;
const ended: number[] = [];
function fakeLoop(availability: TalkView["availability"]) {
  undo = installChatTalk((src) => {
    source = src;
    const [phase, set] = useState<TalkPhase>("off");
    setPhase = (p) => act(() => set(p));
    return {
      phase,
      on: phase !== "off",
      heard: phase === "listening" ? "what is elasticity" : "",
      sentence: "",
      reply: phase === "speaking" ? "Elasticity is how much demand moves." : "",
      error: null,
      availability,
      start: () => set("listening"),
      end: () => {
        ended.push(1);
        set("off");
      },
      interrupt: () => set("listening"),
    };
  });
}

let state: AssistantValue;
function Probe() {
  state = useAssistant();
  return null;
}

function mount(panelOpen = true) {
  open();
  const { engine, calls } = scripted();
  const view = (o: boolean) => (
    <FrameHarness data={liveData(true)} slots={{ WemiFace: () => <span>Wemi's face</span> }}>
      <AssistantProvider engine={engine}>
        <Probe />
        <ChatView open={o} />
      </AssistantProvider>
    </FrameHarness>
  );
  const r = render(view(panelOpen));
  return { calls, reopen: (o: boolean) => r.rerender(view(o)) };
}

describe("talking from the chat", { timeout: 30_000 }, () => {
  it("offers no talk button until the speech layer lends its loop", () => {
    mount();
    expect(screen.queryByRole("button", { name: "Talk to Wemi" })).toBeNull();
  });

  it.each([
    ["available", false, "Talk to Wemi out loud"],
    ["permission_undetermined", false, "Talk to Wemi out loud"],
    ["permission_denied", true, "The microphone isn't available on this computer"],
    ["restricted", true, "The microphone isn't available on this computer"],
    ["on_device_unavailable", true, "The microphone isn't available on this computer"],
    ["not_supported", true, "The microphone isn't available on this computer"],
  ] as const)("with the microphone %s the button is disabled: %s", (availability, disabled, title) => {
    fakeLoop(availability);
    mount();
    const [face, ...rest] = screen.getAllByRole("button", { name: "Talk to Wemi" }) as HTMLButtonElement[];
    // Beside the composer always; Wemi's face on the home only while the microphone can be tried.
    const b = rest.at(-1) ?? face!;
    expect(b.classList.contains("wemi-talk")).toBe(true);
    expect(rest.length).toBe(disabled ? 0 : 1);
    if (!disabled) expect(face!.title).toBe("Talk to Wemi out loud");
    expect(b.disabled).toBe(disabled);
    expect(b.title).toBe(title);
  });

  it("a call shows in place of the chat, asks with voice set, can cut Wemi off, and ends with the panel", async () => {
    fakeLoop("available");
    const { calls, reopen } = mount();
    // Wemi's face on the home starts the call too.
    fireEvent.click(screen.getAllByRole("button", { name: "Talk to Wemi" })[0]!);
    expect(screen.getByRole("region", { name: "Voice call with Wemi" })).toBeTruthy();
    expect(screen.getByText("Listening")).toBeTruthy();
    expect(screen.getByText("what is elasticity")).toBeTruthy();
    // In a call the talk button is gone; the composer stays.
    expect(screen.queryByRole("button", { name: "Talk to Wemi" })).toBeNull();

    act(() => void source.ask("what is elasticity"));
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0]!.request.voice).toBe(true);
    // While the turn runs the chat cannot take another question.
    expect(source.ask("and another")).toBe(false);
    calls[0]!.emit({ type: "text", delta: "Elasticity is how much demand moves." });
    expect(source.answerTo("what is elasticity")).toEqual({ text: "", done: false });
    await waitFor(() => expect(source.answerTo("what is elasticity")?.text).toBe("Elasticity is how much demand moves."));

    setPhase("speaking");
    expect(screen.getByText("Elasticity is how much demand moves.", { selector: ".wemi-call-reply" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cut Wemi off" }));
    expect(screen.getByText("Listening")).toBeTruthy();
    source.cancel();
    await waitFor(() => expect(calls[0]!.signal.aborted).toBe(true));

    const before = ended.length;
    reopen(false);
    expect(ended.length).toBe(before + 1);
    expect(screen.queryByRole("region", { name: "Voice call with Wemi" })).toBeNull();
  });

  it("End ends the call and brings the chat back", () => {
    fakeLoop("available");
    mount();
    fireEvent.click(screen.getAllByRole("button", { name: "Talk to Wemi" }).at(-1)!);
    fireEvent.click(screen.getByRole("button", { name: "End" }));
    expect(screen.queryByRole("region", { name: "Voice call with Wemi" })).toBeNull();
    expect(screen.getAllByRole("button", { name: "Talk to Wemi" })).toHaveLength(2);
    expect(state.chat).toEqual([]);
  });

  it("a call stops a dictation running in the composer, and offers none while it lasts", async () => {
    fakeLoop("available");
    let stopped = 0;
    const undoTalk = undo;
    const undoDictation = installDictation({
      availability: async () => "available",
      start: async () => ({ stop: async () => void (stopped += 1) }),
      busyReason: () => null,
      errorText: () => "",
    });
    undo = () => {
      undoDictation();
      undoTalk();
    };
    mount();
    fireEvent.click(await screen.findByRole("button", { name: "Dictate" }));
    await screen.findByRole("button", { name: "Stop dictating" });
    fireEvent.click(screen.getAllByRole("button", { name: "Talk to Wemi" }).at(-1)!);
    expect(stopped).toBe(1);
    expect(screen.queryByRole("button", { name: "Stop dictating" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Dictate" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "End" }));
    expect(screen.getByRole("button", { name: "Dictate" })).toBeTruthy();
  });
});
