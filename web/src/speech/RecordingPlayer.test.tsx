import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, restoreBridge } from "../shell";
import { NOT_PLAYED, RecordingPlayer } from "./RecordingPlayer";
import type { RecordingListing } from "./recordings";

const CHUNKS = [
  { file: "0.m4a", startMs: 0, durationMs: 300_000 },
  { file: "1.m4a", startMs: 300_000, durationMs: 300_000 },
  { file: "2.m4a", startMs: 600_000, durationMs: 12_500 },
];

// The audio element as a fake: it takes a source and a time and says it plays.
let played: { src: string; time: number }[];
beforeEach(() => {
  vi.useFakeTimers();
  window.__TUVORA_IPC__ = installFakeBridge();
  played = [];
  let n = 0;
  vi.stubGlobal("URL", Object.assign(URL, { createObjectURL: () => `blob:${(n += 1)}`, revokeObjectURL: () => {} }));
  Object.defineProperty(HTMLMediaElement.prototype, "readyState", { configurable: true, get: () => 4 });
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(function (this: HTMLMediaElement) {
    played.push({ src: this.getAttribute("src")!, time: this.currentTime });
    return Promise.resolve();
  });
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.__TUVORA_IPC__;
  restoreBridge();
});

function source(listings: RecordingListing[], chunk: (i: number) => Promise<Uint8Array> = async (i) => new Uint8Array([i])) {
  const asked: number[] = [];
  let n = 0;
  return {
    asked,
    listing: async () => listings[Math.min((n += 1) - 1, listings.length - 1)]!,
    chunk: async (_: string, i: number) => (asked.push(i), chunk(i)),
  };
}

const ready = { id: "rec-1", startedAt: 1, chunks: CHUNKS, live: false };
const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

describe("the recording player", () => {
  it("shows the total and plays chunk 2 from 100 s for a seek to 400 s", async () => {
    const s = source([ready]);
    const { rerender } = render(<RecordingPlayer id="rec-1" source={s} />);
    await flush();
    expect(screen.getByRole("slider").getAttribute("aria-valuetext")).toBe("0:00 of 10:12");
    rerender(<RecordingPlayer id="rec-1" source={s} seek={400} />);
    await flush();
    expect(s.asked).toEqual([1]);
    expect(played).toEqual([{ src: "blob:1", time: 100 }]);
    expect(screen.getByRole("slider").getAttribute("aria-valuetext")).toBe("6:40 of 10:12");
  });

  it("plays chunk 3 from 11.5 s on End", async () => {
    const s = source([ready]);
    render(<RecordingPlayer id="rec-1" source={s} />);
    await flush();
    fireEvent.keyDown(screen.getByRole("slider"), { key: "End" });
    await flush();
    expect(s.asked).toEqual([2]);
    expect(played).toEqual([]);
    expect(screen.getByRole("slider").getAttribute("aria-valuetext")).toBe("10:11 of 10:12");
  });

  it("waits for a recording still being written, looking again every 10 s", async () => {
    const waiting = { id: "rec-1", startedAt: 1, chunks: [], live: true };
    const s = source([waiting, waiting, { ...ready, chunks: CHUNKS.slice(0, 1), live: true }]);
    render(<RecordingPlayer id="rec-1" source={s} />);
    await flush();
    expect(screen.getByText("Recording now. The audio plays once it's finished.")).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(screen.queryByRole("slider")).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(screen.getByText("Still recording")).toBeTruthy();
  });

  it("says the audio is gone when there is none", async () => {
    render(<RecordingPlayer id="rec-1" source={source([{ id: "rec-1", startedAt: 0, chunks: [], live: false }])} />);
    await flush();
    expect(screen.getByText("The audio isn't kept any more. The transcript stays.")).toBeTruthy();
  });

  it("drops an overtaken play and says when a part could not be played", async () => {
    let release!: () => void;
    const slow = new Promise<Uint8Array>((resolve) => (release = () => resolve(new Uint8Array([0]))));
    const s = source([ready], (i) => (i === 0 ? slow : i === 2 ? Promise.reject(new Error("gone")) : Promise.resolve(new Uint8Array([i]))));
    const { rerender } = render(<RecordingPlayer id="rec-1" source={s} />);
    await flush();
    rerender(<RecordingPlayer id="rec-1" source={s} seek={10} />);
    rerender(<RecordingPlayer id="rec-1" source={s} seek={400} />);
    await flush();
    release();
    await flush();
    expect(played).toEqual([{ src: "blob:1", time: 100 }]);
    rerender(<RecordingPlayer id="rec-1" source={s} seek={605} />);
    await flush();
    expect(screen.getByRole("alert").textContent).toBe(NOT_PLAYED);
  });
});
