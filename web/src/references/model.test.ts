import { describe, expect, it } from "vitest";
import {
  citation,
  fillPrompt,
  gaps,
  makeReference,
  mergeAnswer,
  moveReference,
  parseDate,
  readReferences,
  sheet,
  unitContext,
  unitNamedIn,
  writeReferences,
  REFERENCES_KEY,
  type KeptReference,
} from "./model";

const AT = new Date(2024, 2, 5, 10).getTime();
const ref = (over: Partial<KeptReference> = {}): KeptReference => ({
  id: "r:1",
  url: "https://example.org/a",
  title: "Climate basics",
  site: "Example",
  author: "",
  published: "",
  at: AT,
  unit: "ABCD1234",
  session: null,
  note: "",
  ...over,
});

describe("citations", () => {
  it.each([
    ["no author or date, APA", ref(), "apa", "Climate basics. (n.d.). Example. Retrieved 5 March 2024, from https://example.org/a"],
    ["author and a day, APA", ref({ author: "Smith, J.", published: "2024-03-05T10:00:00Z" }), "apa", "Smith, J. (2024, March 5). Climate basics. Example. https://example.org/a"],
    ["a site equal to the author", ref({ author: "example", published: "2024" }), "apa", "example. (2024). Climate basics. https://example.org/a"],
    ["a title ending in ...", ref({ title: "Wait...", published: "2024-03" }), "apa", "Wait. (2024, March). Example. https://example.org/a"],
    ["AGLC with a month", ref({ author: "Jane Doe", published: "2024-03" }), "aglc", "Jane Doe, 'Climate basics' (Web Page, March 2024) <https://example.org/a>."],
    ["AGLC without a date or title", ref({ title: "" }), "aglc", "'[No title]' (Web Page, n d) <https://example.org/a>."],
  ] as const)("%s", (_, r, style, text) => expect(citation(r, style)).toBe(text));

  it("reads dates and names the gaps", () => {
    expect(parseDate("2024-03")).toEqual({ year: 2024, month: 3, day: null });
    expect(parseDate("24 March 2024")).toBeNull();
    expect(parseDate("2024-13-01")).toBeNull();
    expect(gaps(ref({ published: "24 March 2024" }))).toEqual(["author", "published"]);
  });
});

describe("the answer to the fill request", () => {
  const refs = [ref(), ref({ id: "r:2", author: "Kept Author" })];

  it("merges an array found inside prose, refusing dates that are not dates", () => {
    const answer = 'Sure! Here you go:\n[{"id": "r:1", "author": "Jo Lee", "published": "March 2024"}, {"id": "r:2", "author": "Other", "published": "2023-01-02"}]\nThanks';
    const { refs: merged, changed } = mergeAnswer(refs, answer);
    expect(changed).toBe(2);
    expect(merged[0]).toMatchObject({ author: "Jo Lee", published: "", filled: ["author"] });
    expect(merged[1]).toMatchObject({ author: "Kept Author", published: "2023-01-02", filled: ["published"] });
  });

  it.each(["no json here", "[not json]", '{"id": "r:1"}', '[{"id": "r:9", "author": "X"}]'])("changes nothing for %s", (answer) => {
    expect(mergeAnswer(refs, answer)).toEqual({ refs, changed: 0 });
  });

  it("fences each reference in the request", () => {
    const text = fillPrompt(refs, (name, body) => `<<<${name} t\n${body}\n${name} t>>>`);
    expect(text).toContain("<<<REFERENCE t\n1. id: r:1\n   link: https://example.org/a\n   title: Climate basics\n   site: Example\n   missing: author, published\nREFERENCE t>>>");
    expect(text.endsWith("Do not add any other text.")).toBe(true);
  });
});

describe("the sheet and the list", () => {
  it("writes the sheet with what is missing and what Wemi filled", () => {
    const list = [ref({ note: "Good intro" }), ref({ id: "r:2", author: "A", published: "2024", filled: ["author"] }), ref({ id: "r:3", unit: null })];
    const text = sheet("ABCD1234", list, "apa", new Date("2024-03-05T00:00:00.000Z"));
    expect(text.split("\n").slice(0, 12)).toEqual([
      "---",
      "tags: [references, vrelmast, abcd1234]",
      "style: APA 7",
      "updated: 2024-03-05T00:00:00.000Z",
      "unit: ABCD1234",
      "---",
      "",
      "# References for ABCD1234",
      "",
      "APA 7, formatted from what each page said about itself.",
      "",
      "- Climate basics. (n.d.). Example. Retrieved 5 March 2024, from https://example.org/a",
    ]);
    expect(text).toContain("  - Good intro\n");
    expect(text).toContain("## Still missing\n\nThese pages did not say everything a citation needs. Check them before you submit.\n\n- author, published: Climate basics\n");
    expect(text).toContain("## Filled by Wemi\n\nWemi suggested these fields because the page did not give them. They are not checked facts.\n\n- author: Climate basics\n");
    expect(sheet("WXYZ5678", list, "aglc")).toContain("No references kept yet.\n");
  });

  it("moves within a unit, and not past its ends", () => {
    const list = [ref({ id: "a" }), ref({ id: "x", unit: "OTHR1111" }), ref({ id: "b" })];
    expect(moveReference(list, "a", -1, "ABCD1234").map((r) => r.id)).toEqual(["a", "x", "b"]);
    expect(moveReference(list, "a", 1, "ABCD1234").map((r) => r.id)).toEqual(["x", "b", "a"]);
  });

  it("reads storage defensively and keeps a trimmed page", () => {
    const kept = makeReference({ url: " https://x.org ", title: " T ", site: "", author: "", published: "" }, { unit: "ABCD1234", session: null, source: "page" }, AT);
    expect(kept).toMatchObject({ url: "https://x.org", title: "T", unit: "ABCD1234", note: "" });
    expect(kept.id).toMatch(/^r:[0-9a-z]+$/);
    writeReferences([kept]);
    localStorage.setItem(REFERENCES_KEY, JSON.stringify([...JSON.parse(localStorage.getItem(REFERENCES_KEY)!), { id: "n", url: "" }, 5, { id: "m", url: "u", filled: ["author", "x"], at: "x" }]));
    const read = readReferences(AT);
    expect(read.map((r) => r.id)).toEqual([kept.id, "m"]);
    expect(read[1]).toMatchObject({ filled: ["author"], at: AT, unit: null });
  });
});

describe("the unit context", () => {
  const isUnitCode = (t: string) => /^[A-Z]{4}\d{4}$/i.test(t);
  const now = AT;
  const items = [
    { unit: "CLAS1111", title: "Lecture", start: now - 600_000, end: now + 600_000 },
    { unit: "NEXT2222", title: "Tutorial", start: now + 3_600_000, end: now + 7_200_000 },
  ];

  it.each([
    ["a fresh choice", { unit: "CHOS3333", at: now - 1000, routeUnit: null }, "/today", { unit: "CHOS3333", source: "chosen" }],
    ["a choice older than 3 hours expires", { unit: "CHOS3333", at: now - 10_800_001, routeUnit: null }, "/today", { unit: "CLAS1111", source: "now", session: "Lecture" }],
    ["a choice loses to another unit's page", { unit: "CHOS3333", at: now - 1000, routeUnit: null }, "/units/page4444", { unit: "PAGE4444", source: "page" }],
    ["the page", null, "/units/PAGE%34444/notes", { unit: "PAGE4444", source: "page" }],
    ["the class on now", null, "/calendar", { unit: "CLAS1111", source: "now" }],
  ] as const)("%s", (_, chosen, path, expected) => {
    expect(unitContext({ chosen, path, items, now, isUnitCode })).toMatchObject(expected);
  });

  it("falls back to the next class, then to none", () => {
    expect(unitContext({ chosen: null, path: "/", items: items.slice(1), now, isUnitCode })).toEqual({ unit: "NEXT2222", session: "Tutorial", source: "next" });
    expect(unitContext({ chosen: null, path: "/", items: [], now, isUnitCode })).toEqual({ unit: null, session: null, source: "none" });
  });
});

describe("the unit a question names", () => {
  const units = [
    { code: "CHEM1001", name: "Chemistry 1A" },
    { code: "PSYC1001", name: "Introduction to Psychology" },
    { code: "BIO", label: "BIO 101", name: "Biology of Cells" },
    { code: "ORGC2000", name: "Organic Chemistry" },
  ];
  const helpers = { isStrictCode: (c: string) => /^(?:[A-Z]{4}\d{4}|\d{5})$/.test(c), mentionsUnit: (t: string, l: string) => new RegExp(`\\b${l.replace(/ /g, "[ _-]?")}\\b`, "i").test(t) };
  it.each([
    ["a written code", "What did chem-1001 cover?", "PSYC1001", { unit: "CHEM1001", named: true }],
    ["a code that is not the student's", "What about MATH1131?", "PSYC1001", { unit: "PSYC1001", named: false }],
    ["two codes", "Compare CHEM1001 and PSYC1001", null, { unit: null, named: true }],
    ["a label", "notes for bio_101 please", null, { unit: "BIO", named: true }],
    ["a word of a name", "explain psychological priming", null, { unit: "PSYC1001", named: true }],
    ["a word two units share, the current among them", "chemistry basics", "ORGC2000", { unit: "ORGC2000", named: true }],
    ["nothing", "what is due tomorrow?", "BIO", { unit: "BIO", named: false }],
  ] as const)("%s", (_, text, current, expected) => expect(unitNamedIn(text, units, current, helpers)).toEqual(expected));
});
