// The thin client for the recording store's commands. Outside the desktop program each call does
// nothing or answers its default.
import { audioDaysOf, isDesktopShell } from "../frame";
import { invoke } from "../shell";

export interface RecordingChunk {
  file: string;
  startMs: number;
  durationMs: number;
}

export interface RecordingListing {
  id: string;
  startedAt: number;
  chunks: RecordingChunk[];
  live: boolean;
}

export interface AudioInfo {
  chunks: number;
  seconds: number;
}

// The `keepDays` a retention setting sends to the sweep: null keeps everything.
export function keepDaysOf(setting: string | null | undefined): number | null {
  const days = audioDaysOf(setting);
  return days === "always" ? null : Number(days);
}

// The total length of a chunk list, in seconds.
export function chunksSeconds(chunks: readonly RecordingChunk[]): number {
  const last = chunks[chunks.length - 1];
  return last ? (last.startMs + last.durationMs) / 1000 : 0;
}

const chunkList = (answer: unknown): RecordingChunk[] | null => {
  const list = (answer as { chunks?: unknown } | null)?.chunks;
  return Array.isArray(list) ? (list as RecordingChunk[]) : null;
};

export async function listing(id: string): Promise<RecordingListing> {
  const empty = { id, startedAt: 0, chunks: [], live: false };
  if (!isDesktopShell()) return empty;
  try {
    const answer = await invoke<Record<string, unknown> | null>("recording_chunks", { id });
    const startedAt = Number(answer?.startedAt);
    return { id, startedAt: Number.isFinite(startedAt) ? startedAt : 0, chunks: chunkList(answer) ?? [], live: answer?.live === true };
  } catch {
    return empty;
  }
}

export async function audioInfo(id: string): Promise<AudioInfo | null> {
  if (!isDesktopShell()) return null;
  try {
    const chunks = chunkList(await invoke<unknown>("recording_chunks", { id }));
    return chunks ? { chunks: chunks.length, seconds: chunksSeconds(chunks) } : null;
  } catch {
    return null;
  }
}

export async function chunk(id: string, index: number): Promise<Uint8Array> {
  if (!isDesktopShell()) return new Uint8Array();
  const bytes = await invoke<ArrayBuffer | Uint8Array>("recording_chunk", { id, index });
  return bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
}

export async function deleteAudio(id: string): Promise<void> {
  if (!isDesktopShell()) return;
  await invoke<null>("recording_delete", { id });
}

export async function sweep(setting: string | null | undefined): Promise<number> {
  if (!isDesktopShell()) return 0;
  try {
    const answer = await invoke<unknown>("recording_sweep", { keepDays: keepDaysOf(setting) });
    return typeof answer === "number" ? answer : 0;
  } catch {
    return 0;
  }
}

export async function quitDone(): Promise<void> {
  if (!isDesktopShell()) return;
  await invoke<null>("recording_quit_done").catch(() => undefined);
}

export const recordings = { listing, audioInfo, chunk, deleteAudio, sweep, quitDone };
