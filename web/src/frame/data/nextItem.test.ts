import { describe, expect, it } from "vitest";
import { classWord, clockTime, unitNextItem } from "./nextItem";
import type { Assessment, ClassEvent } from "./types";

// Monday 9 March 2026, 10:00 local time.
const NOW = new Date(2026, 2, 9, 10, 0);
const at = (days: number, hour: number, minute = 0) => new Date(2026, 2, 9 + days, hour, minute).toISOString();

const task = (id: string, due: string | null, extra: Partial<Assessment> = {}): Assessment => ({
  id,
  unit: "COMP1511",
  name: id,
  due,
  weight: 10,
  status: "todo",
  ...extra,
});
const lesson = (title: string, start: string, extra: Partial<ClassEvent> = {}): ClassEvent => ({
  unit: "COMP1511",
  title,
  start,
  end: start,
  ...extra,
});

describe("the next item of a unit", () => {
  it.each([
    { name: "an overdue assessment", tasks: [task("Lab 2", at(-1, 17))], classes: [], line: "Lab 2 · overdue" },
    { name: "one due later today", tasks: [task("Quiz", at(0, 23, 59))], classes: [], line: "Quiz · today" },
    { name: "one due in three days by its weekday", tasks: [task("Quiz", at(3, 9))], classes: [], line: "Quiz · Thu" },
    {
      name: "overdue work comes before what is due soon",
      tasks: [task("Quiz", at(1, 9)), task("Lab 2", at(-2, 17))],
      classes: [],
      line: "Lab 2 · overdue",
    },
    {
      name: "at the same time the heavier one wins",
      tasks: [task("Light", at(2, 9), { weight: 5 }), task("Heavy", at(2, 9), { weight: 40 })],
      classes: [],
      line: "Heavy · Wed",
    },
    {
      name: "with nothing due this week, the next class",
      tasks: [task("Essay", at(21, 17))],
      classes: [lesson("COMP1511 Lecture", at(1, 14))],
      line: "Lecture Tue 2pm",
    },
    { name: "a class today leaves the day out", tasks: [], classes: [lesson("COMP1511 Lab", at(0, 14, 30))], line: "Tutorial 2:30pm" },
    { name: "a class at noon", tasks: [], classes: [lesson("Seminar", at(2, 12))], line: "Seminar Wed 12pm" },
    {
      name: "the earliest of several classes",
      tasks: [],
      classes: [lesson("COMP1511 Lab", at(4, 9)), lesson("COMP1511 Lecture", at(2, 11, 5))],
      line: "Lecture Wed 11:05am",
    },
    {
      name: "past, all-day and far-off classes do not count",
      tasks: [task("Essay", at(21, 17))],
      classes: [lesson("COMP1511 Lecture", at(-1, 9)), lesson("Census day", at(1, 0), { allDay: true }), lesson("COMP1511 Lecture", at(8, 9))],
      line: "Essay · Mon 30 Mar",
    },
    {
      name: "submitted and marked work does not count",
      tasks: [task("Done", at(1, 9), { status: "submitted" }), task("Marked", at(-3, 9), { status: "marked" })],
      classes: [],
      line: "Nothing coming up",
    },
    { name: "undated work does not count", tasks: [task("Journal", null)], classes: [], line: "Nothing coming up" },
    {
      name: "other units' work and classes do not count",
      tasks: [task("Quiz", at(1, 9), { unit: "MATH1131" })],
      classes: [lesson("MATH1131 Lecture", at(1, 9), { unit: "MATH1131" })],
      line: "Nothing coming up",
    },
  ])("$name", ({ tasks, classes, line }) => {
    expect(unitNextItem("COMP1511", tasks, classes, NOW).line).toBe(line);
  });

  it.each([
    ["COMP1511 Lecture", "Lecture"],
    ["Lectures (online)", "Lecture"],
    ["COMP1511 Tute", "Tutorial"],
    ["Laboratory", "Tutorial"],
    ["COMP1511 Workshop", "Tutorial"],
    ["Lecture and tutorial", "Lecture and tutorial"],
    ["COMP1511 - Seminar", "Seminar"],
    ["comp1511", "Class"],
  ])("the class %s reads as %s", (title, word) => {
    expect(classWord({ unit: "COMP1511", title, start: "", end: "" }, "COMP1511")).toBe(word);
  });

  it("a class's own stream wins over its title", () => {
    expect(classWord({ unit: "COMP1511", title: "COMP1511 Session", start: "", end: "", stream: "tutorial" }, "COMP1511")).toBe("Tutorial");
  });

  it.each([
    [0, 0, "12am"],
    [9, 5, "9:05am"],
    [12, 0, "12pm"],
    [23, 59, "11:59pm"],
  ])("%i:%i reads %s", (h, m, text) => {
    expect(clockTime(new Date(2026, 0, 1, h, m))).toBe(text);
  });
});
