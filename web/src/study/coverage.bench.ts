import { bench, describe } from "vitest";
import { fitMaterial, requestBudget, type ReadDocument } from "./classNotes";
import { canvasWeeks, coverageGaps, noteFacts, unitSummary, unitWeeks, type NoteFacts, type WeekCards } from "./coverage";

// Making material from a class fits a whole lecture into one request, and the Coverage tab works out
// every unit's weeks on each load; both run while the student waits.
// Run with `npx vitest bench --run src/study/coverage.bench.ts`.
const sentence = (i: number) => `Point ${i} of the lecture explains how enzymes lower the activation energy of a reaction. `;

// A 200-slide deck, the student's notes and a two-hour transcript (about 150 words a minute).
const deck: ReadDocument = {
  name: "Week 05 slides.pdf",
  unit: "slide",
  parts: Array.from({ length: 200 }, (_, i) => ({ n: i + 1, text: `Slide ${i + 1}\n${sentence(i).repeat(6)}` })),
  empty: 0,
};
const notes = Array.from({ length: 300 }, (_, i) => `- ${sentence(i)}`).join("\n");
const transcript = Array.from({ length: 120 * 60 }, (_, s) => (s % 30 === 0 ? `\n[${Math.floor(s / 3600)}:${String(Math.floor(s / 60) % 60).padStart(2, "0")}:${String(s % 60).padStart(2, "0")}] ` : "") + "so the enzyme binds here ").join("");

describe("fitMaterial", () => {
  bench("a 200-slide deck, notes and a two-hour transcript into one request", () => {
    fitMaterial({ doc: deck, notes, transcript, budget: requestBudget({ kind: "own_key" }) });
  });
  bench("the same into the hosted allowance's smaller body", () => {
    fitMaterial({ doc: deck, notes, transcript, budget: requestBudget({ kind: "trial", maxBodyBytes: 200_000 }) });
  });
});

// Six units of 13 weeks: per week a lecture's notes, a tutorial attempt and a review, six Canvas items
// and a few cards.
const UNITS = ["BIOL1001", "STAT1021", "CHEM1011", "PHYS1001", "MATH1021", "PSYC1001"];
const words = Array.from({ length: 400 }, (_, i) => `word${i}`).join(" ");
const files = UNITS.flatMap((u) =>
  Array.from({ length: 13 }, (_, w) => {
    const folder = `Week ${String(w + 1).padStart(2, "0")}`;
    return [
      [`${u}/Lectures/${folder}/notes.md`, `---\nunit: ${u}\n---\n# Lecture\n\n## Topic\n\n${words}\n`],
      [`${u}/Lectures/${folder}/summary.md`, `---\ngenerated_by: tuvora-ai\n---\n${words}\n`],
      [`${u}/Tutorials/${folder}/attempt.md`, `${words} #revise\n`],
      [`${u}/Tutorials/${folder}/review.md`, words],
    ] as const;
  }).flat(),
);
const modules = Array.from({ length: 13 }, (_, w) => ({
  week: w + 1,
  items: Array.from({ length: 6 }, (_, i) => ({ type: i === 0 ? "SubHeader" : "File", title: i === 5 ? `Tutorial ${w + 1} questions` : `Week ${w + 1} part ${i}`, fileIds: [`${w}${i}`], kind: "Lectures" })),
}));
const cards = new Map<number, WeekCards>(Array.from({ length: 13 }, (_, w) => [w + 1, { total: 8, due: w % 3, lapsed: w % 2 }]));

describe("coverage", () => {
  bench("six units of 13 weeks: note facts, Canvas weeks, scores, summaries and gaps", () => {
    const facts = new Map<string, NoteFacts[]>(UNITS.map((u) => [u, []]));
    for (const [path, text] of files) {
      const f = noteFacts(path, text);
      if (f) facts.get(f.unit)!.push(f);
    }
    for (const u of UNITS) {
      const items = new Map([...canvasWeeks(modules)].map(([w, c]) => [w, c.items]));
      const weeks = unitWeeks({ notes: facts.get(u)!, items, cards, misses: new Map([[3, 2]]) });
      unitSummary(weeks);
      coverageGaps(weeks);
    }
  });
});
