import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { giveRecordingConsent, withdrawRecordingConsent } from "../frame";
import { notchRecording, POPOVER_MIC_BUSY, PopoverRecordButton, publishedRecording, RecordingStrip } from "./popoverPieces";
import { IDLE_STATE, type RecorderState } from "./recorder";

const state = (over: Partial<RecorderState>): RecorderState => ({ ...IDLE_STATE, ...over });

describe("the popover's recording pieces", () => {
  afterEach(() => withdrawRecordingConsent());

  it.each([
    [state({}), null, null],
    [state({ status: "starting", kind: "meeting" }), { status: "starting", title: "Recording", unit: null, startedAt: 7 }, { label: "Meeting", started: 7 }],
    [state({ status: "recording", unit: "COMP1001", title: "COMP1001 Lecture", startedAt: 3 }), { status: "recording", title: "COMP1001 Lecture", unit: "COMP1001", startedAt: 3 }, { label: "COMP1001", started: 3 }],
    [state({ status: "stopping", startedAt: 3 }), { status: "stopping", title: "Recording", unit: null, startedAt: 3 }, null],
  ])("publishes %#", (s, published, notch) => {
    expect(publishedRecording(s, 7)).toEqual(published);
    expect(notchRecording(s, 7)).toEqual(notch);
  });

  it("disables Record during a voice call and asks for consent before the intent", () => {
    const onIntent = vi.fn();
    const { rerender } = render(<PopoverRecordButton callActive onIntent={onIntent} />);
    const button = screen.getByRole("button", { name: "Record" });
    expect(button).toHaveProperty("disabled", true);
    expect(button.getAttribute("title")).toBe(POPOVER_MIC_BUSY);
    rerender(<PopoverRecordButton callActive={false} onIntent={onIntent} />);
    fireEvent.click(screen.getByRole("button", { name: "Record" }));
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(screen.getByRole("button", { name: "Start recording" }));
    expect(onIntent).toHaveBeenCalledWith({ kind: "record-start", consented: true });
    expect(onIntent).toHaveBeenCalledTimes(1);
    giveRecordingConsent();
    fireEvent.click(screen.getByRole("button", { name: "Record" }));
    expect(onIntent).toHaveBeenCalledTimes(2);
    expect(onIntent).toHaveBeenLastCalledWith({ kind: "record-start" });
  });

  it("shows the strip's state and stops only while recording", () => {
    vi.useFakeTimers({ now: 1_000_000 });
    const onIntent = vi.fn();
    const { rerender } = render(<RecordingStrip recording={{ status: "starting", title: "Recording", unit: null, startedAt: Date.now() }} onIntent={onIntent} />);
    expect(screen.getByText("Starting")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Stop" })).toHaveProperty("disabled", true);
    rerender(<RecordingStrip recording={{ status: "recording", title: "Lecture", unit: null, startedAt: Date.now() - 65_000 }} onIntent={onIntent} />);
    expect(screen.getByText("1:05")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(onIntent).toHaveBeenCalledWith({ kind: "record-stop" });
    vi.useRealTimers();
  });
});
