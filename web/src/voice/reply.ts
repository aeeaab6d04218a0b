// How much of a reply that is still being written can be spoken already, and the feeder that passes only
// the new part of it to a speaker stream.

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

export function speechText(markdown: string): string {
  return markdown
    .replace(/```[\s\S]*?```/g, " ")
    .replace(/^[ \t]*\|.*\|[ \t]*$/gm, " ")
    .replace(/!\[[^\]]*\]\([^)]*\)/g, " ")
    .replace(/\[\[([^\]|]*)(?:\|([^\]]*))?\]\]/g, (_, target: string, label?: string) => label ?? target)
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/^[ \t]*(?:[-*+•]|\d+[.)])\s+/gm, "")
    .replace(/[*_`#>]/g, "")
    .replace(/\s+/g, " ")
    .trim();
}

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
  const plain = replyText(text, done);
  const long = plain.length > SPOKEN_LIMIT;
  const considered = long ? plain.slice(0, SPOKEN_LIMIT) : plain;
  const cut = !done || long ? considered.slice(0, lastSentenceEnd(considered, done)) : considered;
  return done && long ? `${cut} ${REST_ON_SCREEN}`.trim() : cut.trim();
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

  constructor(readonly sink: SpeechSink) {}

  update(text: string, done: boolean): string {
    const s = speakable(text, done);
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
