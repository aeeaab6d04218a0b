// How much of a reply that is still being written can be spoken already, a reader that works that out
// from the reply's new end only, and the feeder that passes only the new part of it to a speaker stream.

// Spoken text of one streamed reply stops here; the rest stays on screen.
export const SPOKEN_LIMIT = 700;
const REST_ON_SCREEN = "The rest is on screen.";

const NEVER_END = new Set(
  "e.g. i.e. viz. cf. vs. dr. mr. mrs. ms. mx. prof. st. mt. fr. rev. sr. jr. fig. figs. eq. eqs. approx. ca. sec. ch. vol. pp. ed. eds. ref. refs.".split(" "),
);
const END_BEFORE_CAPITAL = new Set(
  "etc. al. a.m. p.m. inc. ltd. co. corp. no. nos. jan. feb. mar. apr. jun. jul. aug. sep. sept. oct. nov. dec. mon. tue. tues. wed. thu. thur. thurs. fri. sat. sun.".split(
    " ",
  ),
);

// The Markdown steps of `speechText`, in order, before white space is collapsed. Each works on what the
// one before left.
const FENCE = /```[\s\S]*?```/g;
const TABLE_ROW = /^[ \t]*\|.*\|[ \t]*$/gm;
const IMAGE = /!\[[^\]]*\]\([^)]*\)/g;
const WIKI_LINK = /\[\[([^\]|]*)(?:\|([^\]]*))?\]\]/g;
const LINK = /\[([^\]]*)\]\([^)]*\)/g;
const LIST_MARKER = /^[ \t]*(?:[-*+•]|\d+[.)])\s+/gm;
const MARKS = /[*_`#>]/g;

const wikiLabel = (_: string, target: string, label?: string) => label ?? target;

export function speechText(markdown: string): string {
  return collapse(markdownSteps(markdown));
}

function markdownSteps(markdown: string): string {
  return markdown
    .replace(FENCE, " ")
    .replace(TABLE_ROW, " ")
    .replace(IMAGE, " ")
    .replace(WIKI_LINK, wikiLabel)
    .replace(LINK, "$1")
    .replace(LIST_MARKER, "")
    .replace(MARKS, "");
}

const collapse = (text: string) => text.replace(/\s+/g, " ").trim();

export function dropOpenTail(text: string): string {
  let out = text;
  const fences = [...out.matchAll(/```/g)];
  if (fences.length % 2 === 1) out = out.slice(0, fences[fences.length - 1].index);
  const lineStart = out.lastIndexOf("\n") + 1;
  if (/^[ \t]*\|/.test(out.slice(lineStart))) out = out.slice(0, lineStart);
  const open = out.lastIndexOf("[");
  if (open >= 0) {
    const close = out.indexOf("]", open);
    const unclosed = close < 0 || (out[close + 1] === "(" && out.indexOf(")", close + 2) < 0);
    if (unclosed) out = out.slice(0, open);
  }
  return out;
}

export function replyText(text: string, done: boolean): string {
  return speechText(done ? text : dropOpenTail(text));
}

const CLOSERS = `"')\\]\u201d\u2019`;
const OPENERS = `"'(\\[\u201c\u2018`;
const CANDIDATE = new RegExp(`[.!?]+[${CLOSERS}]*(?=\\s|$)`, "g");
const CAPITAL_NEXT = new RegExp(`^[${OPENERS}]*\\p{Lu}`, "u");
const LEADING_OPENERS = new RegExp(`^[${OPENERS}]+`);

export function lastSentenceEnd(text: string, final: boolean): number {
  let last = 0;
  for (const m of text.matchAll(CANDIDATE)) {
    const start = m.index;
    const end = start + m[0].length;
    if (end === text.length && !final) continue;
    const run = /^[.!?]+/.exec(m[0])![0];
    const rest = text.slice(end).trimStart();
    const capital = rest === "" ? final : CAPITAL_NEXT.test(rest);
    let counts: boolean;
    if (/[!?]/.test(run)) counts = true;
    else if (run.length >= 2) counts = capital;
    else {
      const before = text.slice(0, start);
      const word = before.slice(before.search(/\S*$/)).replace(LEADING_OPENERS, "") + ".";
      const lower = word.toLowerCase();
      if (/^\p{Lu}\.$/u.test(word) || NEVER_END.has(lower)) counts = false;
      else if (END_BEFORE_CAPITAL.has(lower) || /^(?:\p{L}\.){2,}$/u.test(lower)) counts = capital;
      else counts = true;
    }
    if (counts) last = end;
  }
  return last;
}

export function speakable(text: string, done: boolean): string {
  return spokenPart(replyText(text, done), done);
}

// The speakable part of a reply's plain text. Only its first SPOKEN_LIMIT characters, and whether there
// are more, matter.
function spokenPart(plain: string, done: boolean): string {
  const long = plain.length > SPOKEN_LIMIT;
  const considered = long ? plain.slice(0, SPOKEN_LIMIT) : plain;
  const cut = !done || long ? considered.slice(0, lastSentenceEnd(considered, done)) : considered;
  return done && long ? `${cut} ${REST_ON_SCREEN}`.trim() : cut.trim();
}

// A reply is read in pieces that each end in white space. A piece that ends inside a line is followed by
// the rest of that line; the next piece is read behind this stand-in, which, like the real start of the
// line, can begin no fence, table row, list marker, image or link.
const LINE_GOES_ON = "x";

// The text after the last line break as the line-wise steps see it.
function openLine(text: string): string {
  let i = text.length;
  while (i > 0 && !"\n\r\u2028\u2029".includes(text[i - 1])) i--;
  return text.slice(i);
}

// Each "[" has a "]" after it and each "](" a ")", so no image or link can run on past the text's end.
function bracketsClosed(text: string): boolean {
  const open = text.lastIndexOf("[");
  if (open >= 0 && text.lastIndexOf("]") < open) return false;
  const target = text.lastIndexOf("](");
  return target < 0 || text.lastIndexOf(")") > target;
}

// A line's start is settled once something other than spaces and tabs is on it; for a table row that
// something must not be "|", as whether the row ends in "|" is not known yet.
const SETTLED_START = /^[ \t]*[^ \t]/;
const SETTLED_NOT_ROW = /^[ \t]*[^ \t|]/;

// The Markdown steps of a piece that follows text already read, when the piece can be read on its own:
// whatever text comes after it, the steps over the whole reply give the same for this piece. Null when
// something at its end (a fence, a link, a table row or list marker being written) may still change.
function settledSteps(piece: string, midLine: boolean): string | null {
  const lineOpen = !piece.endsWith("\n");
  const text = midLine ? LINE_GOES_ON + piece : piece;
  if (dropOpenTail(text) !== text) return null;
  const unfenced = text.replace(FENCE, " ");
  if (unfenced.includes("```")) return null;
  if (lineOpen && !SETTLED_NOT_ROW.test(openLine(unfenced))) return null;
  const rowless = unfenced.replace(TABLE_ROW, " ");
  if (!bracketsClosed(rowless)) return null;
  const imageless = rowless.replace(IMAGE, " ");
  if (!bracketsClosed(imageless)) return null;
  const wikiless = imageless.replace(WIKI_LINK, wikiLabel);
  if (!bracketsClosed(wikiless)) return null;
  const linkless = wikiless.replace(LINK, "$1");
  if (lineOpen && !SETTLED_START.test(openLine(linkless))) return null;
  let markerAtEnd = false;
  const unlisted = linkless.replace(LIST_MARKER, (marker: string, at: number) => {
    if (at + marker.length === linkless.length) markerAtEnd = true;
    return "";
  });
  if (markerAtEnd) return null;
  const steps = unlisted.replace(MARKS, "");
  return midLine ? steps.slice(LINE_GOES_ON.length) : steps;
}

// The Markdown steps of the unsettled rest of a reply, with `dropOpenTail` first unless it is done.
function restSteps(rest: string, midLine: boolean, done: boolean): string {
  const text = midLine ? LINE_GOES_ON + rest : rest;
  const steps = markdownSteps(done ? text : dropOpenTail(text));
  return midLine ? steps.slice(LINE_GOES_ON.length) : steps;
}

// Where a piece of the reply after `from` might end: just after its last white space, after its last line
// break, or just before its first fence or bracket, which may still be open.
function pieceEnds(text: string, from: number): number[] {
  const lastSpace = (before: number) => Math.max(text.lastIndexOf(" ", before), text.lastIndexOf("\t", before), text.lastIndexOf("\n", before)) + 1;
  const open = [text.indexOf("```", from), text.indexOf("[", from)].filter((at) => at > from);
  const ends = [lastSpace(text.length - 1), text.lastIndexOf("\n") + 1, open.length > 0 ? lastSpace(Math.min(...open) - 1) : 0];
  return ends.filter((end, i) => end > from && ends.indexOf(end) === i);
}

// Reads a reply that grows at its end without reading its beginning again. The beginning up to a point
// after which no later text can change it is kept with its plain text; each call reads only what follows.
// Text that does not continue the kept beginning is read from its start again. The answers are exactly
// those of `replyText` and `speakable`.
export class ReplyReader {
  private kept = "";
  // The kept beginning's plain text: white space collapsed, none at the start, one space at the end
  // unless it is empty.
  private keptPlain = "";
  private midLine = false;
  // Once the kept plain text alone is longer than the spoken limit, what is spoken no longer depends on
  // the rest: [while written, when done].
  private spoken: [string, string] | null = null;

  // `replyText` of the text.
  text(text: string, done: boolean): string {
    this.follow(text, false);
    return this.plain(text, done);
  }

  // `speakable` of the text. Past the spoken limit nothing more is read.
  speakable(text: string, done: boolean): string {
    this.follow(text, true);
    if (this.spoken) return this.spoken[done ? 1 : 0];
    return spokenPart(this.plain(text, done), done);
  }

  private follow(text: string, toLimit: boolean): void {
    if (!text.startsWith(this.kept)) {
      this.kept = "";
      this.keptPlain = "";
      this.midLine = false;
      this.spoken = null;
    }
    if (toLimit && this.spoken) return;
    for (const end of pieceEnds(text, this.kept.length)) {
      const steps = settledSteps(text.slice(this.kept.length, end), this.midLine);
      if (steps === null) continue;
      const plain = steps.replace(/\s+/g, " ");
      this.keptPlain = this.keptPlain === "" ? plain.trimStart() : this.keptPlain + plain.replace(/^ /, "");
      this.kept = text.slice(0, end);
      this.midLine = !this.kept.endsWith("\n");
      break;
    }
    if (this.spoken) return;
    const keptPlain = this.keptPlain.trimEnd();
    if (keptPlain.length > SPOKEN_LIMIT) this.spoken = [spokenPart(keptPlain, false), spokenPart(keptPlain, true)];
  }

  private plain(text: string, done: boolean): string {
    const rest = collapse(restSteps(text.slice(this.kept.length), this.midLine, done));
    return rest === "" ? this.keptPlain.trimEnd() : this.keptPlain + rest;
  }
}

export interface SpeechSink {
  push(text: string): void;
  end(): void;
}

// Feeds a growing reply to a speaker stream. What was pushed once is never pushed again, even when the
// reply's earlier text changes.
export class StreamFeeder {
  queued = 0;
  ended = false;

  private readonly reader = new ReplyReader();

  constructor(readonly sink: SpeechSink) {}

  update(text: string, done: boolean): string {
    const s = this.reader.speakable(text, done);
    if (s.length > this.queued) {
      this.sink.push(s.slice(this.queued));
      this.queued = s.length;
    }
    if (done && !this.ended) {
      this.ended = true;
      this.sink.end();
    }
    return s;
  }

  close(): void {
    if (this.ended) return;
    this.ended = true;
    this.sink.end();
  }
}
