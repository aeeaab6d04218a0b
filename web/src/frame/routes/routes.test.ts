import { describe, expect, it } from "vitest";
import { pageTint, pageWidth } from "./pages";
import { routes } from "./paths";
import { notFoundTarget, redirectFor, redirectStoredPath } from "./redirects";

describe("path builders", () => {
  it.each([
    ["today", routes.today(), "/today"],
    ["today with a parameter", routes.today({ read: "all", message: "" }), "/today?read=all"],
    ["calendar", routes.calendar(), "/calendar"],
    ["planner", routes.planner(), "/planner"],
    ["deadlines", routes.deadlines(), "/deadlines"],
    ["a deadline", routes.deadlines("101:7"), "/deadlines?id=101%3A7"],
    ["an empty id is left out", routes.deadlines(""), "/deadlines"],
    ["study", routes.study(), "/study"],
    ["a study unit upper-cased", routes.studyUnit("comp1511"), "/study/COMP1511"],
    ["a study unit with week and mode", routes.studyUnit("comp1511", 3, "notes"), "/study/COMP1511?week=3&mode=notes"],
    ["a study week out of the term is dropped", routes.studyUnit("comp1511", 14, "notes"), "/study/COMP1511?mode=notes"],
    ["units", routes.units(), "/units"],
    ["a unit", routes.unit("math1131"), "/units/MATH1131"],
    ["a unit code is URI-encoded", routes.unit("bio 101/x"), "/units/BIO%20101%2FX"],
    ["weeks", routes.unitWeeks("comp1511"), "/units/COMP1511/weeks"],
    ["one week", routes.unitWeeks("comp1511", 3), "/units/COMP1511/weeks/3"],
    ["a week given as text", routes.unitWeeks("comp1511", "4", "tutorial"), "/units/COMP1511/weeks/4?stream=tutorial"],
    ["a stream without a week is left out", routes.unitWeeks("comp1511", null, "lecture"), "/units/COMP1511/weeks"],
    ["week 0 is not a teaching week", routes.unitWeeks("comp1511", 0, "lecture"), "/units/COMP1511/weeks"],
    ["week 13 is the last teaching week", routes.unitWeeks("comp1511", 13), "/units/COMP1511/weeks/13"],
    ["a fractional week is dropped", routes.unitWeeks("comp1511", 2.5), "/units/COMP1511/weeks"],
    ["assessments", routes.unitAssessments("comp1511"), "/units/COMP1511/assessments"],
    ["one assessment, id encoded", routes.unitAssessments("comp1511", "Essay 1/draft"), "/units/COMP1511/assessments/Essay%201%2Fdraft"],
    ["files", routes.unitFiles("comp1511"), "/units/COMP1511/files"],
    ["notes", routes.unitNotes("comp1511", "COMP1511/week-2.md", 2), "/units/COMP1511/notes?note=COMP1511%2Fweek-2.md&week=2"],
    ["revise", routes.revise(), "/revise"],
    ["revise a unit", routes.revise("comp1511", "cards"), "/revise?unit=COMP1511&tab=cards"],
    ["brain puts the tab before the note", routes.brain("a.md", "graph"), "/brain?tab=graph&note=a.md"],
    ["wemi", routes.wemi(), "/wemi"],
    ["a project", routes.wemi("p1"), "/wemi?project=p1"],
    ["settings default to connections", routes.settings(), "/settings/connections"],
    ["a settings section", routes.settings("help"), "/settings/help"],
  ])("%s", (_name, built, expected) => {
    expect(built).toBe(expected);
  });
});

describe("redirects of old and unknown paths", () => {
  it.each([
    ["the bare root", "/", "/today"],
    ["the bare root with a query", "/?x=1", "/today?x=1"],
    ["assignments", "/assignments", "/deadlines"],
    ["marks", "/marks", "/units"],
    ["library with a trailing slash", "/library/", "/units"],
    ["inbox", "/inbox", "/today"],
    ["assistant keeps its query", "/assistant?x=1", "/wemi?x=1"],
    ["ask", "/ask", "/wemi"],
    ["privacy", "/privacy", "/settings/privacy"],
    ["settings", "/settings", "/settings/connections"],
    ["an unknown settings section", "/settings/nonsense", "/settings/connections"],
    ["a known settings section stays", "/settings/help", null],
    ["study revise takes the unit", "/study/revise?unit=comp1511&x=2", "/revise?unit=COMP1511&x=2"],
    ["study with the revise tab", "/study?tab=revise&unit=comp1511", "/revise?unit=COMP1511"],
    ["study with the exams tab and no unit", "/study?tab=exams", "/revise"],
    ["study notes of a unit, week and stream", "/study?tab=notes&unit=comp1511&week=3&stream=tutorial", "/units/COMP1511/weeks/3?stream=tutorial"],
    ["study notes with an odd stream", "/study?tab=notes&unit=comp1511&week=3&stream=seminar", "/units/COMP1511/weeks/3"],
    ["study notes without a unit", "/study?tab=notes", "/units"],
    ["study assignments by workspace", "/study?tab=assignments&workspace=MATH1131/Quiz%202", "/units/MATH1131/assessments/MATH1131%2FQuiz%202"],
    ["study assignments without a unit", "/study?tab=assignments&workspace=drafts/a", "/deadlines"],
    ["study home of a unit keeps other parameters", "/study?unit=comp1511&x=1", "/units/COMP1511?x=1"],
    ["an invalid unit never reaches a unit path", "/study?tab=home&unit=not-a-code", "/units"],
    ["an unknown tab counts as home", "/study?tab=zzz&unit=econ1101", "/units/ECON1101"],
    ["study without those parameters has no redirect", "/study?x=1", null],
    ["a lecture of a unit", "/lecture?unit=comp1511&week=4", "/units/COMP1511/weeks/4?stream=lecture"],
    ["a lecture of a unit without a week", "/lecture?unit=comp1511&stream=tutorial", "/units/COMP1511/weeks"],
    ["a lecture with nothing on", "/lecture/live", "/units"],
    ["unknown paths have none", "/foo/bar", null],
  ])("%s", (_name, from, expected) => {
    expect(redirectFor(from)).toBe(expected);
  });

  it("an old lecture link during a class opens that class's week", () => {
    expect(redirectFor("/lecture", { unit: "MATH1131", week: 5, stream: "tutorial" })).toBe("/units/MATH1131/weeks/5?stream=tutorial");
    expect(redirectFor("/lecture?x=1", { unit: "MATH1131", week: null, stream: "lecture" })).toBe("/units/MATH1131/weeks?x=1");
  });

  it("a path with no redirect lands on Today when no screen answers it", () => {
    expect(notFoundTarget("/foo/bar", null)).toBe("/today");
    expect(notFoundTarget("/assistant?x=1", null)).toBe("/wemi?x=1");
  });

  it.each([
    ["/assistant", "/wemi"],
    ["/units/COMP1511", "/units/COMP1511"],
    ["/lecture", "/units"],
  ])("a stored path %s reopens as %s", (stored, expected) => {
    expect(redirectStoredPath(stored)).toBe(expected);
  });
});

describe("page width and tint by path", () => {
  it.each([
    ["/wemi", "bleed"],
    ["/wemi?project=1", "bleed"],
    ["/today", "reading"],
    ["/revise", "reading"],
    ["/settings", "reading"],
    ["/settings/help", "reading"],
    ["/settingsx", "full"],
    ["/units/COMP1511", "full"],
    ["/calendar", "full"],
  ])("%s is %s", (path, width) => {
    expect(pageWidth(path)).toBe(width);
  });

  it.each([
    ["/today", { kind: "app", tint: null }],
    ["/units/", { kind: "app", tint: null }],
    ["/wemi", { kind: "app", tint: null }],
    ["/study", { kind: "app", tint: "sand" }],
    ["/study/COMP1511", { kind: "app", tint: "sand" }],
    ["/study/COMP1511/x", null],
    ["/calendar", { kind: "app", tint: "rose" }],
    ["/planner", { kind: "app", tint: "rose" }],
    ["/deadlines", { kind: "app", tint: "ember" }],
    ["/brain", { kind: "app", tint: "plum" }],
    ["/settings/ai", { kind: "app", tint: "slate" }],
    ["/units/comp1511", { kind: "unit", code: "COMP1511" }],
    ["/units/%63omp1511/weeks", { kind: "unit", code: "COMP1511" }],
    ["/units/COMP1511/files", { kind: "unit", code: "COMP1511" }],
    ["/units/COMP1511/weeks/3", null],
    ["/units/COMP1511/other", null],
    ["/units/nonsense", null],
    ["/foo", null],
  ])("%s", (path, tint) => {
    expect(pageTint(path)).toEqual(tint);
  });
});
