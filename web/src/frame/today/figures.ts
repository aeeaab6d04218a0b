import { courseServices, type Averages, type Assessment, type PastUnit, type Unit } from "../data";

// The figures of "This semester": the average of this semester's units and, with past results,
// the degree average, from the course rules in force. A unit with a mark held back is scored
// again from its other marks, so nothing held shows through.
export type SemesterFigures = Averages;

export function semesterFigures(units: readonly Unit[], assessments: readonly Assessment[], past: readonly PastUnit[], held: ReadonlySet<string>): SemesterFigures {
  return courseServices().averages(units, assessments, past, held);
}
