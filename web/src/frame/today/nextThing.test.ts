import { describe, expect, it } from "vitest";
import type { Assessment, ClassEvent } from "../data";
import { nextThing, statement, statementText } from "./nextThing";

// Monday 9 March 2026, 10:00 local time.
const NOW = new Date(2026, 2, 9, 10, 0);
const inMinutes = (m: number) => new Date(NOW.getTime() + m * 60_000).toISOString();
const inHours = (h: number) => inMinutes(h * 60);

const task = (name: string, due: string | null, extra: Partial<Assessment> = {}): Assessment => ({
  id: name,
  unit: "COMP1511",
  name,
  due,
  weight: 10,
  status: "todo",
  ...extra,
});
const lesson = (title: string, start: string, extra: Partial<ClassEvent> = {}): ClassEvent => ({ unit: "COMP1511", title, start, end: start, ...extra });

describe("the next thing", () => {
  it.each([
    { name: "a class within 90 minutes beats an overdue assessment", classes: [lesson("Lecture", inMinutes(45))], tasks: [task("Lab", inHours(-3))], next: "Lecture" },
    { name: "the earliest class of those soon", classes: [lesson("Late", inMinutes(80)), lesson("Early", inMinutes(20))], tasks: [], next: "Early" },
    { name: "a class in two hours does not count", classes: [lesson("Lecture", inHours(2))], tasks: [task("Quiz", inHours(30))], next: "Quiz" },
    { name: "an all-day event does not count", classes: [lesson("Census", inMinutes(10), { allDay: true })], tasks: [], next: null },
    { name: "a class that began a while ago does not count", classes: [lesson("Lecture", inMinutes(-20))], tasks: [], next: null },
    { name: "overdue comes first", classes: [], tasks: [task("Soon", inHours(2)), task("Late", inHours(-50))], next: "Late" },
    { name: "then the earlier due time", classes: [], tasks: [task("Later", inHours(50)), task("Sooner", inHours(5))], next: "Sooner" },
    {
      name: "then the heavier weight",
      classes: [],
      tasks: [task("Light", inHours(5), { weight: 5 }), task("Heavy", inHours(5), { weight: 40 })],
      next: "Heavy",
    },
    {
      name: "only open, dated work counts",
      classes: [],
      tasks: [task("Done", inHours(1), { status: "submitted" }), task("Undated", null), task("Doing", inHours(9), { status: "doing" })],
      next: "Doing",
    },
  ])("$name", ({ classes, tasks, next }) => {
    const thing = nextThing(classes, tasks, NOW);
    const name = thing.kind === "class" ? thing.event.title : thing.kind === "assessment" ? thing.assessment.name : null;
    expect(name).toBe(next);
  });
});

describe("the statement", () => {
  const say = (classes: ClassEvent[], tasks: Assessment[], anything = true) => {
    const s = statement(nextThing(classes, tasks, NOW), anything, NOW);
    return { text: statementText(s), urgent: s.urgent };
  };

  it.each([
    { name: "a class in 45 minutes", classes: [lesson("COMP1511 Lecture", inMinutes(45))], text: "COMP1511 Lecture in 45 minutes." },
    { name: "a class in one minute", classes: [lesson("Lab", inMinutes(1))], text: "Lab in 1 minute." },
    { name: "a class starting now", classes: [lesson("Lab", inMinutes(0))], text: "Lab is starting now." },
    { name: "a class that just began", classes: [lesson("Lab", new Date(NOW.getTime() - 30_000).toISOString())], text: "Lab is starting now." },
    { name: "a class over an hour away", classes: [lesson("Tutorial", new Date(2026, 2, 9, 11, 15).toISOString())], text: "Tutorial at 11:15." },
  ])("$name: $text", ({ classes, text }) => {
    expect(say(classes, []).text).toBe(text);
  });

  it.each([
    { name: "overdue by hours", due: inHours(-3), text: "Essay is overdue by 3 h.", urgent: true },
    { name: "just overdue", due: inMinutes(-10), text: "Essay is overdue.", urgent: true },
    { name: "within the hour", due: inMinutes(30), text: "Essay due in 30 min.", urgent: true },
    { name: "later today", due: inHours(5), text: "Essay due in 5 h.", urgent: true },
    { name: "tomorrow", due: inHours(26), text: "Essay due tomorrow.", urgent: true },
    { name: "within a week, by full weekday", due: new Date(2026, 2, 13, 17).toISOString(), text: "Essay due Friday.", urgent: false },
    { name: "further out, by day and full month", due: new Date(2026, 3, 2, 17).toISOString(), text: "Essay due 2 April.", urgent: false },
  ])("an assessment $name", ({ due, text, urgent }) => {
    expect(say([], [task("Essay", due)])).toEqual({ text, urgent });
  });

  it.each([
    { anything: false, text: "Nothing here yet." },
    { anything: true, text: "Nothing due and no class soon." },
  ])("with nothing next: $text", ({ anything, text }) => {
    expect(say([], [], anything).text).toBe(text);
  });
});
