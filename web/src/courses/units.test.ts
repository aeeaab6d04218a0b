import { afterEach, describe, expect, it } from "vitest";
import type { Unit } from "../frame";
import { setAccountUniversity } from "./universities";
import {
  firstCode,
  hiddenFor,
  isNotForMe,
  isUnitCode,
  keyOfName,
  nameHash,
  newUnit,
  resolveTyped,
  streamCodesOf,
  streamQuestions,
  validateUnit,
  type NotMine,
} from "./units";

afterEach(() => setAccountUniversity(null));

describe("keys and labels", () => {
  it.each([
    { name: "a typed code", input: { code: "comp 1511", name: "" }, expected: { code: "COMP1511", label: "COMP 1511", name: "COMP 1511" } },
    { name: "a name of symbols only", input: { name: "!!!" }, expected: { code: `UNIT-${nameHash("!!!")}`, label: "", name: "!!!" } },
    { name: "a reserved word", input: { name: "Notes" }, expected: { code: "NOTES-UNIT", label: "", name: "Notes" } },
  ])("$name", ({ input, expected }) => {
    expect(newUnit(input, [])).toEqual(expected);
  });

  it("hashes names with djb2 in base 36", () => {
    // 5381 × 33 + 97 = 177670, which is 3t3a in base 36.
    expect(nameHash("a")).toBe("3T3A");
    expect(keyOfName("Intro to Économie")).toBe("INTRO-TO-ECONOMIE");
  });

  it("keeps keys unique and refuses a second unit of the same name", () => {
    const first = newUnit({ name: "Notes" }, [])!;
    const units: Unit[] = [{ code: first.code, label: "", name: "Notes" }];
    expect(newUnit({ name: "Notes!" }, units)!.code).toBe("NOTES-UNIT-2");
    expect(validateUnit({ code: "", name: "notes" }, units)).toEqual({ ok: false, problem: { field: "name", message: "You already have a unit called notes." } });
  });

  it.each([
    [{ code: "", name: "  " }, { field: "name", message: "Give the unit a name." }],
    [{ code: "!!", name: "Maths" }, { field: "code", message: "Use letters and numbers in the code, or leave it empty." }],
    [{ code: "A".repeat(25), name: "Maths" }, { field: "code", message: "Keep the code to 24 characters." }],
    [{ code: "math 1131", name: "Maths" }, { field: "code", message: "You already have MATH 1131." }],
  ])("validation of %j", (input, problem) => {
    expect(validateUnit(input, [{ code: "MATH1131", label: "MATH 1131", name: "Mathematics" }])).toEqual({ ok: false, problem });
  });
});

describe("codes in text", () => {
  it.each([
    { university: null, text: "Notes for BIO 101 today", expected: null },
    { university: "usyd", text: "Notes for BIO 101 today", expected: null },
    { university: "monash", text: "Notes: BIO 101 today", expected: "BIO101" },
    { university: "adelaide", text: "Notes: COMP SCI 1102", expected: "COMPSCI1102" },
    { university: "monash", text: "FIT1045 and CAB202", expected: "FIT1045" },
    { university: null, text: "room 31251 and https://x/?id=12345", expected: "31251" },
    { university: null, text: "https://x/?id=12345", expected: null },
  ])("with $university, the first code of '$text' is $expected", ({ university, text, expected }) => {
    setAccountUniversity(university);
    expect(firstCode(text)?.key ?? null).toBe(expected);
  });

  it("recognises a typed code strictly or broadly by university", () => {
    expect(isUnitCode("comp1511")).toBe(true);
    expect(isUnitCode("CAB202")).toBe(false);
    setAccountUniversity("qut");
    expect(isUnitCode("CAB202")).toBe(true);
  });

  it.each([
    ["BIO 101", { key: "BIO101", create: { code: "BIO101", label: "BIO 101", name: "BIO 101" } }],
    ["31251X", { key: "31251X", create: { code: "31251X", label: "", name: "31251X" } }],
    ["math 1131", { key: "MATH1131", create: null }],
    ["mathematics", { key: "MATH1131", create: null }],
  ])("typing %s in a unit field resolves whatever the university", (text, expected) => {
    expect(resolveTyped(text, [{ code: "MATH1131", label: "MATH 1131", name: "Mathematics" }])).toEqual(expected);
  });
});

describe("streams", () => {
  const record = (streams: Record<string, string[]>): NotMine => ({ ids: [], streams, answered: [] });

  it("reads the stream codes of a name, borrowing the first code's letters", () => {
    expect(streamCodesOf("Tutorial quiz (ABCD1001/1002)", "ABCD1001")).toEqual(["ABCD1001", "ABCD1002"]);
    expect(streamQuestions([{ unit: "ABCD1001", name: "Tutorial quiz (ABCD1001/1002)" }], record({}))).toEqual([]);
    expect(streamQuestions([{ unit: "ABCD1001", name: "Essay (ABCD1002)" }], record({}))).toEqual([{ unit: "ABCD1001", codes: ["ABCD1002"], count: 1 }]);
    expect(hiddenFor({ unit: "ABCD1001", codes: ["ABCD1002"], count: 1 }, "ABCD1002")).toEqual(["ABCD1001"]);
  });

  it.each([
    ["Essay ABCD1002", true],
    ["Essay ABCD1002 / ABCD1003", false],
    ["Essay", false],
  ])("with ABCD1002 hidden, %s is hidden: %s", (name, hidden) => {
    expect(isNotForMe({ id: "1:1", unit: "ABCD1001", name }, record({ ABCD1001: ["ABCD1002"] }))).toBe(hidden);
  });
});
