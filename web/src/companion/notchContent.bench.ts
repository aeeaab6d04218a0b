import { bench, describe } from "vitest";
import { sampleAppData } from "../frame";
import { buildNotchContent, TONE_HUES, type ContentBlock, type ContentBreak, type ContentClass, type ContentInput } from "./notchContent";

// The notch card's snapshot, which the main window's hub builds again on every tick of its clock and
// every change of the timetable, the plan or the unit worked on (goal under 2 ms): the sample
// semester's units and assessments with a full week of classes (four a weekday), two study blocks a
// day and the planned day's breaks; and the same over a whole 13-week term of classes, since the hub
// hands the builder the whole timetable and the builder keeps the two days it draws.
// Run with `npx vitest bench --run src/companion/notchContent.bench.ts`.

const now = new Date(2026, 2, 11, 9, 40);
const sample = sampleAppData(now);
const codes = sample.units.map((u) => u.code);
const tones = Object.keys(TONE_HUES);
const iso = (day: number, hour: number, minute = 0) => new Date(now.getFullYear(), now.getMonth(), now.getDate() + day, hour, minute).toISOString();
const pad = (n: number) => String(n).padStart(2, "0");
const dateOf = (day: number) => {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + day);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};

function classes(weeks: number): ContentClass[] {
  const out: ContentClass[] = [];
  for (let day = -3; day < weeks * 7 - 3; day++) {
    if (new Date(now.getFullYear(), now.getMonth(), now.getDate() + day).getDay() % 6 === 0) continue;
    for (let k = 0; k < 4; k++) {
      const unit = codes[(day + k + 7) % codes.length]!;
      out.push({ title: `${unit} ${k % 2 ? "Tutorial" : "Lecture"}`, unit, start: iso(day, 9 + k * 2), end: iso(day, 10 + k * 2, 50), location: `Room ${100 + k}` });
    }
  }
  return out;
}

const blocks: ContentBlock[] = Array.from({ length: 14 }, (_, i) => ({
  id: `block-${i}`,
  title: i % 2 ? "Practice problems" : "Read the chapter",
  unit: codes[i % codes.length]!,
  date: dateOf(Math.floor(i / 2) - 3),
  start: i % 2 ? "16:00" : "13:30",
  end: i % 2 ? "17:00" : "14:30",
  goal: i % 3 ? "Finish the worked examples" : "",
  answered: i < 6,
}));

const breaks: ContentBreak[] = [0, 1].flatMap((day) => [
  { title: "Lunch", start: Date.parse(iso(day, 12)), end: Date.parse(iso(day, 13)) },
  { title: "Break", start: Date.parse(iso(day, 15)), end: Date.parse(iso(day, 15, 20)) },
]);

const input = (weeks: number): ContentInput => ({
  now,
  classes: classes(weeks),
  blocks,
  breaks,
  assessments: sample.assessments,
  displayName: (code) => sample.units.find((u) => u.code === code)?.label || code,
  tone: (code) => tones[codes.indexOf(code) % tones.length] ?? null,
  unit: "PSYC1001",
  ask: true,
  recording: null,
});

const week = input(1);
const term = input(13);

describe("the notch card's snapshot", () => {
  bench(`a full sample week (${week.classes.length} classes, ${blocks.length} study blocks)`, () => {
    buildNotchContent(week);
  });
  bench(`a 13-week term (${term.classes.length} classes)`, () => {
    buildNotchContent(term);
  });
});
