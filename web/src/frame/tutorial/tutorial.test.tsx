import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, restoreBridge, type FakeBridge } from "../../shell";
import { progressFraction, resetTutorialStore, TutorialStore, videoBytes, type VideoState } from "./store";
import { SHEET_OFFLINE, TutorialPlayer } from "./TutorialPlayer";

describe("progress and answers", () => {
  it.each([
    [0, 100, 0],
    [50, 200, 0.25],
    [300, 200, 1],
    [-5, 200, 0],
    [10, 0, null],
    [Number.NaN, 100, null],
    ["10", 100, null],
    [10, undefined, null],
  ])("%s of %s is %s", (received, total, fraction) => {
    expect(progressFraction(received, total)).toBe(fraction);
  });

  it.each([
    { name: "an array buffer", answer: new ArrayBuffer(2048), length: 2048 },
    { name: "a view over part of a buffer", answer: new Uint8Array(new ArrayBuffer(4096), 1024, 2048), length: 2048 },
    { name: "an array of numbers", answer: Array.from({ length: 1500 }, () => 7), length: 1500 },
    { name: "fewer than 1024 bytes", answer: new ArrayBuffer(1023), length: null },
    { name: "text", answer: "x".repeat(5000), length: null },
    { name: "nothing", answer: null, length: null },
  ])("$name", ({ answer, length }) => {
    expect(videoBytes(answer)?.byteLength ?? null).toBe(length);
  });
});

describe("the window's video store", () => {
  let fake: FakeBridge;
  let finish: (answer: unknown) => void;
  let fail: (error: string) => void;
  let send: (m: unknown) => void;
  const urls = { create: vi.fn(() => "blob:video"), revoke: vi.fn() };

  beforeEach(() => {
    fake = installFakeBridge();
    window.__TUVORA_IPC__ = fake;
    fake.on("tutorial_video", (args, ctx) => {
      send = (m) => ctx.send((args as { onEvent: unknown }).onEvent, m);
      return new Promise((resolve, reject) => {
        finish = resolve;
        fail = (e) => reject(e);
      });
    });
    urls.create.mockClear();
    urls.revoke.mockClear();
  });
  afterEach(() => {
    delete window.__TUVORA_IPC__;
    restoreBridge();
    resetTutorialStore();
  });

  const settle = () => new Promise((r) => setTimeout(r, 0));
  const store = () => new TutorialStore(undefined, urls);
  const kinds = (s: TutorialStore) => {
    const seen: VideoState[] = [];
    s.subscribe(() => seen.push(s.getState()));
    return seen;
  };

  it("loads for the first viewer, reports progress once per change, and lets the URL go with the last viewer", async () => {
    const s = store();
    const seen = kinds(s);
    const release = s.acquire();
    await settle();
    send({ kind: "progress", received: 0, total: 4096 });
    send({ kind: "progress", received: 0, total: 4096 });
    send({ kind: "progress", received: 2048, total: 4096 });
    finish(new ArrayBuffer(4096));
    await settle();
    expect(seen).toEqual([
      { kind: "loading", progress: null },
      { kind: "loading", progress: 0 },
      { kind: "loading", progress: 0.5 },
      { kind: "ready", url: "blob:video" },
    ]);
    release();
    release();
    expect(s.getState()).toEqual({ kind: "idle" });
    expect(urls.revoke).toHaveBeenCalledWith("blob:video");
  });

  it("an answer too small to be a video fails, and retry loads again", async () => {
    const s = store();
    s.acquire();
    await settle();
    finish(new ArrayBuffer(100));
    await settle();
    expect(s.getState()).toEqual({ kind: "failed" });
    s.retry();
    await settle();
    expect(s.getState()).toEqual({ kind: "loading", progress: null });
    fail("Couldn't reach the tutorial (timed out)");
    await settle();
    expect(s.getState()).toEqual({ kind: "failed" });
    expect(fake.calls.filter((c) => c.cmd === "tutorial_video").length).toBe(2);
  });

  it("closing while it loads leaves the store idle when the answer comes", async () => {
    const s = store();
    const release = s.acquire();
    await settle();
    release();
    expect(s.getState()).toEqual({ kind: "loading", progress: null });
    finish(new ArrayBuffer(4096));
    await settle();
    expect(s.getState()).toEqual({ kind: "idle" });
    expect(urls.create).not.toHaveBeenCalled();
  });

  it("the player shows its progress, then the video, and a failure with Try again", async () => {
    resetTutorialStore(store());
    render(<TutorialPlayer offline={SHEET_OFFLINE} />);
    expect(screen.getByRole("status").textContent).toBe("Getting the tutorial");
    await act(settle);
    act(() => send({ kind: "progress", received: 1024, total: 4096 }));
    expect(screen.getByRole("status").textContent).toBe("Getting the tutorial, 25%");
    await act(async () => {
      fail("The tutorial isn't available yet (404).");
      await settle();
    });
    expect(screen.getByText(SHEET_OFFLINE)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await act(async () => {
      await settle();
      finish(new ArrayBuffer(4096));
      await settle();
    });
    const video = document.querySelector("video")!;
    expect(video.getAttribute("src")).toBe("blob:video");
    expect(video.getAttribute("aria-label")).toBe("How to use Tuvora");
  });
});
