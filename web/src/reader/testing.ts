// Test helpers of the reader: four units of a semester and a sort context over a note index, with no
// recording running and no file tracked by the sync.
import type { Unit } from "../frame";
import type { NoteIndex } from "../notes";
import type { SortContext } from "./sort";

export const SORT_UNITS = [
  { code: "COMP2017", name: "Systems Programming" },
  { code: "INFO1110", name: "Introduction to Programming" },
  { code: "BIOL1007", name: "From Molecules to Ecosystems" },
  { code: "ECON1001", name: "Introductory Microeconomics" },
] as Unit[];

export function sortContext(index: NoteIndex, extra: Partial<SortContext> = {}): SortContext {
  return {
    index,
    units: SORT_UNITS,
    tracked: () => false,
    recording: null,
    readRecording: () => null,
    recordingPath: () => "Recordings/x.md",
    teachingWeekOf: () => null,
    ...extra,
  };
}
