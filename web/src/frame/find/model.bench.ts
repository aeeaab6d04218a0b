import { bench, describe } from "vitest";
import { buildFindIndex, findResults, type FindSource } from "./model";

// The palette filters on every keystroke; the goal is well under 5 ms a keystroke for a large
// semester: 50 units, 500 assessments and 8 notes found. Run with `npx vitest bench --run`.
const SOURCE: FindSource = {
  pages: ["Today", "Calendar", "Planner", "Deadlines", "Study", "Units", "Revise", "Brain", "Settings"].map((label) => ({
    id: label.toLowerCase(),
    label,
    path: `/${label.toLowerCase()}`,
  })),
  units: Array.from({ length: 50 }, (_, i) => ({ code: `UNIT${String(1000 + i)}`, name: `Subject number ${i} in applied studies` })),
  assessments: Array.from({ length: 500 }, (_, i) => ({
    id: `${i}`,
    unit: `UNIT${String(1000 + (i % 50))}`,
    name: `Assignment ${i} on topic ${i % 37}`,
    kind: "Assignment",
  })),
};
const NOTES = Array.from({ length: 8 }, (_, i) => ({ path: `UNIT1000/note-${i}.md`, title: `Note ${i}`, snippet: "a few words" }));
const HELP = { tutorial: "How to use Tuvora, 3 minutes", tour: true };
const TYPED = "assignment 4";
const index = buildFindIndex(SOURCE);

describe("Find palette", () => {
  bench("one keystroke (filter only)", () => {
    findResults(index, TYPED.slice(0, 5), NOTES, HELP);
  });

  bench("every keystroke of a 12-letter query", () => {
    for (let n = 1; n <= TYPED.length; n++) findResults(index, TYPED.slice(0, n), NOTES, HELP);
  });

  bench("a query that matches nothing (scans everything)", () => {
    findResults(index, "zzzz", NOTES, HELP);
  });

  bench("building the index after a data change", () => {
    buildFindIndex(SOURCE);
  });
});
