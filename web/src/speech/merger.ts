// One recognised stretch of speech. The same `id` comes again while its text changes, until its final.
export interface SpeechSegment {
  id: string;
  text: string;
  final: boolean;
  startedAt: number;
  endedAt?: number;
}

// Passes on each change of a segment and its final exactly once: a repeated partial, anything after a
// final, and a blank final that would open an empty segment are dropped.
export class SegmentMerger {
  private readonly known = new Map<string, SpeechSegment>();

  constructor(private readonly onSegment: (segment: SpeechSegment) => void) {}

  handle(segment: SpeechSegment): void {
    const stored = this.known.get(segment.id);
    if (stored?.final) return;
    if (!stored && segment.final && segment.text.trim() === "") return;
    if (stored && !segment.final && segment.text === stored.text) return;
    this.known.set(segment.id, { ...segment });
    this.onSegment({ ...segment });
  }
}
