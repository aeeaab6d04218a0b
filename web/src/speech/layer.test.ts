import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  availability,
  micBusyMessage,
  micBusyReason,
  micHolds,
  SegmentMerger,
  speech,
  dictation,
  speechErrorText,
  SpeechStartError,
  start,
  STOP_WAIT_MS,
  type SpeechHandle,
  type SpeechSegment,
} from ".";
import { speechPage, type SpeechPage } from "./testing";

const flush = () => vi.advanceTimersByTimeAsync(0);

describe("the speech layer", () => {
  let page: SpeechPage;
  const handles: SpeechHandle[] = [];
  const use = async (options: Partial<Parameters<typeof start>[0]> = {}) => {
    const segments: SpeechSegment[] = [];
    const errors: string[] = [];
    const handle = await start({ onSegment: (s) => segments.push(s), onError: (c) => errors.push(c), ...options });
    handles.push(handle);
    return { handle, segments, errors };
  };

  beforeEach(() => {
    vi.useFakeTimers();
    page = speechPage();
  });
  afterEach(async () => {
    const stopping = handles.splice(0).map((h) => h.stop());
    await vi.runAllTimersAsync();
    await Promise.all(stopping);
    expect(micHolds).toEqual({ recording: 0, other: 0 });
    page.done();
    vi.useRealTimers();
  });

  it("starts with the options passed on, null for those left out, and the audio's start time", async () => {
    const { handle } = await use({ locale: "en-AU" });
    expect(page.starts[0]).toMatchObject({ locale: "en-AU", record: null, keepAudio: null });
    expect(page.starts[0].onEvent).toEqual({ __channel: expect.any(Number) });
    expect(handle.startedAt).toBe(1001);
    expect(micHolds).toEqual({ recording: 0, other: 1 });
    await handle.stop();
    await use({ record: "rec-20260105-090000", keepAudio: false });
    expect(page.starts[1]).toMatchObject({ locale: null, record: "rec-20260105-090000", keepAudio: false });
    expect(micHolds).toEqual({ recording: 1, other: 0 });
  });

  it("leaves startedAt out when the answer has no audio start", async () => {
    page.done();
    page = speechPage({ start: (n) => ({ session: n, locale: "en-US" }) });
    const { handle } = await use();
    expect("startedAt" in handle).toBe(false);
  });

  it("refuses dictation while a recording holds the microphone, without asking the native side", async () => {
    await use({ record: "rec-20260105-090000", keepAudio: true });
    expect(page.starts[0]).toMatchObject({ record: "rec-20260105-090000", keepAudio: true });
    const refused = await start({ onSegment: () => {}, onError: () => {} }).catch((e) => e);
    expect(refused).toBeInstanceOf(SpeechStartError);
    expect(refused).toMatchObject({ name: "SpeechStartError", code: "recording_in_progress", message: "Wemi is recording. Stop the recording to use the mic here." });
    expect(micBusyMessage("other")).toBe("Wemi is recording. Stop the recording to use the mic here.");
    expect(micBusyReason("recording")).toBe("Wemi is recording. Stop the recording to use the mic here.");
    expect(page.starts).toHaveLength(1);
  });

  it("refuses a recording while dictation holds the microphone; two dictations overlap and the first hears interrupted", async () => {
    const first = await use();
    expect(micBusyMessage("other")).toBeNull();
    expect(micBusyMessage("recording")).toBe("The microphone is in use. Stop it there first.");
    await expect(start({ record: "rec-20260105-090000", onSegment: () => {}, onError: () => {} })).rejects.toMatchObject({ code: "microphone_busy" });
    const second = await use();
    expect(micHolds.other).toBe(2);
    page.send({ kind: "error", error: "interrupted" }, 1);
    page.send({ kind: "ended" }, 1);
    expect(first.errors).toEqual(["interrupted"]);
    expect(second.errors).toEqual([]);
    expect(micHolds.other).toBe(1);
    expect(page.starts).toHaveLength(2);
  });

  it("reports one error per use, unknown codes as unknown", async () => {
    const a = await use();
    page.send({ kind: "error", error: "audio_engine" });
    page.send({ kind: "error", error: "interrupted" });
    expect(a.errors).toEqual(["audio_engine"]);
    const b = await use();
    page.send({ kind: "error", error: "the cable fell out" });
    expect(b.errors).toEqual(["unknown"]);
  });

  it("passes merged segments on, calls onAudioStopped, and ignores strays and anything after ended", async () => {
    const stopped = vi.fn();
    const { segments, errors } = await use({ onAudioStopped: stopped });
    page.send({ kind: "segment", id: "a", text: "the mitochondria", final: false, startedAt: 5 });
    page.send({ kind: "segment", id: "a", text: "the mitochondria", final: false, startedAt: 5 });
    page.send({ kind: "segment", id: 7, text: "not a text id", final: false, startedAt: 5 });
    page.send("segment");
    page.send(null);
    page.send({ kind: "audio_stopped" });
    page.send({ kind: "segment", id: "a", text: "the mitochondria is the powerhouse", final: true, startedAt: 5, endedAt: 9 });
    page.send({ kind: "ended" });
    page.send({ kind: "segment", id: "b", text: "late", final: false, startedAt: 10 });
    page.send({ kind: "error", error: "unknown" });
    expect(segments).toEqual([
      { id: "a", text: "the mitochondria", final: false, startedAt: 5 },
      { id: "a", text: "the mitochondria is the powerhouse", final: true, startedAt: 5, endedAt: 9 },
    ]);
    expect(stopped).toHaveBeenCalledTimes(1);
    expect(errors).toEqual([]);
    expect(micHolds.other).toBe(0);
  });

  it("stop twice answers the same promise, sends one speech_stop and gives the hold back once", async () => {
    const { handle } = await use();
    await use();
    const a = handle.stop();
    const b = handle.stop();
    expect(a).toBe(b);
    await a;
    await handle.stop();
    expect(page.stops).toEqual([1]);
    expect(micHolds.other).toBe(1);
  });

  it("after ended, stop resolves at once without a call", async () => {
    const { handle } = await use();
    page.send({ kind: "ended" });
    let done = false;
    void handle.stop().then(() => (done = true));
    await Promise.resolve();
    await Promise.resolve();
    expect(done).toBe(true);
    expect(page.fake.calls.filter((c) => c.cmd === "speech_stop")).toEqual([]);
  });

  it("without ended, stop gives the use up after the wait", async () => {
    page.done();
    page = speechPage({ endOnStop: false });
    const { handle } = await use();
    let done = false;
    void handle.stop().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(STOP_WAIT_MS - 1);
    expect(done).toBe(false);
    expect(micHolds.other).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
    expect(micHolds.other).toBe(0);
    expect(page.stops).toEqual([1]);
  });

  it("a failed speech_stop is swallowed", async () => {
    page.fake.on("speech_stop", () => {
      throw "unknown";
    });
    const { handle } = await use();
    const stopping = handle.stop();
    await vi.advanceTimersByTimeAsync(STOP_WAIT_MS);
    await expect(stopping).resolves.toBeUndefined();
    expect(micHolds.other).toBe(0);
  });

  it("leaving the page stops the use", async () => {
    await use();
    window.dispatchEvent(new Event("pagehide"));
    await flush();
    expect(page.stops).toEqual([1]);
    expect(micHolds.other).toBe(0);
  });

  it.each([
    ["a native code", "microphone_busy", "microphone_busy"],
    ["a text the layer does not know", "something broke", "unknown"],
    ["a code thrown as an error", new Error("audio_engine"), "audio_engine"],
  ])("a refused start with %s rejects with its code and gives the hold back", async (_name, thrown, code) => {
    page.done();
    page = speechPage({
      start: () => {
        throw thrown;
      },
    });
    const refused = await start({ onSegment: () => {}, onError: () => {} }).catch((e) => e);
    expect(refused).toMatchObject({ name: "SpeechStartError", code, message: speechErrorText(code as never) });
    expect(micHolds).toEqual({ recording: 0, other: 0 });
    expect(page.fake.openChannels()).toBe(0);
  });

  it("a use ended by its message and then stopped gives its hold back once", async () => {
    const first = await use();
    await use();
    page.send({ kind: "ended" }, 1);
    await first.handle.stop();
    expect(micHolds.other).toBe(1);
  });

  it.each([
    ["available", "available"],
    ["on_device_unavailable", "on_device_unavailable"],
    ["restricted", "restricted"],
    ["something new", "not_supported"],
    [42, "not_supported"],
    [null, "not_supported"],
  ])("availability answer %j reads as %s", async (answer, expected) => {
    page.done();
    page = speechPage({ availability: () => answer });
    await expect(availability()).resolves.toBe(expected);
  });

  it("a failed availability call reads as not_supported", async () => {
    page.done();
    page = speechPage({
      availability: () => {
        throw "boom";
      },
    });
    await expect(speech.availability()).resolves.toBe("not_supported");
  });

  it("outside the desktop program: not_supported, and a start rejected with on_device_unavailable", async () => {
    page.done();
    page = speechPage();
    delete window.__TUVORA_IPC__;
    await expect(dictation.availability()).resolves.toBe("not_supported");
    await expect(dictation.start({ onSegment: () => {}, onError: () => {} })).rejects.toMatchObject({ code: "on_device_unavailable" });
    expect(page.fake.calls).toEqual([]);
  });
});

describe("SegmentMerger", () => {
  const seg = (id: string, text: string, final = false, endedAt?: number): SpeechSegment =>
    endedAt === undefined ? { id, text, final, startedAt: 1 } : { id, text, final, startedAt: 1, endedAt };

  it.each<[string, SpeechSegment[], SpeechSegment[]]>([
    ["a repeated partial is dropped", [seg("a", "cells"), seg("a", "cells")], [seg("a", "cells")]],
    ["a changed partial passes", [seg("a", "cells"), seg("a", "cells divide")], [seg("a", "cells"), seg("a", "cells divide")]],
    ["a final after a final is dropped", [seg("a", "cells", true, 2), seg("a", "cells again", true, 3)], [seg("a", "cells", true, 2)]],
    ["a partial after a final is dropped", [seg("a", "cells", true, 2), seg("a", "cells more")], [seg("a", "cells", true, 2)]],
    ["a blank final for a new id is dropped", [seg("a", "  ", true, 2)], []],
    ["a blank final for a known id passes", [seg("a", "um"), seg("a", "", true, 2)], [seg("a", "um"), seg("a", "", true, 2)]],
    ["a final with the partial's text passes", [seg("a", "cells"), seg("a", "cells", true, 2)], [seg("a", "cells"), seg("a", "cells", true, 2)]],
    ["endedAt only when sent", [seg("a", "cells"), seg("b", "divide", true)], [seg("a", "cells"), seg("b", "divide", true)]],
  ])("%s", (_name, input, expected) => {
    const out: SpeechSegment[] = [];
    const merger = new SegmentMerger((s) => out.push(s));
    for (const s of input) merger.handle(s);
    expect(out).toEqual(expected);
    expect(out.map((s) => "endedAt" in s)).toEqual(expected.map((s) => "endedAt" in s));
  });

  it("keeps and passes copies, so a feature changing its segment changes nothing stored", () => {
    const out: SpeechSegment[] = [];
    const merger = new SegmentMerger((s) => out.push(s));
    const given = seg("a", "cells");
    merger.handle(given);
    out[0].text = "changed";
    given.text = "changed too";
    merger.handle(seg("a", "cells"));
    expect(out).toHaveLength(1);
  });
});

describe("speechErrorText", () => {
  it.each([
    ["permission_denied", "Tuvora is not allowed to use the microphone or speech recognition. Turn both on in Settings, Privacy and Security."],
    [
      "on_device_unavailable",
      "This computer cannot transcribe English on its own, and Tuvora never sends audio anywhere. Installing the English speech model (the pocketsphinx-en-us package) may add it.",
    ],
    ["audio_engine", "The microphone could not be opened. Check that an input is connected and try again."],
    ["interrupted", "Transcription stopped because the microphone changed or something else started listening."],
    ["recording_unavailable", "Tuvora could not save the audio on this computer. Check there is room on the disk and try again."],
    ["recording_in_progress", "Wemi is recording. Stop the recording to use the mic here."],
    ["microphone_busy", "The microphone is in use. Stop it there first."],
    ["unknown", "Transcription stopped unexpectedly. Press the mic to start again."],
  ] as const)("%s", (code, sentence) => {
    expect(speechErrorText(code)).toBe(sentence);
  });
});
