// Clock texts and playback positions in a recording's chunk list.
import type { RecordingChunk } from "./recordings";

export { clockText } from "../frame";

// The chunk that holds a time and the offset into it; a time in a gap between chunks is the next
// chunk's start, a time past the end the last chunk's end.
export function locate(chunks: readonly RecordingChunk[], t: number): { index: number; offset: number } | null {
  if (chunks.length === 0) return null;
  const ms = Number.isFinite(t) && t > 0 ? t * 1000 : 0;
  for (let i = 0; i < chunks.length; i++) {
    const c = chunks[i]!;
    if (ms < c.startMs) return { index: i, offset: 0 };
    if (ms < c.startMs + c.durationMs) return { index: i, offset: (ms - c.startMs) / 1000 };
  }
  const last = chunks[chunks.length - 1]!;
  return { index: chunks.length - 1, offset: last.durationMs / 1000 };
}

// The time, in seconds, of an offset into a chunk.
export function positionOf(chunks: readonly RecordingChunk[], index: number, offset: number): number {
  const c = chunks[index];
  return c ? c.startMs / 1000 + Math.max(0, offset) : 0;
}
