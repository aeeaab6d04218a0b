// What the companion popover shows of the main window's recorder: the payload "main" publishes on
// "wemi://recording", the notch card's entry, and the popover's Record button and status strip.
// The popover's host publishes and relays; these only shape and show.
import { useEffect, useState, useSyncExternalStore } from "react";
import { Button, giveRecordingConsent, hasRecordingConsent, subscribeRecordingConsent } from "../frame";
import { clockText } from "./clock";
import { ConsentForm } from "./RecordControl";
import type { RecorderState } from "./recorder";
import "./recordings.css";

export interface PublishedRecording {
  status: RecorderState["status"];
  title: string;
  unit: string | null;
  startedAt: number;
}

// `consented`: the student has just confirmed in this window that they may record here.
export type RecordIntent = { kind: "record-start"; consented?: true } | { kind: "record-stop" };

export const POPOVER_MIC_BUSY = "The microphone is in use. End the call first.";
export const POPOVER_RECORD_TIP = "Record a lecture or a meeting. Wemi files the transcript where it belongs.";

// What "main" publishes: null while idle.
export function publishedRecording(state: RecorderState, now: number = Date.now()): PublishedRecording | null {
  if (state.status === "idle") return null;
  return { status: state.status, title: state.title || "Recording", unit: state.unit, startedAt: state.startedAt ?? now };
}

// The notch card's entry while starting or recording.
export function notchRecording(state: RecorderState, now: number = Date.now()): { label: string; started: number } | null {
  if (state.status !== "starting" && state.status !== "recording") return null;
  return { label: state.unit ?? (state.kind === "meeting" ? "Meeting" : "Recording"), started: state.startedAt ?? now };
}

export function PopoverRecordButton({ callActive, onIntent }: { callActive: boolean; onIntent: (intent: RecordIntent) => void }) {
  const consented = useSyncExternalStore(subscribeRecordingConsent, hasRecordingConsent, hasRecordingConsent);
  const [asking, setAsking] = useState(false);
  if (asking)
    return (
      <ConsentForm
        onConfirm={() => {
          giveRecordingConsent();
          setAsking(false);
          // Another window sees this page's storage a moment later, so the start carries the answer.
          onIntent({ kind: "record-start", consented: true });
        }}
      />
    );
  return (
    <Button
      size="sm"
      variant="secondary"
      disabled={callActive}
      title={callActive ? POPOVER_MIC_BUSY : POPOVER_RECORD_TIP}
      onClick={() => (consented ? onIntent({ kind: "record-start" }) : setAsking(true))}
    >
      <span className="rec-dot" aria-hidden="true" />
      Record
    </Button>
  );
}

export function RecordingStrip({ recording, compact = false, onIntent }: { recording: PublishedRecording; compact?: boolean; onIntent: (intent: RecordIntent) => void }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (recording.status !== "recording") return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [recording.status]);
  const text = recording.status === "starting" ? "Starting" : recording.status === "stopping" ? "Saving" : clockText((now - recording.startedAt) / 1000);
  return (
    <div className={compact ? "rec-bar rec-strip-compact" : "rec-bar"} role="group" aria-label="Recording">
      <span className="rec-dot rec-pulse" aria-hidden="true" />
      <span className="rec-clock">{text}</span>
      <span className="rec-title">{recording.title}</span>
      <Button size="sm" disabled={recording.status !== "recording"} onClick={() => onIntent({ kind: "record-stop" })}>
        Stop
      </Button>
    </div>
  );
}
