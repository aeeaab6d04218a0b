import { describe, expect, it } from "vitest";
import { afterAnswer, alignScore, alignWords, answerReply, cueHelp, MEMORISE_KEY, newRun, readKept, scriptLines, wholeThing, writeKept, type Run } from "./memorise";
import { speechWords } from "./spoken";

const align = (line: string, heard: string) => alignWords(speechWords(line), speechWords(heard));
const kinds = (line: string, heard: string) => align(line, heard).map((o) => o.kind);

describe("alignWords", () => {
  it.each([
    ["In 1984 he left", "in nineteen eighty four he left", 1],
    ["In 1984 he left", "in one thousand nine hundred and eighty four he left", 1],
    ["It was 2005", "it was two thousand and five", 1],
    ["It was 2005", "it was two thousand five", 1],
    ["Built in 1905", "built in nineteen oh five", 1],
    ["Twenty one guns", "21 guns", 1],
    ["The color red", "the colour red", 1],
    ["the cat sat", "the um cat uh sat", 1],
    ["the cat sat", "the cut sat", 2 / 3],
    ["the cat sat down", "the cat banana sat down", 4 / 5],
    ["", "", 1],
    ["the cat", "", 0],
  ])("%j heard as %j scores %d", (line, heard, score) => expect(alignScore(align(line, heard))).toBeCloseTo(score));

  it("reads the path back as matches, swaps, misses and extras in order", () => {
    expect(kinds("the cat sat on the mat", "the cut sat banana on mat")).toEqual(["match", "swap", "match", "extra", "match", "miss", "match"]);
    const ops = align("In 1984 he left", "in nineteen eighty four he left");
    expect(ops[1]).toEqual({ kind: "match", at: 1, line: "1984", said: "nineteen eighty four" });
  });

  it("never takes a filler for a swap", () => {
    expect(kinds("the cat", "the um").sort()).toEqual(["extra", "match", "miss"]);
    expect(alignScore(align("the cat", "the um"))).toBe(0.5);
  });

  it("a digit heard covers each of the line's number words", () => {
    expect(align("twenty one guns", "21 guns").filter((o) => o.kind === "match")).toHaveLength(3);
  });
});

describe("scriptLines", () => {
  it("cuts sentences at their ends but not after abbreviations or initialisms", () => {
    const lines = scriptLines("Dr. Smith met Mr. Jones. They spoke, e.g. about the U.S. economy! Then? Fine; done etc. and more. Smith et al. Said so");
    expect(lines.map((l) => l.text)).toEqual([
      "Dr. Smith met Mr. Jones.",
      "They spoke, e.g. about the U.S. economy!",
      "Then?",
      "Fine;",
      "done etc. and more.",
      "Smith et al.",
      "Said so",
    ]);
    expect(lines.map((l) => l.id)).toEqual(["l0", "l1", "l2", "l3", "l4", "l5", "l6"]);
  });

  it("keeps quotes and brackets with the sentence they close and drops pieces with nothing to say", () => {
    expect(scriptLines('He said "go." (Then left.)\n\n-- ...\nLast').map((l) => l.text)).toEqual(['He said "go."', "(Then left.)", "Last"]);
  });

  it("a 40-word sentence is cut first at the comma nearest the middle", () => {
    const words = (from: number, n: number) => Array.from({ length: n }, (_, i) => `w${from + i}`);
    const text = [...words(0, 8), "early,", ...words(9, 10), "middle,", ...words(20, 19), "end."].join(" ");
    const lines = scriptLines(text);
    const texts = lines.map((l) => l.text);
    const cut = texts.findIndex((t) => t.endsWith("middle,"));
    expect(cut).toBeGreaterThanOrEqual(0);
    expect(texts.slice(0, cut + 1).join(" ").split(" ")).toHaveLength(20);
    for (const l of lines) expect(l.words.length).toBeLessThanOrEqual(18);
    expect(texts.join(" ")).toBe(text);
  });

  it("a long sentence without a usable comma is cut at the middle", () => {
    const text = Array.from({ length: 24 }, (_, i) => `w${i}`).join(" ");
    expect(scriptLines(text).map((l) => l.words.length)).toEqual([12, 12]);
  });
});

describe("cueHelp", () => {
  it.each([
    [0, "Hello, big world!"],
    [1, "H____ b__ w____"],
    [2, "Hello ___ _____"],
    [3, "Say the line from memory."],
  ] as const)("cue %d", (cue, help) => expect(cueHelp("Hello, big world!", cue)).toBe(help));
});

describe("the line-by-line run", () => {
  const lines = scriptLines("One two three. Four five six. Seven eight nine. Ten eleven twelve.");

  it("moves cues up on a near-perfect answer, down below 0.7, and queues weak lines third", () => {
    let run = newRun(lines);
    expect(run.queue).toEqual(["l0", "l1", "l2", "l3"]);
    run = afterAnswer(run, "l0", 1);
    expect(run.lines[0]).toMatchObject({ cue: 1, best: 1, tries: 1, mastered: false });
    expect(run.queue).toEqual(["l1", "l2", "l3", "l0"]);
    run = afterAnswer(run, "l1", 0.5);
    expect(run.lines[1]).toMatchObject({ cue: 0, best: 0.5, tries: 1 });
    expect(run.queue).toEqual(["l2", "l3", "l1", "l0"]);
    run = afterAnswer(run, "l2", 0.8);
    expect(run.lines[2].cue).toBe(0);
    expect(run.queue).toEqual(["l3", "l1", "l2", "l0"]);
  });

  it("a line right from memory is mastered and never asked again, whatever comes after", () => {
    let run: Run = newRun(lines.slice(0, 2));
    for (let i = 0; i < 4; i++) run = afterAnswer(run, "l0", 1);
    expect(run.lines[0]).toMatchObject({ cue: 3, mastered: true, tries: 4 });
    expect(run.queue).toEqual(["l1"]);
    for (let i = 0; i < 3; i++) run = afterAnswer(run, "l1", 0.1);
    expect(run.queue).toEqual(["l1"]);
    expect(run.lines[0].mastered).toBe(true);
  });

  it.each([
    ["one two three", "Perfect."],
    ["one three", "One word off."],
    ["one two", "One word off."],
    ["one", "Let's try that one again."],
  ])("answering %j gets %j", (heard, reply) => expect(answerReply(align("one two three", heard))).toBe(reply));

  it("says how many words were off when close", () => {
    expect(answerReply(align("a b c d e f g h i j", "a b c d e f g h x y"))).toBe("2 words off.");
    expect(answerReply(align("alpha beta gamma delta epsilon zeta theta iota kappa lambda", "alpha beta gamma delta epsilon zeta theta"))).toBe("3 words off.");
    expect(answerReply(align("alpha beta gamma delta epsilon zeta theta iota kappa lambda", "alpha beta gamma delta epsilon zeta"))).toBe("Let's try that one again.");
  });
});

describe("the whole thing", () => {
  it("scores each line on its own and lists its missed and swapped words", () => {
    const lines = scriptLines("The students read the book. Please open the window.");
    const result = wholeThing(lines, speechWords("the students read the book please shut window"));
    expect(result.lines[0]).toEqual({ id: "l0", score: 1, missed: [] });
    expect(result.lines[1].missed).toEqual(["open", "the"]);
    expect(result.lines[1].score).toBe(0.5);
  });
});

describe("the kept runs", () => {
  it("keeps a unit's script and run, drops blank scripts and reads bad entries as none", () => {
    const run = newRun(scriptLines("One. Two."));
    writeKept("COMP1010", { text: "One. Two.", run });
    expect(readKept("COMP1010")).toEqual({ text: "One. Two.", run });
    writeKept("COMP1010", { text: "  ", run });
    expect(readKept("COMP1010")).toBeNull();
    localStorage.setItem(MEMORISE_KEY, JSON.stringify({ A: { text: 3, run }, B: { text: "x", run: { lines: "no" } }, C: { text: "x", run: { lines: [{ id: "l0", cue: 9 }, { id: "l1", cue: 2 }], queue: ["l0", "l1", 4] } } }));
    expect(readKept("A")).toBeNull();
    expect(readKept("B")).toBeNull();
    expect(readKept("C")).toEqual({ text: "x", run: { lines: [{ id: "l1", cue: 2, best: 0, tries: 0, mastered: false }], queue: ["l1"] } });
    localStorage.setItem(MEMORISE_KEY, "{not json");
    expect(readKept("C")).toBeNull();
    writeKept("D", { text: "x", run });
    expect(readKept("D")?.text).toBe("x");
  });
});
