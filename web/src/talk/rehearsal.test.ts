import { describe, expect, it } from "vitest";
import { DataFence } from "../ai";
import { clockText, countFillers, deliveryReport, examinerBrief, feedbackPrompt, findPauses, overallPace, paceWindows, rehearsalRubric, sectionDue, sectionPlan, sectionTimes } from "./rehearsal";
import type { CanvasRubric } from "../courses";

const seg = (text: string, startMs: number, endMs: number) => ({ text, startMs, endMs });

describe("countFillers", () => {
  it.each([
    ["It works. Like, it really does", [{ word: "like", count: 1 }]],
    ["I would like to", []],
    ["Umm so uhhh we errm", [{ word: "erm", count: 1 }, { word: "uh", count: 1 }, { word: "um", count: 1 }]],
    ["you know it is, you know, sort of fine", [{ word: "you know", count: 2 }, { word: "sort of", count: 1 }]],
    ["basically it looks like rain, um like, literally", [{ word: "basically", count: 1 }, { word: "like", count: 1 }, { word: "literally", count: 1 }, { word: "um", count: 1 }]],
    ["Like I said", [{ word: "like", count: 1 }]],
    ["cells like water", []],
    ["cells like um water", [{ word: "like", count: 1 }, { word: "um", count: 1 }]],
  ])("%j", (text, fillers) => expect(countFillers([{ text }])).toEqual(fillers));
});

describe("pace", () => {
  it("a run whose speech ends at 3 s counts its window as 5 s; one ending at 10 s counts 10 s", () => {
    expect(paceWindows([seg("one two three four five", 0, 3000)])).toEqual([{ atMs: 0, wpm: 60 }]);
    expect(paceWindows([seg("one two three four five", 0, 10000)])).toEqual([{ atMs: 0, wpm: 30 }]);
  });
  it("spreads a segment over the windows it overlaps", () => {
    expect(paceWindows([seg("a b c d e f", 20000, 50000)])).toEqual([
      { atMs: 0, wpm: 4 },
      { atMs: 30000, wpm: 12 },
    ]);
    expect(paceWindows([])).toEqual([]);
    expect(paceWindows([seg("a", 0, 1000)], 0)).toEqual([]);
  });
  it("overall pace over the total", () => {
    expect(overallPace([{ text: "a b c, ." }], 60000)).toBe(3);
    expect(overallPace([{ text: "a" }], 0)).toBe(0);
  });
});

describe("pauses and sections", () => {
  it("finds the gap between 4 s and 9 s", () => {
    expect(findPauses([seg("b", 9000, 12000), seg("a", 0, 4000)])).toEqual([{ atMs: 4000, ms: 5000 }]);
  });
  it.each([
    ["Methods, 2.5 min", [{ title: "Methods", targetMs: 150000 }]],
    ["Intro 1\n\n  Method | 3 mins\nFindings\nConclusion 2minutes", [{ title: "Intro", targetMs: 60000 }, { title: "Method", targetMs: 180000 }, { title: "Findings" }, { title: "Conclusion", targetMs: 120000 }]],
    ["Part 2 3", [{ title: "Part 2", targetMs: 180000 }]],
    ["1914", [{ title: "1914" }]],
  ])("plans %j", (text, plan) => expect(sectionPlan(text)).toEqual(plan));
  it("times sections and says which one is due", () => {
    expect(sectionTimes([{ title: "B", startMs: 60000, targetMs: 30000 }, { title: "A", startMs: 0 }], 100000)).toEqual([
      { title: "A", ms: 60000, over: false },
      { title: "B", ms: 40000, targetMs: 30000, over: true },
    ]);
    const plan = [{ title: "Intro", targetMs: 60000 }, { title: "Any" }, { title: "Body", targetMs: 120000 }];
    expect([0, 59999, 60000, 179999, 500000].map((t) => sectionDue(plan, t))).toEqual(["Intro", "Intro", "Body", "Body", "Body"]);
    expect(sectionDue([{ title: "x" }], 0)).toBe(null);
  });
});

describe("the report", () => {
  it("a target of 0 minutes is no target", () => {
    const r = deliveryReport({ segs: [seg(" hello there ", 0, 2000), seg("  ", 2000, 2500)], totalMs: 65000 });
    expect(r).toMatchObject({ overBy: 0, words: 2, transcript: "hello there", sectionTimes: [], paceWord: "slow" });
    expect(r.targetMs).toBeUndefined();
    expect(deliveryReport({ segs: [], totalMs: 65000, targetMs: 60000 }).overBy).toBe(5000);
    expect([0, 59_999, 61_000, 3_725_000, Number.NaN].map(clockText)).toEqual(["0:00", "0:59", "1:01", "1:02:05", "0:00"]);
  });
  it("fences the measured figures, the transcript and the rubric", () => {
    const fence = new DataFence("0123456789abcdef");
    const report = deliveryReport({ segs: [seg("um hello", 0, 2000)], totalMs: 90000, targetMs: 60000, sections: [{ title: "Intro", startMs: 0, targetMs: 60000 }] });
    const prompt = feedbackPrompt({ assessment: "Oral presentation", unit: "BIOL1001", report, transcript: report.transcript, rubric: null }, fence);
    expect(prompt).toContain(
      "<<<MEASURED 0123456789abcdef\nTime: 1:30 against a target of 1:00\nPace: 1 words a minute (slow)\nFillers heard: um 1\nPauses over 3 seconds: 0\nSection \"Intro\": 1:30 of 1:00\nMEASURED 0123456789abcdef>>>",
    );
    expect(prompt).toContain("There is no rubric on file");
    expect(feedbackPrompt({ assessment: "A", unit: "U", report, transcript: "t", rubric: "Total 10 points" }, fence)).toContain("The marking rubric, as data:\n<<<RUBRIC");
    const brief = examinerBrief({ assessment: "Oral presentation", unit: "BIOL1001", transcript: "x".repeat(40000) }, fence);
    expect(brief).toContain("x".repeat(36000) + "\nTRANSCRIPT");
    expect(brief).not.toContain("x".repeat(36001));
  });
});

describe("the rubric the feedback reads", () => {
  const rubric: CanvasRubric = {
    assignmentName: "Talk",
    pointsPossible: 20,
    gradingType: "points",
    useRubricForGrading: true,
    rubricSettings: null,
    rubric: [
      {
        id: "c1",
        description: "Delivery",
        long_description: "Voice and pace",
        points: 10,
        criterion_use_range: false,
        ignore_for_scoring: false,
        ratings: [
          { id: "r1", description: "Full marks", long_description: "Clear throughout", points: 10 },
          { id: "r2", description: "No marks", long_description: null, points: 0 },
        ],
      },
    ],
  };
  it("is the Canvas assignment's rubric as text, and none for another assessment, an empty rubric or a failed read", async () => {
    const asked: string[] = [];
    const read = async (course: string, assignment: string) => (asked.push(`${course}/${assignment}`), rubric);
    expect(await rehearsalRubric("101:5", read)).toBe("Total 20 points, 1 criterion.\nDelivery (10 points)\nVoice and pace\nFull marks at 10: Clear throughout\nNo marks at 0:");
    expect(asked).toEqual(["101/5"]);
    expect(await rehearsalRubric("manual-3", read)).toBeNull();
    expect(await rehearsalRubric("101:6", async () => ({ ...rubric, rubric: [] }))).toBeNull();
    expect(await rehearsalRubric("101:7", () => Promise.reject(new Error("offline")))).toBeNull();
  });
});
