// Wemi's answers as they read in the chat: a small Markdown subset (paragraphs, bullet and numbered
// lists, bold, code, links into the program) with numbered markers where the answer cites a source.
// Everything is built as React elements; no answer text is ever parsed as HTML.
import type { MouseEvent, ReactNode } from "react";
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

interface InlineOptions {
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

export function ChatText({ text, marks = [], onLink, className }: { text: string; marks?: readonly SourceMark[]; onLink?: (path: string) => void; className?: string }) {
  const labels = new Map(marks.map((m) => [m.n, m.label]));
  const o: InlineOptions = { labels, onLink };
  const body = marks.length > 0 ? insertMarks(text, marks) : text;
  return (
    <div className={className ? `wemi-text ${className}` : "wemi-text"}>
      {blocks(body).map((b, k) => {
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
      })}
    </div>
  );
}
