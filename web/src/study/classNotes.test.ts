import { describe, expect, it } from "vitest";
import { studentDate } from "../notes";
import { notesPages } from "../notes/testing";
import {
  classPrompt,
  cutText,
  exportMade,
  exportName,
  fitMaterial,
  getSession,
  makeFromClass,
  makeRefusal,
  materialRole,
  NOTHING_TO_WORK_FROM,
  patchSession,
  readCards,
  readSessions,
  requestBudget,
  sessionFolder,
  SESSIONS_KEY,
  syncSessions,
  weeksWithContent,
  notesMadeFiles,
  type ClassSession,
  type MakeContext,
  type ReadDocument,
} from "./classNotes";
import { createSession } from "../notes";
import { DataFence } from "../ai";

const open = notesPages();
const NOW = new Date("2026-03-10T02:00:00Z");

describe("the session store", () => {
  it("keeps only well-formed records, merged over the default, with known made kinds", () => {
    localStorage.setItem(
      SESSIONS_KEY,
      JSON.stringify({
        a: { unit: "COMP2017", kind: "lecture", week: 3, notes: "heaps", generated: { clean: { file: "clean.md", text: "x", at: 1, path: null }, poem: { file: "p", text: "y" } } },
        b: { unit: "COMP2017", kind: "seminar", week: 3 },
        c: { unit: 7, kind: "lecture", week: 3 },
        d: { unit: "COMP2017", kind: "tutorial", week: "4" },
        e: "junk",
      }),
    );
    const all = readSessions();
    expect(Object.keys(all)).toEqual(["COMP2017|lecture|3"]);
    const s = all["COMP2017|lecture|3"]!;
    expect(s.notes).toBe("heaps");
    expect(s.transcript).toBe("");
    expect(Object.keys(s.generated)).toEqual(["clean"]);
    localStorage.setItem(SESSIONS_KEY, "{not json");
    expect(readSessions()).toEqual({});
    expect(getSession("comp2017", "tutorial", 2)).toMatchObject({ unit: "COMP2017", kind: "tutorial", week: 2, attempt: "", flagged: false });
  });

  it("counts a week as having content by its own fields", () => {
    localStorage.clear();
    patchSession("COMP2017", "lecture", 1, { notes: "  " });
    patchSession("COMP2017", "lecture", 2, { transcript: "said" });
    patchSession("COMP2017", "tutorial", 3, { flagged: true });
    patchSession("COMP2017", "tutorial", 4, { solution: "x" });
    patchSession("COMP2017", "lecture", 20, { notes: "beyond" });
    expect(weeksWithContent("COMP2017", "lecture", 13)).toEqual([2]);
    expect(weeksWithContent("COMP2017", "tutorial", 13)).toEqual([3, 4]);
  });
});

describe("the file sync", () => {
  it("writes nothing unfiled, everything non-empty on the first save, then only what changed", async () => {
    const page = open();
    localStorage.clear();
    patchSession("COMP2017", "tutorial", 3, { attempt: "Sift down." });
    await syncSessions();
    expect(page.has("COMP2017")).toBe(false);

    const made = await createSession("COMP2017", "tutorial", 3, NOW);
    const dir = made.path;
    expect(dir).toBe(sessionFolder("COMP2017", "tutorial", 3));
    patchSession("COMP2017", "tutorial", 3, { sessionPath: dir, review: "Forgot the base case.", flagged: true });
    await syncSessions();
    expect(page.get(`${dir}/attempt.md`)).toMatch(/^---\n[\s\S]*\n---\n\n# COMP2017 Week 03: My attempt\n\nSift down\.\n$/);
    expect(page.get(`${dir}/review.md`)).toMatch(/revise: true[\s\S]*# COMP2017 Week 03: Where I went wrong\n\nForgot the base case\.\n$/);
    expect(page.get(`${dir}/solution.md`)).toContain("Paste the released solution here.");

    page.put(`${dir}/solution.md`, "touched by hand\n");
    patchSession("COMP2017", "tutorial", 3, { attempt: "", flagged: false });
    await syncSessions();
    expect(page.get(`${dir}/attempt.md`)).toMatch(/\n\nWork the questions here before you look at the solution\.\n$/);
    expect(page.get(`${dir}/review.md`)).not.toContain("revise:");
    expect(page.get(`${dir}/solution.md`)).toBe("touched by hand\n");
  });
});

describe("Canvas material roles", () => {
  it.each([
    ["Echo360 recording week 3", "recording"],
    ["Lecture capture", "recording"],
    ["Tutorial 3 solutions", "solution"],
    ["Worked examples", "solution"],
    ["Problem set 2", "questions"],
    ["Workshop sheet", "questions"],
    ["Week 3 slides", "slides"],
    ["Lecture 3", "slides"],
    ["Reading list", "other"],
  ])("%s is %s", (title, role) => expect(materialRole(title)).toBe(role));
});

const deck = (n: number, size: number): ReadDocument => ({
  name: "heaps.pptx",
  unit: "slide",
  parts: Array.from({ length: n }, (_, i) => ({ n: i + 1, text: `s${i + 1} `.padEnd(size, "x") })),
  empty: 0,
});

describe("fitting the material into one request", () => {
  it("sizes the budget by the route", () => {
    expect(requestBudget({ kind: "own_key" })).toBe(4 * (200_000 - 16_000 - 8_000));
    expect(requestBudget({ kind: "trial", maxBodyBytes: 400_000 })).toBe(288_000);
    expect(requestBudget({ kind: "trial", maxBodyBytes: 50_000 })).toBe(10_000);
  });

  it.each([
    ["a paragraph break in the second half", "aaaa bbbb\n\ncccc dddd", 15, "aaaa bbbb"],
    ["a sentence end", "aaaa. bbbb cccc", 12, "aaaa. bbbb"],
    ["a blank", "aaaaaa bbbbbbbbbb", 12, "aaaaaa"],
    ["nothing in the second half", "aaaaaaaaaaaaaaaa", 10, "aaaaaaaaaa"],
  ])("cuts at %s", (_, text, max, cut) => expect(cutText(text, max)).toBe(cut));

  it("keeps whole slides while they fit and names the rest", () => {
    const fitted = fitMaterial({ doc: deck(200, 1000), notes: "n".repeat(100), transcript: "", budget: 50_000 });
    const kept = fitted.document.match(/^\[Slide \d+\]$/gm)!.length;
    expect(kept).toBeGreaterThan(40);
    expect(fitted.document.length).toBeLessThanOrEqual(50_000 - 100);
    expect(fitted.leftOut).toEqual([`slides ${kept + 1} to 200`]);
    expect(fitted.cuts).toEqual([`Slides ${kept + 1} to 200 of the DOCUMENT did not fit in this request and are not here, so do not write about them.`]);
    expect(fitted.leftOutText).toBe(`Too long for one request, so these were left out: slides ${kept + 1} to 200.`);
    expect(fitted.documentLabel).toBe("heaps.pptx (200 slides)");
  });

  it("shares the rest between document and transcript and cuts notes at a quarter", () => {
    const transcript = Array.from({ length: 2000 }, (_, i) => `line ${i} said this`).join("\n");
    const notes = "word ".repeat(4000);
    const fitted = fitMaterial({ doc: deck(200, 500), notes, transcript, budget: 40_000 });
    expect(fitted.notes.length).toBeLessThanOrEqual(10_000);
    const rest = 40_000 - fitted.notes.length;
    expect(fitted.document.length).toBeLessThanOrEqual(Math.floor(0.6 * rest));
    expect(fitted.transcript.length).toBeLessThanOrEqual(rest - fitted.document.length);
    expect(fitted.transcript.split("\n")[0]).toBe("line 0 said this");
    const gone = transcript.split(/\s+/).length - fitted.transcript.split(/\s+/).length;
    expect(fitted.leftOut).toEqual(["the end of your notes", expect.stringMatching(/^slides \d+ to 200$/), `the last ${gone} words of the transcript`]);
    expect(fitted.cuts.at(-1)).toBe("The TRANSCRIPT stops part way through the class: the rest did not fit in this request.");
    expect(fitted.leftOutText).toMatch(/^Too long for one request, so these were left out: the end of your notes, slides \d+ to 200 and the last \d+ words of the transcript\.$/);
  });

  it("names the last part of a document without pages, an unreadable one, and nothing to work from", () => {
    const whole: ReadDocument = { name: "notes.md", unit: null, parts: [{ n: null, text: "para one.\n\n" + "x".repeat(30_000) }], empty: 0 };
    const fitted = fitMaterial({ doc: whole, notes: "", transcript: "", budget: 10_000 });
    expect(fitted.leftOut[0]).toMatch(/^the last \d+% of notes\.md$/);
    expect(fitted.cuts).toEqual(["The end of the DOCUMENT did not fit in this request and is not here."]);
    const bad: ReadDocument = { name: "scan.pdf", unit: null, parts: [], empty: 3, error: "There is no text in it to read. It may be a scan or all pictures." };
    expect(fitMaterial({ doc: bad, notes: "mine", transcript: "", budget: 10_000 }).leftOutText).toBe(
      "scan.pdf could not be read (There is no text in it to read. It may be a scan or all pictures.), so it is not in this.",
    );
    expect(fitMaterial({ doc: bad, notes: "", transcript: "", budget: 10_000 }).stop).toBe(
      "scan.pdf could not be read (There is no text in it to read. It may be a scan or all pictures.), and there are no notes or transcript to work from. Write some notes, or record or paste a transcript.",
    );
    expect(fitMaterial({ doc: null, notes: " ", transcript: "", budget: 10_000 }).stop).toBe(NOTHING_TO_WORK_FROM);
    expect(fitMaterial({ doc: { ...deck(3, 10), empty: 2 }, notes: "", transcript: "", budget: 10_000 }).documentLabel).toBe("heaps.pptx (3 slides, 2 with no text to read)");
  });
});

describe("the request", () => {
  it("names the marker actually sent and fences each block", () => {
    const fence = new DataFence("0123456789abcdef");
    const fitted = fitMaterial({ doc: deck(3, 20), notes: "[Slide 2] heaps are trees", transcript: "um so heaps", budget: 100_000 });
    const prompt = classPrompt("clean", { unit: "COMP2017", week: 3 }, fitted, fence);
    expect(prompt.startsWith("COMP2017 Week 03 lecture. Write my clean notes for this class from the DOCUMENT (the slides or pages for this class), MY NOTES (what I typed in class) and the TRANSCRIPT (what the lecturer said, from speech recognition).")).toBe(true);
    expect(prompt).toContain("closes with `NAME 0123456789abcdef>>>`");
    expect(prompt).toContain("The DOCUMENT block is heaps.pptx: 3 slides, each opening with its own tag. A slide with no text on it is not there.");
    expect(prompt).toContain("<<<DOCUMENT 0123456789abcdef\n[Slide 1]\n");
    expect(prompt).toContain("<<<MY NOTES 0123456789abcdef\n[Slide 2] heaps are trees\nMY NOTES 0123456789abcdef>>>");
    expect(prompt).toContain("<<<TRANSCRIPT 0123456789abcdef\num so heaps\n");
    expect(prompt).toContain("**Stressed:**");
    expect(prompt).toContain("Check:");
    const cards = classPrompt("flashcards", { unit: "COMP2017", week: 3 }, fitMaterial({ doc: null, notes: "", transcript: "said", budget: 1000 }), fence);
    expect(cards).toContain("<<<MY NOTES 0123456789abcdef\n(nothing written)\n");
    expect(cards).not.toContain("DOCUMENT block");
  });
});

describe("reading cards from a reply", () => {
  it.each([
    ["a numbered bold question", "1. **Q: What is a heap?**\nA: A tree with the heap order.\n", [{ front: "What is a heap?", back: "A tree with the heap order." }]],
    ["answers over lines, ended by a blank", "- Q. One?\n- A. first\nsecond\n\nQ: Two?\nA: 2", [{ front: "One?", back: "first\nsecond" }, { front: "Two?", back: "2" }]],
    ["a repeated question and a card without an answer", "Q: One?\nA: 1\n\nQ: ONE?\nA: again\n\nQ: Lonely?\n\nQ: Three?\nA: 3", [{ front: "One?", back: "1" }, { front: "Three?", back: "3" }]],
    ["no cards", "Sorry, nothing here.", []],
  ])("%s", (_, reply, cards) => expect(readCards(reply)).toEqual(cards));

  it("keeps at most 40", () => {
    const reply = Array.from({ length: 50 }, (_, i) => `Q: q${i}?\nA: a${i}`).join("\n\n");
    expect(readCards(reply)).toHaveLength(40);
  });
});

const lecture = (fields: Partial<ClassSession> = {}): ClassSession => ({ ...getSession("COMP2017", "lecture", 3), ...fields });
const ctxWith = (reply: string, extra: Partial<MakeContext> = {}): MakeContext => ({
  connected: true,
  route: { kind: "own_key" },
  page: null,
  now: NOW,
  ask: async () => ({ text: reply }) as never,
  ...extra,
});

describe("making from a class", () => {
  it.each([
    ["no provider", "clean", { notes: "x" }, { connected: false }, "No AI provider is connected."],
    ["a slide kind with no page open", "missed", { notes: "x" }, {}, "Open a document on the left first."],
    ["a class kind with nothing", "summary", {}, {}, NOTHING_TO_WORK_FROM],
    ["cards with nothing written", "flashcards", {}, {}, "Write some notes, or capture a transcript, first."],
  ] as const)("refuses with %s", (_, kind, fields, ctx, message) => {
    localStorage.clear();
    expect(makeRefusal(kind, lecture(fields), { connected: true, page: null, ...ctx })).toBe(message);
  });

  it("counts the live recording's transcript as something written", () => {
    expect(makeRefusal("flashcards", lecture(), { connected: true, page: null, liveTranscript: "heard" })).toBeNull();
  });

  it("keeps older versions of clean notes made the same day", async () => {
    const page = open();
    localStorage.clear();
    const day = studentDate(NOW);
    let session = lecture({ notes: "heaps" });
    const run = async (reply: string) => {
      const made = (await makeFromClass("clean", session, ctxWith(reply)))!;
      session = { ...session, sessionPath: made.sessionPath };
      return made;
    };
    const first = await run("# Heaps\n\nOne.");
    const dir = "COMP2017/Lectures/Week 03";
    expect(first.result.path).toBe(`${dir}/clean.md`);
    expect(first.told).toBe(`Written to ${dir}/clean.md, beside notes.md, which is untouched.`);
    expect(page.get(`${dir}/clean.md`)).toBe(
      `---\ngenerated_by: tuvora-ai\nkind: clean\nunit: COMP2017\nweek: 3\ngenerated: ${day}\nsource: ${dir}/notes.md\nsources: notes\n---\n\n# Heaps\n\nOne.\n`,
    );
    const second = await run("# Heaps\n\nTwo.");
    expect(second.result.previous).toBe(`${dir}/versions/clean-${day}.md`);
    expect(second.told).toContain(`The version it replaced is kept at ${dir}/versions/clean-${day}.md.`);
    await run("# Heaps\n\nThree.");
    expect(page.get(`${dir}/versions/clean-${day}.md`)).toContain("One.");
    expect(page.get(`${dir}/versions/clean-${day}-2.md`)).toContain("Two.");
    expect(page.get(`${dir}/clean.md`)).toContain("Three.");
  });

  it("files cards and holds a result that could not be written", async () => {
    open();
    localStorage.clear();
    const cards = await makeFromClass("flashcards", lecture({ notes: "heaps" }), ctxWith("Q: Heap?\nA: Tree."));
    expect(cards!.result.path).toBe("COMP2017/Revise/Week 03 lecture.md");
    expect(cards!.told).toBe("Filed as a Revise set at COMP2017/Revise/Week 03 lecture.md, in your one review queue. Your own notes are untouched.");
    expect(cards!.result.text).toContain("**Heap?**\n\nTree.");
    await expect(makeFromClass("flashcards", lecture({ notes: "heaps" }), ctxWith("none"))).rejects.toThrow("That reply had no cards in it.");

    const failing = { ...notesMadeFiles, write: async () => Promise.reject(new Error("disk full")) };
    const held = await makeFromClass("summary", lecture({ notes: "heaps", sessionPath: "COMP2017/Lectures/Week 03" }), ctxWith("Sum.", { files: failing }));
    expect(held!.result.path).toBeNull();
    expect(held!.told).toBe("It could not be written to your notes folder: disk full It is held in this app until then.");
  });

});

describe("exporting", () => {
  it("names the file and writes Word with the footer", () => {
    expect(exportName("COMP2017", 3, "missed", "md")).toBe("COMP2017 Week 3 missed points.md");
    expect(exportName("A/B:C", 3, "clean", "docx")).toBe("A-B-C Week 3 clean notes.docx");
    const r = { file: "clean.md", text: "---\nkind: clean\n---\n\n# Heaps\n\n- one\n", at: NOW.getTime(), path: null, from: { document: "heaps.pptx (3 slides)", notes: true } };
    const md = exportMade("COMP2017", 3, "clean", r, "md");
    expect(new TextDecoder().decode(md.bytes)).toBe(r.text);
    const docx = exportMade("COMP2017", 3, "clean", r, "docx");
    expect(docx.name).toBe("COMP2017 Week 3 clean notes.docx");
    expect(String.fromCharCode(docx.bytes[0]!, docx.bytes[1]!)).toBe("PK");
  });
});
