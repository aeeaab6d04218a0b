import { afterEach, describe, expect, it } from "vitest";
import {
  bandRange,
  CANVAS_SITES,
  currentProfile,
  currentUniversity,
  gradeBand,
  gradeCode,
  gradePoints,
  letterTable,
  PROFILES,
  SCHEMES,
  setAccountUniversity,
  setCanvasBaseUrl,
  universityForCanvasUrl,
  universityInForce,
  universityShort,
  UNIVERSITIES,
} from "./universities";

afterEach(() => {
  setAccountUniversity(null);
  setCanvasBaseUrl(null);
});

describe("the registry", () => {
  it("lists the account's twelve universities and then other, each Canvas site one of the Canvas sites", () => {
    expect(UNIVERSITIES.map((u) => u.id)).toEqual(["usyd", "uts", "unsw", "mq", "wsu", "anu", "unimelb", "monash", "adelaide", "qut", "newcastle", "acu", "other"]);
    const hosts = CANVAS_SITES.map((c) => c.host);
    expect(hosts).toHaveLength(8);
    for (const u of UNIVERSITIES) if (u.canvasHost) expect(hosts).toContain(u.canvasHost);
    expect(UNIVERSITIES.filter((u) => u.timetable).map((u) => u.id)).toEqual(["usyd", "uts"]);
    expect(UNIVERSITIES.filter((u) => u.timetable?.walkthrough).map((u) => u.id)).toEqual([UNIVERSITIES[0]!.id]);
    expect(PROFILES.map((p) => p.id)).toEqual(UNIVERSITIES.map((u) => u.id));
  });

  it.each([
    ["https://canvas.uts.edu.au/courses/1", "uts"],
    ["https://CANVAS.QUT.EDU.AU", "qut"],
    ["https://canvas.example.edu", null],
    ["not an address", null],
  ])("the Canvas address %s belongs to %s", (url, id) => {
    expect(universityForCanvasUrl(url)?.id ?? null).toBe(id);
  });
});

describe("grades", () => {
  it.each([
    ["standard", 85, "HD", "HD"],
    ["standard", 84.99, "D", "D"],
    ["standard", 49.9, null, "F"],
    ["standard-ps", 50, "PS", "PS"],
    ["gpa4", 45, null, "N"],
  ])("under %s a mark of %s is in band %s with code %s", (scheme, mark, band, code) => {
    expect(gradeBand(mark, SCHEMES[scheme]!)?.code ?? null).toBe(band);
    expect(gradeCode(mark, SCHEMES[scheme]!)).toBe(code);
  });

  it.each([
    ["gpa4", 45, 0.3],
    ["gpa4", 80, 4],
    ["gpa7-65", 70, 5],
    ["standard", 90, null],
    ["standard", 30, null],
  ])("under %s a mark of %s earns %s grade points", (scheme, mark, points) => {
    expect(gradePoints(mark, SCHEMES[scheme]!)).toBe(points);
  });

  it("reads band names for sentences and ranges, and lists letters from the top", () => {
    expect(bandRange(86, 90, SCHEMES.standard!)).toBe("High distinction");
    expect(bandRange(70, 90, SCHEMES.standard!)).toBe("Credit to High distinction");
    expect(letterTable(SCHEMES.standard!)).toEqual([
      { letter: "HD", floor: 0.85 },
      { letter: "D", floor: 0.75 },
      { letter: "C", floor: 0.65 },
      { letter: "P", floor: 0.5 },
      { letter: "F", floor: 0 },
    ]);
  });
});

describe("the university in force", () => {
  it.each([
    { name: "the account's university wins", account: "anu", canvas: "https://canvas.uts.edu.au", expected: "anu" },
    { name: "else the Canvas site's", account: null, canvas: "https://canvas.uts.edu.au", expected: "uts" },
    { name: "an invalid account id clears that input", account: "nowhere", canvas: "https://canvas.qut.edu.au", expected: "qut" },
    { name: "an unknown Canvas host gives none", account: null, canvas: "https://canvas.example.edu", expected: null },
  ])("$name", ({ account, canvas, expected }) => {
    setAccountUniversity(account);
    setCanvasBaseUrl(canvas);
    expect(universityInForce()).toBe(expected);
  });

  it("falls back to the default entry with no university, and names other by the typed name", () => {
    setCanvasBaseUrl("https://canvas.example.edu");
    expect(currentUniversity()).toBe(UNIVERSITIES[0]);
    expect(currentProfile()).toBe(PROFILES[0]);
    expect(universityShort()).toBe(UNIVERSITIES[0]!.short);
    setAccountUniversity("other", "  Test University ");
    expect(universityShort()).toBe("Test University");
    setAccountUniversity("other", "   ");
    expect(universityShort()).toBe("your university");
  });
});
