// Reads a pasted transcript (WebVTT or SubRip captions, logs with a bracketed time before each line,
// speaker-and-time exports, or plain prose) into the timed lines of a recording note. It runs on
// every keystroke of the paste box, so it is pure and stays linear in the length of the paste:
// a lazy label beside a run of whitespace backtracks quadratically, so the one line shape that
// would need that is matched by hand instead of by a regular expression.
import type { TranscriptLine } from "./recordingNotes";

export interface TranscriptReading {
  lines: TranscriptLine[];
  /** The times came from the paste rather than from the speaking rate. */
  timed: boolean;
  durationS: number | null;
}

interface Cue {
  at: number | null;
  speaker: string | null;
  parts: string[];
}

const WORDS_PER_SECOND = 2.5;
const TIMED_CUES_NEEDED = 2;
// A first time this late is a time of day (a clock in the capture system), not an offset.
const CLOCK_OFFSET_S = 21600;
const PIECE_CHARS = 260;

const T = String.raw`(?:\d{1,2}:)?\d{1,2}:\d{2}(?:[.,]\d{1,3})?`;
const TIMESTAMP = new RegExp(`^${T}$`);
const CUE_TIMING = new RegExp(String.raw`^\s*(${T})\s*-->\s*(${T})`);
const TIME_FIRST = new RegExp(String.raw`^\s*[\[(]?(${T})[\])]?\s*(?:[-|:]\s*)?(.*)$`);
const HEADER = /^WEBVTT\b/i;
const BLOCK = /^(?:NOTE|STYLE|REGION)\b/;
const VOICE = /<v(?:\.[^\s>]*)?\s+([^>]*)>/;
const SENTENCE = /[^.!?]*[.!?]+[\s"'\u2018\u2019\u201C\u201D)\]}]*|[^.!?]+$/g;
const ENTITIES: Record<string, string> = {
  "&amp;": "&",
  "&lt;": "<",
  "&gt;": ">",
  "&quot;": '"',
  "&#39;": "'",
  "&apos;": "'",
  "&nbsp;": " ",
};
const ENTITY = /&(?:amp|lt|gt|quot|#39|apos|nbsp);/g;

const SPACE = /\s/;
function isSpace(ch: string): boolean {
  // Most characters are plain ASCII text; only the rest need the full whitespace class.
  return (ch <= " " || ch > "~") && SPACE.test(ch);
}

function isTimeChar(ch: string): boolean {
  return (ch >= "0" && ch <= "9") || ch === ":" || ch === "." || ch === ",";
}

function seconds(stamp: string): number {
  const parts = stamp.replace(",", ".").split(":");
  let total = 0;
  for (const part of parts) {
    if (!/^\d+(?:\.\d+)?$/.test(part)) return NaN;
    total = total * 60 + Number(part);
  }
  return total;
}

// Removes every stretch from `open` to the next `close`; an opening without a close stays as text.
function removeSpans(text: string, open: string, close: string): string {
  let out = "";
  let from = 0;
  for (;;) {
    const start = text.indexOf(open, from);
    if (start < 0) break;
    const end = text.indexOf(close, start + open.length);
    if (end < 0) break;
    out += text.slice(from, start);
    from = end + close.length;
  }
  return out + text.slice(from);
}

function collapse(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

function cleanText(text: string): string {
  const bare = removeSpans(removeSpans(text, "{\\", "}"), "<", ">");
  return collapse(bare.replace(ENTITY, (entity) => ENTITIES[entity] ?? entity));
}

function voiceSpeaker(line: string): string | null {
  const match = VOICE.exec(line);
  const name = match?.[1]?.trim();
  return name ? name : null;
}

function looksLikeSpeaker(label: string): boolean {
  const trimmed = label.trim();
  if (trimmed.length === 0 || trimmed.length > 40) return false;
  const words = trimmed.split(/\s+/);
  return words.length <= 4 && words.every((word) => /^[\p{Lu}\d]/u.test(word));
}

function withoutTrailing(text: string, drop: (ch: string) => boolean): string {
  let end = text.length;
  while (end > 0 && drop(text.charAt(end - 1))) end--;
  return text.slice(0, end);
}

/**
 * A label then a time ending the line, each optionally bracketed ("Jane Smith 00:01:05",
 * "[Jane] (1:05)"). Reads what `^\s*\[?([^\]\[\d][^\]\[]*?)\]?\s+[\[(]?(T)[\])]?\s*$` reads on a
 * trimmed line, walking back from the end of the line instead of backtracking.
 */
export function speakerThenTime(line: string): { label: string; stamp: string } | null {
  let end = withoutTrailing(line, isSpace).length;
  if (end > 0 && "])".includes(line.charAt(end - 1))) end--;
  // The time is preceded by whitespace or an opening bracket, so it is the whole trailing run of
  // time characters.
  let start = end;
  while (start > 0 && isTimeChar(line.charAt(start - 1))) start--;
  if (start === end) return null;
  const stamp = line.slice(start, end);
  if (!TIMESTAMP.test(stamp)) return null;
  let rest = start;
  if (rest > 0 && "[(".includes(line.charAt(rest - 1))) rest--;
  // The lazy label leaves every space before the time to the separator, and a closing bracket
  // before those spaces (a label cannot hold one).
  let labelEnd = rest;
  while (labelEnd > 0 && isSpace(line.charAt(labelEnd - 1))) labelEnd--;
  if (labelEnd === rest) return null;
  if (labelEnd > 0 && line.charAt(labelEnd - 1) === "]") labelEnd--;
  const head = line.slice(0, labelEnd);
  if (head.includes("]")) return null;
  let lead = 0;
  while (lead < head.length && isSpace(head.charAt(lead))) lead++;
  let labelStart = lead;
  if (head.charAt(labelStart) === "[") labelStart++;
  const label = head.slice(labelStart);
  if (label.length > 0 && !/[\d[\]]/.test(label.charAt(0)) && !label.includes("[")) return { label, stamp };
  // Failing that, the expression gives one leading space back to the label.
  if (lead > 0 && !head.includes("[")) return { label: head.slice(lead - 1), stamp };
  return null;
}

function cueText(cue: Cue): string {
  const text = collapse(cue.parts.join(" "));
  return text && cue.speaker ? `${cue.speaker}: ${text}` : text;
}

function wordCount(text: string): number {
  return text.split(/\s+/).filter(Boolean).length;
}

function sentencePieces(text: string): string[] {
  const pieces: string[] = [];
  let piece = "";
  for (const match of text.matchAll(SENTENCE)) {
    const sentence = match[0].trim();
    if (!sentence) continue;
    if (piece && piece.length + 1 + sentence.length > PIECE_CHARS) {
      pieces.push(piece);
      piece = sentence;
    } else {
      piece = piece ? `${piece} ${sentence}` : sentence;
    }
  }
  if (piece) pieces.push(piece);
  return pieces;
}

function keptLines(paste: string): string[] {
  const lines = paste.replace(/^\uFEFF/, "").replace(/\r\n?/g, "\n").split("\n");
  const kept: string[] = [];
  for (let i = 0; i < lines.length; i++) {
    const trimmed = lines[i].trim();
    if (HEADER.test(trimmed) || BLOCK.test(trimmed)) {
      // A header or a NOTE, STYLE or REGION block runs to the next blank line.
      while (i + 1 < lines.length && lines[i + 1].trim() !== "") i++;
      continue;
    }
    const isIdentifier = trimmed !== "" && !/\s/.test(trimmed);
    if (isIdentifier && i + 1 < lines.length && CUE_TIMING.test(lines[i + 1])) continue;
    kept.push(lines[i]);
  }
  return kept;
}

function readCues(lines: string[]): Cue[] {
  const cues: Cue[] = [];
  let current: Cue | null = null;
  const open = (cue: Cue): Cue => {
    cues.push(cue);
    return cue;
  };
  for (const raw of lines) {
    const line = raw.trim();
    if (line === "") {
      if (current && current.parts.length > 0) current = null;
      continue;
    }
    const timing = CUE_TIMING.exec(line);
    if (timing) {
      current = open({ at: seconds(timing[1]), speaker: null, parts: [] });
      continue;
    }
    const labelled = speakerThenTime(line);
    if (labelled && looksLikeSpeaker(labelled.label)) {
      const speaker = withoutTrailing(labelled.label, (ch) => ch === ":" || isSpace(ch));
      current = open({ at: seconds(labelled.stamp), speaker, parts: [] });
      continue;
    }
    const timeFirst = TIME_FIRST.exec(line);
    if (timeFirst && !Number.isNaN(seconds(timeFirst[1]))) {
      const text = cleanText(timeFirst[2]);
      current = open({ at: seconds(timeFirst[1]), speaker: voiceSpeaker(timeFirst[2]), parts: text ? [text] : [] });
      continue;
    }
    const speaker = voiceSpeaker(line);
    const text = cleanText(line);
    if (!text) continue;
    if (current) {
      current.speaker ??= speaker;
      current.parts.push(text);
    } else {
      current = open({ at: null, speaker, parts: [text] });
    }
  }
  return cues;
}

/** Reads a pasted transcript into note lines; never fails: what it cannot read is text or dropped. */
export function readTranscript(paste: string): TranscriptReading {
  const cues = readCues(keptLines(paste))
    .map((cue) => ({ at: cue.at, text: cueText(cue) }))
    .filter((cue) => cue.text !== "");
  if (cues.length === 0) return { lines: [], timed: false, durationS: null };

  const timedCues = cues.filter((cue) => cue.at !== null && Number.isFinite(cue.at));
  if (timedCues.length >= TIMED_CUES_NEEDED) {
    const first = timedCues[0].at as number;
    const base = first >= CLOCK_OFFSET_S ? first : 0;
    let t = 0;
    const lines = cues.map((cue) => {
      const at = cue.at !== null && Number.isFinite(cue.at) ? Math.max(0, cue.at - base) : t;
      t = Math.max(t, at);
      return { at: Math.floor(t), text: cue.text };
    });
    const last = lines[lines.length - 1];
    return { lines, timed: true, durationS: Math.round(last.at + wordCount(last.text) / WORDS_PER_SECOND) };
  }

  let words = 0;
  const lines: TranscriptLine[] = [];
  for (const cue of cues) {
    for (const piece of sentencePieces(cue.text)) {
      lines.push({ at: Math.floor(words / WORDS_PER_SECOND), text: piece });
      words += wordCount(piece);
    }
  }
  return { lines, timed: false, durationS: Math.round(words / WORDS_PER_SECOND) };
}
