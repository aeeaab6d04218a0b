import { describe, expect, it } from "vitest";
import {
  automaticTitle,
  demoteHeadings,
  freePath,
  insertSummary,
  mergeRecordingNote,
  parseTranscriptLine,
  readRecordingNote,
  recordingId,
  recordingNotePath,
  transcriptLine,
  whereLabel,
  writeRecordingNote,
  localStarted,
  type RecordingNote,
} from "./recordingNotes";

const at = (h: number, m: number, s = 0) => new Date(2025, 2, 12, h, m, s);

const note = (over: Partial<RecordingNote> = {}): RecordingNote => ({
  kind: "lecture",
  unit: "COMP1001",
  week: 3,
  title: "COMP1001 Lecture",
  date: "2025-03-12",
  started: localStarted(at(9, 5)),
  durationS: 61.6,
  recording: "rec-20250312-090500",
  summary: null,
  lines: [
    { at: 0, text: "hello" },
    { at: 3725.9, text: "  the   end " },
  ],
  ...over,
});

describe("recording note paths", () => {
  it.each([
    ["lecture", "comp1001", 3, "", at(9, 5), "COMP1001/Lectures/Week 03/recording-2025-03-12-0905.md", "COMP1001, Week 03"],
    ["tutorial", "COMP1001", 12, "x", at(9, 5), "COMP1001/Tutorials/Week 12/recording-2025-03-12-0905.md", "COMP1001, Week 12"],
    ["meeting", null, null, "Budget: Q3/Q4", at(14, 30), "Meetings/2025-03-12 1430 Budget Q3 Q4.md", "Meetings"],
    ["meeting", "COMP1001", 3, "Group", at(14, 30), "COMP1001/Meetings/2025-03-12 1430 Group.md", "COMP1001 Meetings"],
    ["meeting", null, null, "", at(14, 30), "Meetings/2025-03-12 1430.md", "Meetings"],
    ["other", null, null, "", at(14, 30), "Recordings/2025-03-12 1430.md", "Recordings"],
    ["other", null, null, "Chat", at(14, 30), "Recordings/2025-03-12 1430.md", "Recordings"],
    ["lecture", "COMP1001", null, "COMP1001 Lecture", at(14, 30), "Recordings/2025-03-12 1430.md", "Recordings"],
    ["lecture", null, null, "Guest talk", at(14, 30), "Meetings/2025-03-12 1430 Guest talk.md", "Meetings"],
    ["lecture", null, null, "", at(14, 30), "Recordings/2025-03-12 1430.md", "Recordings"],
  ] as const)("%s %s week %s %j", (kind, unit, week, title, started, path, where) => {
    expect(recordingNotePath(kind, unit, week, title, started)).toBe(path);
    expect(whereLabel(path)).toBe(where);
  });

  it("cuts a clean title to 80 characters", () => {
    expect(recordingNotePath("meeting", null, null, "a".repeat(100), at(8, 1))).toBe(`Meetings/2025-03-12 0801 ${"a".repeat(80)}.md`);
  });

  it("makes the automatic title and the recording id", () => {
    expect(automaticTitle("lecture", "comp1001")).toBe("COMP1001 Lecture");
    expect(automaticTitle("tutorial", "COMP1001")).toBe("COMP1001 Tutorial");
    expect(automaticTitle("meeting", "COMP1001")).toBe("");
    expect(automaticTitle("lecture", null)).toBe("");
    expect(recordingId(at(9, 5, 7))).toBe("rec-20250312-090507");
  });

  it("finds a free path, numbering before the extension and avoiding a path", async () => {
    const taken = new Set(["Recordings/2025-03-12 1430.md", "Recordings/2025-03-12 1430 2.md"]);
    const exists = async (p: string) => taken.has(p);
    expect(await freePath("Recordings/2025-03-12 1430.md", exists)).toBe("Recordings/2025-03-12 1430 3.md");
    expect(await freePath("Recordings/new.md", exists)).toBe("Recordings/new.md");
    expect(await freePath("Recordings/new.md", exists, "Recordings/new.md")).toBe("Recordings/new 2.md");
    expect(await freePath("a.b/noext", async () => false, "a.b/noext")).toBe("a.b/noext 2");
    expect(await freePath("x.md", async () => true, null, () => 42)).toBe("x 42.md");
  });
});

describe("writing and reading a recording note", () => {
  it("writes the front matter, heading and timed lines", () => {
    const started = localStarted(at(9, 5));
    expect(writeRecordingNote(note())).toBe(
      [
        "---",
        "tags: [tuvora, recording, lecture]",
        "kind: recording",
        "recording_kind: lecture",
        "unit: COMP1001",
        "week: 3",
        'title: "COMP1001 Lecture"',
        "date: 2025-03-12",
        `started: ${started}`,
        "duration_s: 62",
        "recording: rec-20250312-090500",
        "---",
        "",
        "# COMP1001 Lecture, Week 3",
        "",
        "## Transcript",
        "",
        "[00:00:00] hello",
        "[01:02:05] the end",
        "",
      ].join("\n"),
    );
    expect(started).toMatch(/^2025-03-12T09:05:00[+-]\d\d:\d\d$/);
  });

  it.each([
    ['Say "hi"', "Say 'hi'"],
    ["Sprint #4 review", "Sprint #4 review"],
    ['Sprint #4 "final"', "Sprint #4 'final'"],
    ["Plain", "Plain"],
  ])("round-trips the title %j", (title, back) => {
    const written = note({ title, summary: "Short.", imported: "file", estimated: true, unit: null, week: null, recording: null, durationS: null });
    const read = readRecordingNote(writeRecordingNote(written));
    expect(read).toEqual({ ...written, title: back, lines: [{ at: 0, text: "hello" }, { at: 3725, text: "the end" }] });
  });

  it("reads unquoted values without their comments and falls back where keys are missing", () => {
    const text = "---\nkind: recording\nrecording_kind: seminar\nweek: 4 # teaching week\nunit:   \n---\n\n# From the heading\n\n## transcript\n[1:02:05] hello\n[01:02] hi\nnot a line\n";
    expect(readRecordingNote(text)).toEqual({
      kind: "other",
      unit: null,
      week: 4,
      title: "From the heading",
      date: "",
      started: "",
      durationS: null,
      recording: null,
      summary: null,
      lines: [{ at: 3725, text: "hello" }],
    });
  });

  it.each([
    ["no front matter", "# Title\n\n## Transcript\n[00:00:01] x\n"],
    ["another kind", "---\nkind: lecture\n---\n# T\n"],
    ["no kind", "---\ntitle: x\n---\n"],
  ])("reads %s as nothing", (_, text) => {
    expect(readRecordingNote(text)).toBeNull();
  });

  it.each([
    [3725.9, "[01:02:05] a b"],
    [-4, "[00:00:00] a b"],
    [360000, "[100:00:00] a b"],
  ])("formats %d seconds", (seconds, line) => {
    expect(transcriptLine(seconds, " a \n b ")).toBe(line);
  });

  it.each([
    ["[1:02:05] hello", { at: 3725, text: "hello" }],
    ["  [00:00:09]x  ", { at: 9, text: "x" }],
    ["[01:02] hi", null],
    ["[001:00:00] hi", null],
  ])("parses %j", (line, parsed) => {
    expect(parseTranscriptLine(line)).toEqual(parsed);
  });
});

describe("merging a rewrite into an edited note", () => {
  const first = writeRecordingNote(note());
  const edited = first
    .replace("kind: recording\n", "kind: recording\nmood: keen\n")
    .replace("## Transcript", "My own notes here.\n\n## Transcript")
    .concat("\n## Questions\n\nAsk about week 4.\n");

  it("keeps the student's keys and notes, replaces the transcript and drops a key the new text lacks", () => {
    const next = writeRecordingNote(note({ week: null, lines: [{ at: 5, text: "new words" }], durationS: 90 }));
    const merged = mergeRecordingNote(edited, next);
    expect(merged).toContain("mood: keen\n");
    expect(merged).not.toMatch(/^week:/m);
    expect(merged).toContain("duration_s: 90\n");
    expect(merged).toContain("My own notes here.\n\n## Transcript\n\n[00:00:05] new words\n\n## Questions\n\nAsk about week 4.\n");
    expect(merged).not.toContain("hello");
    expect(merged).toContain("# COMP1001 Lecture, Week 3\n");
  });

  it("replaces the heading with the heading option and appends a missing transcript", () => {
    const next = writeRecordingNote(note({ kind: "meeting", unit: null, week: null, title: "Sync" }));
    const merged = mergeRecordingNote(edited, next, { heading: true });
    expect(merged).toContain("\n# Sync\n");
    expect(merged).toContain("recording_kind: meeting\n");
    expect(merged).toContain("tags: [tuvora, recording, meeting]\n");
    expect(merged).not.toMatch(/^unit:/m);
    expect(mergeRecordingNote("# Mine\n\nwords\n", next)).toBe("# Mine\n\nwords\n\n## Transcript\n\n[00:00:00] hello\n[01:02:05] the end\n");
    expect(mergeRecordingNote("  \n", next)).toBe(next);
  });

  it("places managed keys once, in order, after the student's lines", () => {
    const current = "---\nkind: recording\ntitle: \"a\"\ntitle: \"b\"\ntags: [mine]\n---\n\n## Transcript\n";
    const merged = mergeRecordingNote(current, writeRecordingNote(note()));
    const front = merged.split("---\n")[1]!;
    expect(front.split("\n").filter((l) => l.startsWith("title:"))).toEqual(['title: "COMP1001 Lecture"']);
    expect(front).toContain("tags: [mine]\n");
    expect(front.indexOf("recording_kind:")).toBeGreaterThan(front.indexOf("tags: [mine]"));
  });
});

describe("summaries", () => {
  it.each([
    ["before the transcript", "# T\n\n## Transcript\n\n[00:00:01] a\n", "# T\n\n## Summary\n\nPoints.\n\n## Transcript\n\n[00:00:01] a\n"],
    ["replacing one", "# T\n\n## Summary\n\nOld.\n\n## Transcript\n", "# T\n\n## Summary\n\nPoints.\n\n## Transcript\n"],
    ["at the end", "# T\n\nwords\n\n", "# T\n\nwords\n\n## Summary\n\nPoints.\n"],
  ])("inserts %s", (_, text, result) => {
    expect(insertSummary(text, "  Points. ")).toBe(result);
  });

  it("demotes headings outside fences only", () => {
    expect(demoteHeadings("# Key points\n- a\n```\n# kept\n```\n####\tdeep\n#no")).toBe("### Key points\n- a\n```\n# kept\n```\n### deep\n#no");
  });
});
