import { act, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { AppDataProvider, sampleAppData, withdrawRecordingConsent } from "../frame";
import { installFakeBridge, restoreBridge } from "../shell";
import { clockText, locate, positionOf } from "./clock";
import { createRecorder, type Recorder, type RecorderDeps } from "./recorder";
import { RecordControl, weekOf } from "./RecordControl";

const CHUNKS = [
  { file: "0.m4a", startMs: 0, durationMs: 300_000 },
  { file: "1.m4a", startMs: 300_000, durationMs: 300_000 },
  { file: "2.m4a", startMs: 600_000, durationMs: 12_500 },
];

describe("clock texts and chunk positions", () => {
  it.each([
    [59, "0:59"],
    [754, "12:34"],
    [3725, "1:02:05"],
    [612.5, "10:12"],
    [-3, "0:00"],
    [NaN, "0:00"],
  ])("%d s reads %s", (seconds, text) => {
    expect(clockText(seconds)).toBe(text);
  });

  it.each([
    [400, { index: 1, offset: 100 }],
    [612.5 - 1, { index: 2, offset: 11.5 }],
    [0, { index: 0, offset: 0 }],
    [-5, { index: 0, offset: 0 }],
    [1_000, { index: 2, offset: 12.5 }],
  ])("locates %d s", (t, at) => {
    expect(locate(CHUNKS, t)).toEqual(at);
    expect(positionOf(CHUNKS, at.index, at.offset)).toBe(CHUNKS[at.index]!.startMs / 1000 + at.offset);
  });

  it("maps a time in a gap to the next chunk's start", () => {
    const gap = [CHUNKS[0]!, { file: "1.m4a", startMs: 400_000, durationMs: 10_000 }];
    expect(locate(gap, 350)).toEqual({ index: 1, offset: 0 });
    expect(locate([], 5)).toBeNull();
    expect(positionOf(gap, 5, 1)).toBe(0);
  });

  it.each([
    ["5", 5],
    ["13", 13],
    ["14", null],
    ["0", null],
    ["", null],
  ])("the week field %j of a 13-week term gives %j", (typed, week) => {
    expect(weekOf(typed, 13)).toBe(week);
  });
});

describe("the record control", () => {
  let recorder: Recorder;
  let started: string[];
  let later = 0;
  let consented = true;
  beforeEach(() => {
    later = 0;
    consented = true;
    window.__TUVORA_IPC__ = installFakeBridge();
    withdrawRecordingConsent();
    started = [];
    const deps: RecorderDeps = {
      speechStart: async (o) => (started.push(o.record!), { stop: async () => {} }),
      now: () => new Date(Date.now() + later),
      write: async () => {},
      exists: async () => false,
      read: async () => "",
      remove: async () => {},
      audioDays: async () => "14",
      consented: () => consented,
      deleteAudio: async () => {},
      audioInfo: async () => null,
      mayUseAi: async () => false,
      summarise: async () => "",
    };
    recorder = createRecorder(deps);
  });
  afterEach(() => {
    delete window.__TUVORA_IPC__;
    restoreBridge();
    withdrawRecordingConsent();
  });

  const show = () =>
    render(
      <AppDataProvider data={sampleAppData(new Date())}>
        <MemoryRouter>
          <RecordControl recorder={recorder} />
        </MemoryRouter>
      </AppDataProvider>,
    );

  it("asks for consent once, then records and shows the bar with Stop", async () => {
    show();
    fireEvent.click(screen.getByRole("button", { name: "Record" }));
    const confirm = await screen.findByRole("button", { name: "Start recording" });
    expect(confirm).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByRole("checkbox", { name: "I'll only record where I'm allowed to" }));
    await act(async () => fireEvent.click(confirm));
    expect(await screen.findByRole("group", { name: "Recording" })).toBeTruthy();
    expect(started).toHaveLength(1);
    later = 20_000;
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Stop" })));
    expect(screen.getByRole("button", { name: "Record" })).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe("Saved to Recordings. Open");
  });

  it("renders nothing outside the desktop program", () => {
    delete window.__TUVORA_IPC__;
    restoreBridge();
    const { container } = show();
    expect(container.innerHTML).toBe("");
  });

  it("shows the recorder's error as an alert", async () => {
    consented = false;
    show();
    await act(async () => {
      await recorder.start();
    });
    expect(screen.getByRole("alert").textContent).toBe("Press Record in Tuvora's top bar once to confirm you're allowed to record.");
  });
});
