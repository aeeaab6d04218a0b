import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SpeechHandle, StartOptions } from "../speech";
import { MEMORISE_KEY, readKept, scriptLines, newRun, writeKept } from "../study";
import { LineLoop, listenForAnswer, MIC_STOPPED_HERE, type Listener } from "./loop";
import { MemoriseStage } from "./MemoriseStage";

// A microphone that hears what the test says: each start takes the next scripted answer, said as
// segments once listening begins; a start may be refused with an error code instead.
function fakeMic(answers: (string | { refuse: string })[] = []) {
  const uses: { options: StartOptions; stopped: boolean }[] = [];
  const listener: Listener = {
    start: async (options) => {
      const next = answers.shift();
      if (next && typeof next === "object") throw Object.assign(new Error("refused"), { code: next.refuse });
      const use = { options, stopped: false };
      uses.push(use);
      if (typeof next === "string") setTimeout(() => options.onSegment({ id: "s1", text: next, final: true, startedAt: 0 }), 100);
      const handle: SpeechHandle = { stop: async () => void (use.stopped = true) };
      return handle;
    },
  };
  return { listener, uses };
}

function fakeVoice() {
  const said: string[] = [];
  return { said, voice: { say: async (text: string) => void said.push(text), stop: vi.fn() } };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("listening for an answer", () => {
  it("asks for Australian English and ends two seconds after the last new words", async () => {
    const { listener, uses } = fakeMic();
    const answer = listenForAnswer(listener, 2000);
    let done: string | null | undefined;
    void answer.heard.then((h) => (done = h));
    await vi.advanceTimersByTimeAsync(5000);
    expect(done).toBeUndefined();
    expect(uses[0].options.locale).toBe("en-AU");
    uses[0].options.onSegment({ id: "a", text: "the students", final: false, startedAt: 0 });
    await vi.advanceTimersByTimeAsync(1500);
    uses[0].options.onSegment({ id: "a", text: "the students read", final: true, startedAt: 0 });
    await vi.advanceTimersByTimeAsync(1900);
    expect(done).toBeUndefined();
    await vi.advanceTimersByTimeAsync(300);
    expect(done).toBe("the students read");
    expect(uses[0].stopped).toBe(true);
  });

  it.each([
    [{ refuse: "permission_denied" }, /isn't allowed to use the microphone/],
    [{ refuse: "audio_engine" }, /^The microphone could not start: refused$/],
  ])("a refused start reads as %j", async (refusal, message) => {
    const { listener } = fakeMic([refusal]);
    await expect(listenForAnswer(listener, 2000).heard).rejects.toThrow(message);
  });

  it("a microphone that stops mid-answer says so, and end and cancel close it", async () => {
    const { listener, uses } = fakeMic();
    const failing = listenForAnswer(listener, 2000);
    const failed = expect(failing.heard).rejects.toThrow(MIC_STOPPED_HERE);
    await vi.advanceTimersByTimeAsync(0);
    uses[0].options.onError("interrupted");
    await failed;
    const ended = listenForAnswer(listener, 2000);
    await vi.advanceTimersByTimeAsync(0);
    uses[1].options.onSegment({ id: "b", text: "half of it", final: false, startedAt: 0 });
    ended.end();
    expect(await ended.heard).toBe("half of it");
    const cancelled = listenForAnswer(listener, 2000);
    await vi.advanceTimersByTimeAsync(0);
    cancelled.cancel();
    expect(await cancelled.heard).toBeNull();
    expect(uses.map((u) => u.stopped)).toEqual([true, true, true]);
  });
});

describe("the line loop", () => {
  const lines = scriptLines("The students read the book. Please open the window.");

  it("reads a new line, scores the answer, says how it went and goes on; stopping closes the microphone", async () => {
    const { listener, uses } = fakeMic(["the students read the book", "please shut the door"]);
    const { said, voice } = fakeVoice();
    const runs: unknown[] = [];
    const loop = new LineLoop(lines, newRun(lines), { listener, voice, onRun: (r) => runs.push(r) });
    void loop.start();
    await vi.advanceTimersByTimeAsync(2500);
    expect(said.slice(0, 2)).toEqual(["The students read the book.", "Perfect."]);
    expect(runs[0]).toMatchObject({ lines: [{ id: "l0", cue: 1, best: 1, tries: 1 }, { id: "l1", cue: 0 }], queue: ["l1", "l0"] });
    await vi.advanceTimersByTimeAsync(900 + 2500);
    expect(said.slice(2, 4)).toEqual(["Please open the window.", "Let's try that one again."]);
    expect(loop.get().reply).toBe("Let's try that one again.");
    await vi.advanceTimersByTimeAsync(900);
    // The first line now shows first letters, so it is not read aloud; the student is being heard.
    expect(said).toHaveLength(4);
    expect(loop.get()).toMatchObject({ phase: "listening", current: "l0" });
    loop.stop();
    expect(voice.stop).toHaveBeenCalled();
    expect(uses.at(-1)!.stopped).toBe(true);
    expect(loop.get().phase).toBe("off");
  });

  it("with every line known, says so and ends", async () => {
    const { listener } = fakeMic();
    const { said, voice } = fakeVoice();
    const loop = new LineLoop(lines, { ...newRun(lines), queue: [] }, { listener, voice, onRun: () => undefined });
    await loop.start();
    expect(said).toEqual(["You know every line. Try the whole thing from memory."]);
    expect(loop.get().phase).toBe("done");
  });
});

describe("the Memorise screen", { timeout: 30_000 }, () => {
  const SCRIPT = "The students read the book. Please open the window.";

  it("starts a run from a pasted script, keeps it for the unit, and comes back to it", async () => {
    localStorage.removeItem(MEMORISE_KEY);
    const { listener } = fakeMic(["the students read the book"]);
    const { voice } = fakeVoice();
    const view = render(<MemoriseStage unit="COMP2017" week={3} stream="lecture" deps={{ listener, voice }} />);
    expect(screen.getByText("COMP2017 · Week 3")).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText("Paste your script here"), { target: { value: SCRIPT } });
    fireEvent.click(screen.getByRole("button", { name: "Start learning · 2 lines" }));
    expect(screen.getByText("Whole line")).toBeTruthy();
    expect(readKept("COMP2017")?.run.queue).toEqual(["l0", "l1"]);
    fireEvent.click(screen.getByRole("button", { name: "Start" }));
    await act(() => vi.advanceTimersByTimeAsync(2500));
    expect(screen.getByText("Perfect.")).toBeTruthy();
    expect(readKept("COMP2017")?.run.lines[0]).toMatchObject({ cue: 1, tries: 1 });
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    view.unmount();

    render(<MemoriseStage unit="COMP2017" week={3} stream="lecture" deps={{ listener, voice }} />);
    // The run is back: the second line is next and the first shows first letters once its turn comes.
    expect(screen.getByText("Please open the window.", { selector: ".memorise-help" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Change script" }));
    expect(screen.getByRole("button", { name: "Back to my run" })).toBeTruthy();
  });

  it("the whole thing marks missed, swapped and extra words and names the weak lines", async () => {
    writeKept("MATH1002", { text: SCRIPT, run: newRun(scriptLines(SCRIPT)) });
    const { listener } = fakeMic(["the students read a book please the window banana"]);
    const { voice } = fakeVoice();
    render(<MemoriseStage unit="MATH1002" week={1} stream="lecture" deps={{ listener, voice }} />);
    fireEvent.click(screen.getByRole("button", { name: "Whole thing" }));
    expect(screen.getByText(/ends after six seconds of quiet/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Start" }));
    await act(() => vi.advanceTimersByTimeAsync(6500));
    expect(screen.getByText("Missed: the")).toBeTruthy();
    expect(screen.getByText("Missed: open")).toBeTruthy();
    expect(screen.getByTitle("Missed").textContent).toBe("open");
    expect(screen.getByTitle('You said "a"').textContent).toBe("the");
    expect(screen.getByTitle("Not in the script").textContent).toBe("banana");
    expect(screen.getByRole("button", { name: "Try again" })).toBeTruthy();
  });
});
