// The client of native file transcription: choosing a file (the page only ever holds a token for
// it), turning it into timed lines on this machine, and stopping a run. Every failure arrives as a
// `FileTranscribeError` carrying one of the native side's codes.
import { platformWording } from "../frame";
import { Channel, invoke, isDesktop } from "../shell";

export const FILE_ERROR_CODES = [
  "permission_denied",
  "on_device_unavailable",
  "unreadable",
  "no_speech",
  "busy",
  "cancelled",
  "not_supported",
  "bad_token",
  "recording_unavailable",
  "unknown",
] as const;
export type FileErrorCode = (typeof FILE_ERROR_CODES)[number];

// Written with Mac words; `platformWording` rewords them for this platform.
const MESSAGES: Record<FileErrorCode, string> = {
  permission_denied:
    "Tuvora is not allowed to use speech recognition. Turn it on in System Settings, Privacy and Security, then try again.",
  on_device_unavailable:
    "This Mac cannot transcribe English on its own, and Tuvora never sends audio anywhere. Turning on Dictation in System Settings, Keyboard may add it.",
  unreadable: "Tuvora couldn't read sound from that file. Try an .m4a, .mp3 or .wav, or a video that has sound in it.",
  no_speech: "No speech was found in that file.",
  busy: "Another recording is being transcribed. Wait for it to finish, then try again.",
  cancelled: "Stopped.",
  not_supported: "Adding a recording from a file needs the Tuvora desktop app on a Mac.",
  bad_token: "That file is no longer chosen. Choose it again.",
  recording_unavailable: "Tuvora could not save the audio on this Mac. Check there is room on the disk and try again.",
  unknown: "Transcription stopped unexpectedly. Try again.",
};

const isFileErrorCode = (text: unknown): text is FileErrorCode =>
  typeof text === "string" && (FILE_ERROR_CODES as readonly string[]).includes(text);

export class FileTranscribeError extends Error {
  readonly code: FileErrorCode;
  constructor(code: FileErrorCode) {
    super(platformWording(MESSAGES[code]));
    this.name = "FileTranscribeError";
    this.code = code;
  }
}

// Any failure of a command: its code when the text is one, else "unknown".
export function toFileError(e: unknown): FileTranscribeError {
  if (e instanceof FileTranscribeError) return e;
  const text = typeof e === "string" ? e : e instanceof Error ? e.message : null;
  return new FileTranscribeError(isFileErrorCode(text) ? text : "unknown");
}

export interface PickedFile {
  token: string;
  name: string;
  durationS: number;
  modifiedMs?: number;
}

export interface FileLine {
  at: number;
  text: string;
}

export interface Transcription {
  durationS: number;
  locale: string;
  lines: FileLine[];
  audio: boolean;
  skipped: number;
}

export interface TranscribeOptions {
  token: string;
  locale?: string | null;
  record?: string | null;
  onLines?: (lines: FileLine[]) => void;
  onProgress?: (doneS: number, totalS: number) => void;
}

// Keeps the lines with text and a finite time, never before the start, whitespace collapsed.
export function cleanLines(lines: readonly unknown[]): FileLine[] {
  const out: FileLine[] = [];
  for (const item of lines) {
    if (typeof item !== "object" || item === null) continue;
    const { at, text } = item as { at?: unknown; text?: unknown };
    if (typeof text !== "string" || text.trim() === "" || typeof at !== "number" || !Number.isFinite(at)) continue;
    out.push({ at: Math.max(0, at), text: text.replace(/\s+/g, " ").trim() });
  }
  return out;
}

export async function pick(): Promise<PickedFile | null> {
  if (!isDesktop()) throw new FileTranscribeError("not_supported");
  try {
    return await invoke<PickedFile | null>("speech_file_pick");
  } catch (e) {
    throw toFileError(e);
  }
}

export async function transcribe(options: TranscribeOptions): Promise<Transcription> {
  if (!isDesktop()) throw new FileTranscribeError("not_supported");
  const collected: FileLine[] = [];
  const channel = new Channel<unknown>((m) => {
    if (typeof m !== "object" || m === null) return;
    const message = m as Record<string, unknown>;
    if (message.kind === "lines" && Array.isArray(message.lines)) {
      const lines = cleanLines(message.lines);
      if (lines.length === 0) return;
      collected.push(...lines);
      options.onLines?.(lines);
    } else if (message.kind === "progress") {
      const { doneS, totalS } = message;
      if (typeof doneS === "number" && Number.isFinite(doneS) && typeof totalS === "number" && Number.isFinite(totalS))
        options.onProgress?.(doneS, totalS);
    }
  });
  try {
    const done = await invoke<{ durationS: number; locale: string; audio?: boolean; skipped?: number }>("speech_file_transcribe", {
      token: options.token,
      locale: options.locale ?? null,
      record: options.record ?? null,
      onEvent: channel,
    });
    return {
      durationS: done.durationS,
      locale: done.locale,
      lines: collected,
      audio: done.audio === true,
      skipped: typeof done.skipped === "number" ? done.skipped : 0,
    };
  } catch (e) {
    throw toFileError(e);
  } finally {
    channel.close();
  }
}

export async function cancel(): Promise<void> {
  if (!isDesktop()) return;
  try {
    await invoke("speech_file_cancel");
  } catch {
    // Nothing runs, or the page is going away: either way there is nothing left to stop.
  }
}

// "42 s", "7 min", "1 h 05 min" for a chosen file's length.
export function durationText(durationS: number): string {
  const s = Math.max(0, Math.round(Number.isFinite(durationS) ? durationS : 0));
  if (s < 60) return `${s} s`;
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return h > 0 ? `${h} h ${String(m).padStart(2, "0")} min` : `${m} min`;
}

// The title a file name suggests: no extension, underscores as spaces.
export function titleFromName(name: string): string {
  return name
    .replace(/\.[A-Za-z0-9]{1,5}$/, "")
    .replace(/_/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}
