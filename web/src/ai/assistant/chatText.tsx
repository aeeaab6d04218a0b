// Wemi's answers as they read in the chat: a small Markdown subset (paragraphs, bullet and numbered
// lists, bold, code, links into the program) with numbered markers where the answer cites a source.
// Everything is built as React elements; no answer text is ever parsed as HTML.
import { memo, useCallback, useLayoutEffect, useMemo, useRef, type MouseEvent, type ReactNode } from "react";
import { routes } from "../../frame";
import type { Citation } from "../turn";
import { checkAppLink } from "./links";

// Answers to a question asked by pointing carry lines for the pointer; the point feature lends the
// chat its reader for them, and until it does the text shows as it came.
let pointReader: ((raw: string) => string) | null = null;

export function installPointReplyText(read: (raw: string) => string): () => void {
  pointReader = read;
  return () => {
    if (pointReader === read) pointReader = null;
  };
}

export const pointReplyText = (raw: string) => (pointReader ? pointReader(raw) : raw);

export interface SourceMark {
  at: number;
  n: number;
  label: string;
}

export interface SourceEntry {
  n: number;
  title: string;
  where: string;
  quote: string;
  href: string | null;
}

// Private-use characters around a marker's number, which no answer text carries.
const OPEN = "\uE000";
const CLOSE = "\uE001";

// Puts each mark's number into the text, right after the word before it.
export function insertMarks(text: string, marks: readonly SourceMark[]): string {
  const placed = marks.map((m) => {
    let at = Math.max(0, Math.min(text.length, Math.floor(m.at)));
    while (at > 0 && /\s/.test(text[at - 1]!)) at--;
    return { at, n: m.n };
  });
  placed.sort((a, b) => b.at - a.at || b.n - a.n);
  let out = text;
  for (const m of placed) out = out.slice(0, m.at) + OPEN + m.n + CLOSE + out.slice(m.at);
  return out;
}

const escaped = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

// Where a source is from: its unit and week, and its page, each left out when the title says it.
function sourceWhere(c: Pick<Citation, "title" | "unit" | "week" | "page">): string {
  const title = c.title;
  const code = c.unit ? c.unit.toUpperCase() : null;
  const head = [
    code && !title.toUpperCase().includes(code) ? code : null,
    c.week != null && !new RegExp(`\\bweek\\s*0*${c.week}\\b`, "i").test(title) ? `Week ${c.week}` : null,
  ]
    .filter((p) => p !== null)
    .join(" ");
  const page = c.page != null && !/\b(?:page|slide)\s*\d+|\bp\.\s*\d+/i.test(title) ? `page ${c.page}` : "";
  return [head, page].filter((p) => p !== "").join(" · ");
}

export function sourceLabel(c: Pick<Citation, "title" | "unit" | "week" | "page">): string {
  const where = sourceWhere(c);
  return where === "" ? c.title : `${c.title}, ${where}`;
}

export function sourceMarks(citations: readonly Citation[]): SourceMark[] {
  return citations.map((c) => ({ at: c.at, n: c.n, label: sourceLabel(c) }));
}

// One entry per source number, in number order, linked to the unit's week or the unit.
export function sourceList(citations: readonly Citation[]): SourceEntry[] {
  const byNumber = new Map<number, Citation>();
  for (const c of citations) if (!byNumber.has(c.n)) byNumber.set(c.n, c);
  return [...byNumber.values()]
    .sort((a, b) => a.n - b.n)
    .map((c) => ({
      n: c.n,
      title: c.title,
      where: sourceWhere(c),
      quote: c.quote,
      href: c.unit ? (c.week != null ? routes.unitWeeks(c.unit, c.week) : routes.unit(c.unit)) : null,
    }));
}

type Block = { kind: "p"; lines: string[] } | { kind: "ul" | "ol"; items: string[]; start: number };

const BULLET = /^\s*[-*•] (.*)$/;
const NUMBERED = /^\s*(\d+)[.)] (.*)$/;

function blocks(text: string): Block[] {
  const out: Block[] = [];
  // Whether the last block takes the next line: a blank line ends it.
  let open = false;
  for (const line of text.split(/\r\n|\r|\n/)) {
    if (line.trim() === "") {
      open = false;
      continue;
    }
    const last = open ? out[out.length - 1] : undefined;
    open = true;
    const bullet = BULLET.exec(line);
    const numbered = bullet ? null : NUMBERED.exec(line);
    if (bullet || numbered) {
      const kind = bullet ? "ul" : "ol";
      const item = bullet ? bullet[1]! : numbered![2]!;
      if (last && last.kind === kind) last.items.push(item);
      else out.push({ kind, items: [item], start: numbered ? Number(numbered[1]) : 1 });
      continue;
    }
    const joined = line.replace(/^\s*#+\s*/, "");
    if (last?.kind === "p") last.lines.push(joined);
    else out.push({ kind: "p", lines: [joined] });
  }
  return out;
}

// A link's target may hold one level of parentheses.
const LINK = /^(!?)\[([^\]\n]*)\]\(((?:[^()\s]|\([^()\s]*\))*)\)/;
const MARK = new RegExp(`^${escaped(OPEN)}(\\d+)${escaped(CLOSE)}`);

export interface InlineOptions {
  labels: ReadonlyMap<number, string>;
  onLink?: ((path: string) => void) | undefined;
}

function inline(text: string, o: InlineOptions, key = "i"): ReactNode[] {
  const out: ReactNode[] = [];
  let plain = "";
  const flush = () => {
    if (plain !== "") out.push(plain);
    plain = "";
  };
  let i = 0;
  while (i < text.length) {
    const rest = text.slice(i);
    const ch = text[i]!;
    if (ch === OPEN) {
      const m = MARK.exec(rest);
      if (m) {
        flush();
        const n = Number(m[1]);
        const label = o.labels.get(n);
        out.push(
          <span key={`${key}-${i}`} className="wemi-mark" role="img" aria-label={label ? `Source ${n}: ${label}` : `Source ${n}`} title={label}>
            {n}
          </span>,
        );
        i += m[0].length;
        continue;
      }
    }
    if (rest.startsWith("**")) {
      const end = text.indexOf("**", i + 2);
      if (end > i + 2) {
        flush();
        out.push(
          <strong key={`${key}-${i}`} className="wemi-strong">
            {inline(text.slice(i + 2, end), o, `${key}-${i}`)}
          </strong>,
        );
        i = end + 2;
        continue;
      }
    }
    if (ch === "`") {
      const end = text.indexOf("`", i + 1);
      if (end > i + 1) {
        flush();
        out.push(<code key={`${key}-${i}`}>{text.slice(i + 1, end)}</code>);
        i = end + 1;
        continue;
      }
    }
    if (o.onLink && (ch === "[" || (ch === "!" && text[i + 1] === "["))) {
      const m = LINK.exec(rest);
      if (m) {
        flush();
        const [, bang, label, target] = m;
        const path = bang ? null : checkAppLink(target);
        const onLink = o.onLink;
        if (path)
          out.push(
            <a
              key={`${key}-${i}`}
              href={`#${path}`}
              className="wemi-link"
              onClick={(e: MouseEvent) => {
                e.preventDefault();
                onLink(path);
              }}
            >
              {label}
            </a>,
          );
        else plain += label;
        i += m[0].length;
        continue;
      }
    }
    plain += ch;
    i++;
  }
  flush();
  return out;
}

// The blocks of a text read in one go.
export function answerBlocks(text: string, o: InlineOptions): ReactNode[] {
  return blocks(text).map((b, k) => {
    if (b.kind === "p")
      return (
        <p key={k}>
          {b.lines.flatMap((line, j) => (j === 0 ? inline(line, o, `${k}-${j}`) : [<br key={`${k}-${j}-br`} />, ...inline(line, o, `${k}-${j}`)]))}
        </p>
      );
    const items = b.items.map((item, j) => <li key={j}>{inline(item, o, `${k}-${j}`)}</li>);
    return b.kind === "ul" ? (
      <ul key={k}>{items}</ul>
    ) : (
      <ol key={k} start={b.start === 1 ? undefined : b.start}>
        {items}
      </ol>
    );
  });
}

// A blank line ends whatever block is open, and the line after it starts afresh, so the runs of
// lines between blank lines ("pieces") read alone exactly as they read inside the whole text. A
// piece followed by a whole blank line (one with its line end) is finished: no later text changes
// it. `piecesFrom` reads from `from`, which must be the start of a line outside any piece, and
// returns the finished pieces and where the finished part ends; what follows is the open piece.
const LINE_END = /\r\n|\r|\n/g;

function piecesFrom(text: string, from = 0): { done: string[]; end: number } {
  const done: string[] = [];
  let end = from;
  let start = -1;
  let last = -1;
  LINE_END.lastIndex = from;
  let at = from;
  for (let m = LINE_END.exec(text); m; m = LINE_END.exec(text)) {
    const lineEnd = m.index;
    if (text.slice(at, lineEnd).trim() === "") {
      if (start >= 0) done.push(text.slice(start, last));
      start = -1;
      end = lineEnd + m[0].length;
    } else {
      if (start < 0) start = at;
      last = lineEnd;
    }
    at = lineEnd + m[0].length;
  }
  return { done, end };
}

interface PieceProps {
  text: string;
  labels: ReadonlyMap<number, string>;
  onLink: ((path: string) => void) | undefined;
}

// A piece draws again only when its own text changes, or the source labels when it holds a marker.
const Piece = memo(
  function Piece({ text, labels, onLink }: PieceProps) {
    return <>{answerBlocks(text, { labels, onLink })}</>;
  },
  (a, b) => a.text === b.text && a.onLink === b.onLink && (a.labels === b.labels || !b.text.includes(OPEN)),
);

// Finished pieces go in groups of this many, so a long answer's draw passes over a few groups, not
// over every piece; only the group holding the open piece is gone through.
const GROUP = 32;

interface GroupProps {
  pieces: readonly string[];
  open: string;
  labels: ReadonlyMap<number, string>;
  onLink: ((path: string) => void) | undefined;
}

const marked = (g: GroupProps) => g.open.includes(OPEN) || g.pieces.some((p) => p.includes(OPEN));

const Group = memo(
  function Group({ pieces, open, labels, onLink }: GroupProps) {
    return (
      <>
        {pieces.map((text, i) => (
          <Piece key={i} text={text} labels={labels} onLink={onLink} />
        ))}
        {open !== "" && <Piece key={pieces.length} text={open} labels={labels} onLink={onLink} />}
      </>
    );
  },
  (a, b) => a.pieces === b.pieces && a.open === b.open && a.onLink === b.onLink && (a.labels === b.labels || !marked(b)),
);

interface Split {
  // The text read so far, up to the end of its finished part.
  prefix: string;
  // Its finished pieces in groups; every group but the last is full and never changes.
  groups: readonly (readonly string[])[];
}

function addPieces(groups: readonly (readonly string[])[], pieces: readonly string[]): readonly (readonly string[])[] {
  if (pieces.length === 0) return groups;
  const out = [...groups];
  let last = out.length > 0 && out[out.length - 1]!.length < GROUP ? [...out.pop()!] : [];
  for (const piece of pieces) {
    if (last.length === GROUP) {
      out.push(last);
      last = [];
    }
    last.push(piece);
  }
  out.push(last);
  return out;
}

export function ChatText({ text, marks = [], onLink, className }: { text: string; marks?: readonly SourceMark[]; onLink?: (path: string) => void; className?: string }) {
  const body = marks.length > 0 ? insertMarks(text, marks) : text;
  // While an answer streams in, its text only grows: the pieces already finished are kept with the
  // text they were read from, and only the rest is read again. Any other change reads it anew.
  const kept = useRef<Split>({ prefix: "", groups: [] });
  let split = kept.current;
  if (!body.startsWith(split.prefix)) split = { prefix: "", groups: [] };
  const more = piecesFrom(body, split.prefix.length);
  if (more.end > split.prefix.length) split = { prefix: body.slice(0, more.end), groups: addPieces(split.groups, more.done) };
  kept.current = split;
  const open = body.slice(split.prefix.length);
  // The open piece goes at the end of the last group, or starts one when that is full.
  const groups = open !== "" && (split.groups.length === 0 || split.groups[split.groups.length - 1]!.length === GROUP) ? [...split.groups, []] : split.groups;

  // The marks come new with every draw; the labels stay the same map while they read the same.
  const labelKey = marks.map((m) => `${m.n}\u0000${m.label}`).join("\u0001");
  const labels = useMemo(() => new Map(marks.map((m) => [m.n, m.label])), [labelKey]);
  // The view hands a new link handler with every draw; the pieces keep one that calls the newest.
  const latest = useRef(onLink);
  useLayoutEffect(() => {
    latest.current = onLink;
  });
  const follow = useCallback((path: string) => latest.current?.(path), []);
  const link = onLink ? follow : undefined;
  return (
    <div className={className ? `wemi-text ${className}` : "wemi-text"}>
      {groups.map((pieces, i) => (
        <Group key={i} pieces={pieces} open={i === groups.length - 1 ? open : ""} labels={labels} onLink={link} />
      ))}
    </div>
  );
}
