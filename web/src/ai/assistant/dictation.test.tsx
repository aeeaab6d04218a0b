import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { notesPages } from "../../notes/testing";
import { boxHeight, BOX_MAX_PX, Composer } from "./composer";
import { availabilityReason, dictatedText, elapsedText, installDictation, type DictationAvailability, type DictationSegment, type DictationService } from "./dictation";
import { AssistantProvider, useAssistant, type AssistantValue } from "./state";
import { FrameHarness, liveData, scripted } from "./testing";

const open = notesPages();
let undo: () => void = () => {};
afterEach(() => {
  undo();
  undo = () => {};
  vi.useRealTimers();
  localStorage.clear();
});

let state: AssistantValue;
function Probe() {
  state = useAssistant();
  return null;
}

// A speech layer the test drives: what it answers, the starts asked of it and each use's callbacks.
function fakeSpeech(o: { availability?: DictationAvailability; busy?: string | null; refuse?: unknown } = {}) {
  const uses: { locale: string; segment: (s: DictationSegment) => void; error: (code: string) => void; stopped: number }[] = [];
  const service: DictationService = {
    availability: async () => o.availability ?? "available",
    start: async ({ locale, onSegment, onError }) => {
      if (o.refuse !== undefined) throw o.refuse;
      const use = { locale, segment: (s: DictationSegment) => act(() => onSegment(s)), error: (c: string) => act(() => onError(c)), stopped: 0 };
      uses.push(use);
      return { stop: async () => void (use.stopped += 1) };
    },
    busyReason: () => o.busy ?? null,
    errorText: (code) => (code === "interrupted" ? "Transcription stopped because the microphone changed or something else started listening." : ""),
  };
  undo = installDictation(service);
  return uses;
}

function mount() {
  open();
  const { engine, calls } = scripted();
  render(
    <FrameHarness data={liveData(true)}>
      <AssistantProvider engine={engine}>
        <Probe />
        <Composer placeholder="Ask" />
      </AssistantProvider>
    </FrameHarness>,
  );
  return calls;
}

const box = () => screen.getByRole("textbox", { name: "Message Wemi" }) as HTMLTextAreaElement;
const button = (name: string) => screen.getByRole("button", { name });
const dictate = async () => fireEvent.click(await screen.findByRole("button", { name: "Dictate" }));

describe("the dictation's words", () => {
  it.each([
    ["", ["hello", "world"], "hello world"],
    ["Explain", ["supply", " "], "Explain supply"],
    ["Explain", [], "Explain"],
    ["", ["  "], ""],
  ])("%j with %j reads %j", (before, segments, text) => {
    expect(dictatedText(before, segments)).toBe(text);
  });

  it.each([
    [0, "00:00"],
    [9.9, "00:09"],
    [61, "01:01"],
    [3600, "60:00"],
  ])("%f seconds read %s", (s, text) => {
    expect(elapsedText(s)).toBe(text);
  });

  it("words each reason for this platform, and has none when the microphone may be tried", () => {
    expect(availabilityReason("permission_denied")).toBe("Dictation needs microphone and speech recognition access. Turn them on for Tuvora in Settings, Privacy and Security.");
    expect(availabilityReason("on_device_unavailable")).toBe("On-device dictation is not available on this computer, and Tuvora never sends your voice to a server to make up for it.");
    expect(availabilityReason("restricted")).toBe("Dictation is restricted on this computer.");
    expect(availabilityReason("available")).toBeNull();
    expect(availabilityReason("permission_undetermined")).toBeNull();
  });
});

describe("the box's growth", () => {
  it.each([
    [20, 20, false],
    [219.5, 220, false],
    [220, 220, false],
    [221, BOX_MAX_PX, true],
    [900, BOX_MAX_PX, true],
  ])("content %f px is a box of %i px, scrolling %s", (content, height, scrolls) => {
    expect(boxHeight(content)).toEqual({ height, scrolls });
  });

  it("follows the text's height as it changes", async () => {
    let content = 40;
    const spy = vi.spyOn(HTMLTextAreaElement.prototype, "scrollHeight", "get").mockImplementation(() => content);
    try {
      mount();
      expect(box().getAttribute("rows")).toBe("1");
      expect(box().style.height).toBe("40px");
      content = 500;
      fireEvent.change(box(), { target: { value: "line\n".repeat(30) } });
      expect(box().style.height).toBe("220px");
      expect(box().style.overflowY).toBe("auto");
      content = 60;
      fireEvent.change(box(), { target: { value: "short" } });
      expect(box().style.height).toBe("60px");
      expect(box().style.overflowY).toBe("hidden");
    } finally {
      spy.mockRestore();
    }
  });
});

describe("dictating into the composer", { timeout: 30_000 }, () => {
  it("without the speech layer offers no dictation, only a disabled Send", async () => {
    mount();
    await act(async () => {});
    expect(screen.queryByRole("button", { name: "Dictate" })).toBeNull();
    expect((button("Send") as HTMLButtonElement).disabled).toBe(true);
  });

  it("writes what is heard into the box, counts the time, and sends it, which stops listening", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const uses = fakeSpeech();
    const calls = mount();
    await dictate();
    await screen.findByRole("button", { name: "Stop dictating" });
    expect(uses).toHaveLength(1);
    expect(uses[0]!.locale).toBe("en-AU");
    expect(box().placeholder).toBe("Listening…");
    expect(screen.getByText(/^Recording/).textContent).toBe("Recording 00:00");

    uses[0]!.segment({ id: "a", text: "what is", final: false });
    uses[0]!.segment({ id: "a", text: "what is demand", final: true });
    uses[0]!.segment({ id: "b", text: "elasticity", final: false });
    expect(box().value).toBe("what is demand elasticity");
    await act(async () => void vi.advanceTimersByTime(2100));
    expect(screen.getByText(/^Recording/).textContent).toBe("Recording 00:02");

    fireEvent.keyDown(box(), { key: "Enter" });
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(state.chat[0]).toMatchObject({ role: "user", text: "what is demand elasticity" });
    expect(uses[0]!.stopped).toBe(1);
    expect(screen.queryByText(/^Recording/)).toBeNull();
    // A late segment of the ended use changes nothing.
    uses[0]!.segment({ id: "c", text: "late", final: true });
    expect(box().value).toBe("");
  });

  it("Stop dictating keeps the text and offers Send", async () => {
    const uses = fakeSpeech();
    mount();
    await dictate();
    await screen.findByRole("button", { name: "Stop dictating" });
    uses[0]!.segment({ id: "a", text: "plan my week", final: true });
    fireEvent.click(button("Stop dictating"));
    expect(uses[0]!.stopped).toBe(1);
    expect(box().value).toBe("plan my week");
    expect((button("Send") as HTMLButtonElement).disabled).toBe(false);
    expect(box().placeholder).toBe("Ask");
  });

  it.each([
    ["permission_denied", { availability: "permission_denied" as const }, "Dictation needs microphone and speech recognition access. Turn them on for Tuvora in Settings, Privacy and Security."],
    ["restricted", { availability: "restricted" as const }, "Dictation is restricted on this computer."],
    ["a recording holding the microphone", { busy: "Wemi is recording. Stop the recording to use the mic here." }, "Wemi is recording. Stop the recording to use the mic here."],
    ["a refused start", { refuse: new Error("The microphone is in use. Stop it there first.") }, "The microphone is in use. Stop it there first."],
    ["a start refused without a message", { refuse: new Error("") }, "Dictation could not start"],
  ])("%s: shows why, and does not listen", async (_, given, reason) => {
    const uses = fakeSpeech(given);
    mount();
    await dictate();
    expect((await screen.findByRole("alert")).textContent).toBe(reason);
    expect(uses).toHaveLength(0);
    expect(button("Dictate")).toBeTruthy();
  });

  it("a recognition error ends listening with its reason, or Dictation stopped", async () => {
    const uses = fakeSpeech();
    mount();
    await dictate();
    await screen.findByRole("button", { name: "Stop dictating" });
    uses[0]!.error("interrupted");
    expect(screen.getByRole("alert").textContent).toBe("Transcription stopped because the microphone changed or something else started listening.");
    expect(button("Dictate")).toBeTruthy();
    await dictate();
    await screen.findByRole("button", { name: "Stop dictating" });
    uses[1]!.error("unknown");
    expect(screen.getByRole("alert").textContent).toBe("Dictation stopped");
    // The first use's second error is not heard.
    uses[0]!.error("interrupted");
    expect(screen.getByRole("alert").textContent).toBe("Dictation stopped");
  });

  it("a box with text offers Send, not Dictate", async () => {
    fakeSpeech();
    mount();
    await screen.findByRole("button", { name: "Dictate" });
    fireEvent.change(box(), { target: { value: "hi" } });
    expect(screen.queryByRole("button", { name: "Dictate" })).toBeNull();
    expect(button("Send")).toBeTruthy();
  });
});
