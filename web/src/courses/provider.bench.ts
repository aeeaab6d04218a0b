import { bench, describe } from "vitest";
import type { Assessment, Unit } from "../frame";
import { buildAssessments, type ManualEntry, type Overrides } from "./assessments";
import { scoredUnits, unitList } from "./provider";

// What the course data provider works out again whenever Canvas, a typed entry or an edit changes:
// 8 units and 200 assessments, a fifth of them edited, a few typed in and a few hidden streams.
// Run with `npx vitest bench --run src/courses/provider.bench.ts`.

const codes = ["COMP1511", "MATH1131", "PHYS1121", "CHEM1011", "BIOL1001", "ECON1101", "PSYC1001", "ARTS1090"];
const canvasUnits: Unit[] = codes.slice(0, 6).map((code, i) => ({ code, name: `Unit ${i}`, score: 60 + i, courseId: 100 + i, campus: "" }) as Unit);
const canvas: Assessment[] = Array.from({ length: 180 }, (_, i) => ({
  id: `${100 + (i % 6)}:${1000 + i}`,
  unit: codes[i % 6]!,
  name: `${i % 3 === 0 ? "Quiz" : "Assignment"} ${i}`,
  due: new Date(2026, 2, 2 + (i % 90), 23, 59).toISOString(),
  weight: 5 + (i % 4),
  status: "todo",
  ...(i % 2 === 0 ? { mark: 50 + (i % 50) } : {}),
}));
const manual: ManualEntry[] = Array.from({ length: 20 }, (_, i) => ({
  id: `manual-${i}`,
  unit: codes[6 + (i % 2)]!,
  name: `Essay ${i}`,
  kind: "assignment",
  due: new Date(2026, 3, 1 + i, 17).toISOString(),
  weight: 10,
}) as ManualEntry);
const overrides: Overrides = Object.fromEntries(canvas.filter((_, i) => i % 5 === 0).map((a, i) => [a.id, i % 2 === 0 ? { weight: 12, mark: 71 } : { excluded: true }]));
const statuses = Object.fromEntries(canvas.filter((_, i) => i % 7 === 0).map((a) => [a.id, "submitted" as const]));
const notMine = { ids: [canvas[3]!.id], streams: { COMP1511: ["Quiz"] }, answered: [] };
const typed = [{ code: "PSYC1001", label: "PSYC1001", name: "Psychology" }];

describe("the course data provider", () => {
  bench("recompute for 8 units and 200 assessments with edits", () => {
    const built = buildAssessments(canvas, manual, overrides, statuses, notMine);
    scoredUnits(unitList(canvasUnits, typed, manual), built.mine);
  });
});
