import { isDesktopShell } from "../frame";
import { Channel } from "../shell";
import { speechAvailability, speechStart, speechStop } from "./api";
import { isAvailabilityCode, SpeechStartError, toErrorCode, type AvailabilityCode, type SpeechErrorCode } from "./errors";
import { micConflict, takeHold } from "./holds";
import { SegmentMerger, type SpeechSegment } from "./merger";

export interface StartOptions {
  // Preferred locale; the native side answers the one it could listen in.
  locale?: string;
  // A lecture recording's id: the audio is kept under it and the use holds the microphone as a recording.
  record?: string;
  // Whether the recording keeps its audio (the native side keeps it when this is left out).
  keepAudio?: boolean;
  onSegment: (segment: SpeechSegment) => void;
  // Called at most once per use.
  onError: (code: SpeechErrorCode) => void;
  onAudioStopped?: () => void;
}

export interface SpeechHandle {
  // When the microphone's first audio was taken, when the native side said.
  startedAt?: number;
  // Ends the use; every call answers the same promise.
  stop(): Promise<void>;
}

// How long a stop waits for the native "ended" before it lets the use go regardless.
export const STOP_WAIT_MS = 3000;

// Whether listening can work here; outside the desktop program, on a failed call or an answer this
// page does not know, "not_supported". Never rejects.
export async function availability(): Promise<AvailabilityCode> {
  if (!isDesktopShell()) return "not_supported";
  try {
    const answer = await speechAvailability();
    return isAvailabilityCode(answer) ? answer : "not_supported";
  } catch {
    return "not_supported";
  }
}

const failureCode = (e: unknown): SpeechErrorCode => toErrorCode(typeof e === "string" ? e : e instanceof Error ? e.message : e);

const asSegment = (m: Record<string, unknown>): SpeechSegment | null => {
  if (typeof m.id !== "string" || typeof m.text !== "string") return null;
  const segment: SpeechSegment = { id: m.id, text: m.text, final: m.final === true, startedAt: Number(m.startedAt) };
  if ("endedAt" in m) segment.endedAt = Number(m.endedAt);
  return segment;
};

// Starts listening. Resolves once the native session runs; rejects with a SpeechStartError when the
// microphone is held elsewhere in this page or the native side refuses.
export async function start(options: StartOptions): Promise<SpeechHandle> {
  if (!isDesktopShell()) throw new SpeechStartError("on_device_unavailable");
  const kind = options.record != null ? "recording" : "other";
  const conflict = micConflict(kind);
  if (conflict) throw new SpeechStartError(conflict);

  const release = takeHold(kind);
  const merger = new SegmentMerger(options.onSegment);
  let ended = false;
  let errorReported = false;
  let endedSignal!: () => void;
  const endedNow = new Promise<void>((resolve) => (endedSignal = resolve));
  let stopping: Promise<void> | null = null;
  const onHide = () => void handle.stop();

  // Every way a use ends comes here; the hold goes back once and later messages are ignored.
  const end = () => {
    ended = true;
    release();
    channel.close();
    window.removeEventListener("pagehide", onHide);
    endedSignal();
  };

  const channel = new Channel<unknown>((m) => {
    if (ended || typeof m !== "object" || m === null || Array.isArray(m)) return;
    const message = m as Record<string, unknown>;
    switch (message.kind) {
      case "segment": {
        const segment = asSegment(message);
        if (segment) merger.handle(segment);
        break;
      }
      case "error":
        if (errorReported) break;
        errorReported = true;
        options.onError(toErrorCode(message.error));
        break;
      case "audio_stopped":
        options.onAudioStopped?.();
        break;
      case "ended":
        end();
        break;
    }
  });

  let started;
  try {
    started = await speechStart({
      locale: options.locale ?? null,
      record: options.record ?? null,
      keepAudio: options.keepAudio ?? null,
      onEvent: channel,
    });
  } catch (e) {
    end();
    throw new SpeechStartError(failureCode(e));
  }

  const session = started.session;
  const handle: SpeechHandle = {
    stop: () =>
      (stopping ??= (async () => {
        window.removeEventListener("pagehide", onHide);
        if (!ended) {
          speechStop(session).catch(() => undefined);
          let timer: ReturnType<typeof setTimeout> | undefined;
          await Promise.race([endedNow, new Promise<void>((resolve) => (timer = setTimeout(resolve, STOP_WAIT_MS)))]);
          clearTimeout(timer);
        }
        end();
      })()),
  };
  if (typeof started.audioStartedAt === "number") handle.startedAt = started.audioStartedAt;
  if (!ended) window.addEventListener("pagehide", onHide);
  return handle;
}

// The one speech layer the features listen through (the lecture recorder takes it as `speech`).
export const speech = { availability, start };
