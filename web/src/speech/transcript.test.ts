import { describe, expect, it } from "vitest";
import { readTranscript } from ".";
import { speakerThenTime } from "./transcript";

const PROSE_SENTENCE = "The lecture today covers the carbon cycle and how it moves through the ocean.";
// 500 words: 35 sentences of 14 words and one of 10.
const PROSE = [...Array<string>(35).fill(PROSE_SENTENCE), "Thank you all for coming and see you next week now."].join(" ");

describe("readTranscript", () => {
  it.each([
    {
      name: "WebVTT with a header, a NOTE, numbered cues and voice tags",
      paste: [
        "\uFEFFWEBVTT Kind: captions",
        "Language: en",
        "",
        "NOTE made by the capture system",
        "spanning two lines",
        "",
        "1",
        "00:00:01.000 --> 00:00:04.000 align:start",
        "<v Ana>Welcome to the lecture.</v>",
        "",
        "2",
        "00:00:05.500 --> 00:00:09.000",
        "<v.loud Ana>Today we look at &quot;cells&quot; &amp; tissues.",
        "",
        "intro-3",
        "00:00:10.000 --> 00:00:12.000",
        "No speaker here.",
      ].join("\r\n"),
      expected: {
        lines: [
          { at: 1, text: "Ana: Welcome to the lecture." },
          { at: 5, text: 'Ana: Today we look at "cells" & tissues.' },
          { at: 10, text: "No speaker here." },
        ],
        timed: true,
        durationS: 11,
      },
    },
    {
      name: "SubRip captions with comma decimals and two text lines",
      paste: "1\n00:00:02,750 --> 00:00:05,000\nFirst caption\nwith two lines\n\n2\n00:01:03,999 --> 00:01:06,000\n<i>Second</i> {\\an8}caption\n",
      expected: {
        lines: [
          { at: 2, text: "First caption with two lines" },
          { at: 63, text: "Second caption" },
        ],
        timed: true,
        durationS: 64,
      },
    },
    {
      name: "a capitalised name and a time starts a spoken cue; lower-case words and a time are text",
      paste: "Jane Smith 00:01:05\nGood morning everyone.\nthe next slide 00:01:05\n\n[Lee Wong] (00:02:10)\nThanks Jane.",
      expected: {
        lines: [
          { at: 65, text: "Jane Smith: Good morning everyone. the next slide 00:01:05" },
          { at: 130, text: "Lee Wong: Thanks Jane." },
        ],
        timed: true,
        durationS: 132,
      },
    },
    {
      name: "times that go back are raised to the previous time",
      paste: "[00:50] Later words\n[00:40] Earlier words\nuntimed words\n\n[01:00] last",
      expected: {
        lines: [
          { at: 50, text: "Later words" },
          { at: 50, text: "Earlier words untimed words" },
          { at: 60, text: "last" },
        ],
        timed: true,
        durationS: 60,
      },
    },
    {
      name: "a clock time on the first cue is taken away",
      paste: "09:00:00 - Hello all\n09:00:07.5 | Second line here",
      expected: {
        lines: [
          { at: 0, text: "Hello all" },
          { at: 7, text: "Second line here" },
        ],
        timed: true,
        durationS: 8,
      },
    },
    {
      name: "one bracketed time and a greeting is untimed",
      paste: "[00:03:00] Hello there, class!",
      expected: { lines: [{ at: 0, text: "Hello there, class!" }], timed: false, durationS: 1 },
    },
    {
      name: "an empty paste",
      paste: "",
      expected: { lines: [], timed: false, durationS: null },
    },
    {
      name: "an all-blank paste",
      paste: "  \r\n\t\r  \n",
      expected: { lines: [], timed: false, durationS: null },
    },
    {
      name: "untimed prose with entities and a non-breaking space",
      paste: "Fish &amp; chips&nbsp;tonight. Really? Yes!",
      expected: { lines: [{ at: 0, text: "Fish & chips tonight. Really? Yes!" }], timed: false, durationS: 2 },
    },
  ])("$name", ({ paste, expected }) => {
    expect(readTranscript(paste)).toEqual(expected);
  });

  it("cuts 500 words of prose into pieces of at most 260 characters at estimated times", () => {
    const reading = readTranscript(PROSE);
    expect(reading.timed).toBe(false);
    expect(reading.durationS).toBe(200);
    expect(reading.lines.length).toBeGreaterThan(1);
    expect(reading.lines.every((line) => line.text.length <= 260)).toBe(true);
    expect(reading.lines.map((line) => line.text).join(" ")).toBe(PROSE);
    let words = 0;
    for (const line of reading.lines) {
      expect(line.at).toBe(Math.floor(words / 2.5));
      words += line.text.split(" ").length;
    }
  });

  it("keeps a sentence longer than 260 characters whole", () => {
    const long = `${"word ".repeat(80).trim()}.`;
    expect(readTranscript(`Short one. ${long} After.`).lines.map((line) => line.text)).toEqual(["Short one.", long, "After."]);
  });
});

describe("the speaker-then-time line", () => {
  // The expression this reader avoids for its quadratic backtracking; the hand-made match must agree.
  const T = String.raw`(?:\d{1,2}:)?\d{1,2}:\d{2}(?:[.,]\d{1,3})?`;
  const PATTERN = new RegExp(String.raw`^\s*\[?([^\]\[\d][^\]\[]*?)\]?\s+[\[(]?(${T})[\])]?\s*$`);

  it.each([
    "Jane Smith 00:01:05",
    "Jane Smith: 1:05",
    "[Jane Smith] [00:01:05]",
    "[Jane] (1:05.250)",
    "Jane (1:05)",
    "Speaker 2    12:34,5",
    "the next slide 00:01:05",
    "Jane 1.00:01:05",
    "Jane(00:01:05)",
    "Jane 00:01:05 more",
    "12 Jane 00:01:05",
    "[ 00:01:05",
    "Ja]ne 00:01:05",
    "Ja[ne 00:01:05",
    "Jane] 00:01:05",
    "Jane 123:01:05",
    "Jane 1:05:07:09",
    "Dr. O'Neil (Guest) 01:00:00.5",
    "00:01:05",
    "Jane",
  ])("%j", (line) => {
    const match = PATTERN.exec(line);
    expect(speakerThenTime(line)).toEqual(match ? { label: match[1], stamp: match[2] } : null);
  });
});
