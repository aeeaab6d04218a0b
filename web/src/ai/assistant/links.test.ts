import { describe, expect, it } from "vitest";
import { routes } from "../../frame";
import { PAGE_MAP } from "../turn";
import { checkAppLink } from "./links";

describe("checkAppLink", () => {
  it.each([
    ["/today", "/today"],
    ["/settings/ai", "/settings/ai"],
    ["/settings/ai/", "/settings/ai"],
    ["/units/comp1010/weeks/03?stream=tutorial", "/units/COMP1010/weeks/3?stream=tutorial"],
    ["/units/COMP1010/./notes?note=Units%2FCOMP1010%2Fw3.md&week=4", "/units/COMP1010/notes?note=Units%2FCOMP1010%2Fw3.md&week=4"],
    ["/units/COMP1010/notes?note=Units/w3.md", "/units/COMP1010/notes?note=Units%2Fw3.md"],
    ["/revise?unit=comp1010&tab=plan", "/revise?unit=COMP1010&tab=plan"],
    ["/units/COMP1010/assessments/essay%201", "/units/COMP1010/assessments/essay%201"],
    ["/study/COMP1010?week=2&mode=lecture", "/study/COMP1010?week=2&mode=lecture"],
    ["/brain/../today", "/today"],
  ])("%s opens %s", (href, path) => {
    expect(checkAppLink(href)).toBe(path);
  });

  it.each([
    ["an unknown settings section", "/settings/secrets"],
    ["a key the unit page does not take", "/units/COMP1010?tab=files"],
    ["two slashes", "//evil.example/today"],
    ["an outside address", "https://example.com/today"],
    ["a relative path", "today"],
    ["a repeated key", "/revise?tab=plan&tab=practice"],
    ["an empty value", "/deadlines?id="],
    ["a key without a value", "/deadlines?id"],
    ["a key from the object's prototype", "/deadlines?constructor=1"],
    ["a path from the object's prototype", "/constructor"],
    ["a week outside the term", "/units/COMP1010/weeks/40"],
    ["a three-digit week", "/units/COMP1010/weeks/003"],
    ["no unit code", "/units/hello"],
    ["a stream that is neither", "/units/COMP1010/weeks/3?stream=lab"],
    ["a hidden notes segment", "/brain?note=.obsidian%2Fx.md"],
    ["an absolute notes path", "/brain?note=%2Fetc%2Fpasswd"],
    ["an empty notes segment", "/brain?note=a%2F%2Fb.md"],
    ["a backslash in a value", "/deadlines?id=a%5Cb"],
    ["a direction mark", "/wemi?project=a%E2%80%AEb"],
    ["a control character", "/deadlines?id=a%0Ab"],
    ["a token with a space", "/deadlines?id=a%20b"],
    ["an assessment id of two dots", "/units/COMP1010/assessments/%2E%2E"],
    ["a broken escape", "/deadlines?id=%E0%A4%A"],
    ["a character outside the allowed set", "/today#x"],
    ["a space", "/units/COMP1010 /files"],
    ["a link too long", `/wemi?project=${"a".repeat(470)}`],
    ["a value too long", `/wemi?project=${"a".repeat(301)}`],
    ["something that is not text", 42],
  ])("refuses %s", (_, href) => {
    expect(checkAppLink(href)).toBeNull();
  });

  // Each page the model is told about, filled in, is what the path builders make and opens as it is.
  const SAMPLE: Record<string, string> = {
    "<unit>": "COMP1010",
    "<week>": "3",
    "<id>": "a1",
    "<mode>": "lecture",
    "<lecture|tutorial>": "tutorial",
    "<note path>": "Units/COMP1010/Week 3.md",
    "<view>": "plan",
    "<tab>": "memory",
    "<section>": "ai",
  };
  const BUILT: Record<string, string> = {
    today: routes.today(),
    calendar: routes.calendar(),
    planner: routes.planner(),
    deadlines: routes.deadlines("a1"),
    study: routes.study(),
    "study unit": routes.studyUnit("COMP1010", 3, "lecture"),
    units: routes.units(),
    unit: routes.unit("COMP1010"),
    "unit weeks": routes.unitWeeks("COMP1010", 3, "tutorial"),
    "unit assessments": routes.unitAssessments("COMP1010", "a1"),
    "unit files": routes.unitFiles("COMP1010"),
    "unit notes": routes.unitNotes("COMP1010", "Units/COMP1010/Week 3.md"),
    revise: routes.revise("COMP1010", "plan"),
    brain: routes.brain("Units/COMP1010/Week 3.md", "memory"),
    wemi: routes.wemi("a1"),
    settings: routes.settings("ai"),
  };
  const fill = (path: string) => path.replace(/<[^>]+>/g, (m) => encodeURIComponent(SAMPLE[m] ?? m));

  it("knows a filled-in sample of every page on the map", () => {
    expect(Object.keys(BUILT).sort()).toEqual(PAGE_MAP.map((row) => row.page).sort());
  });

  it.each(PAGE_MAP.map((row) => [row.page, row.path]))("the %s page (%s) is a real route", (page, path) => {
    expect(checkAppLink(fill(path))).toBe(BUILT[page]);
    expect(checkAppLink(BUILT[page])).toBe(BUILT[page]);
  });
});
