import { countWords, splitFrontMatter } from "../notes";

// The draft's words by heading against the outline's targets, and the line diff between a
// snapshot and the draft.

export interface OutlineSection {
  id: string;
  title: string;
  target: number;
}

export interface HeadingWords {
  title: string;
  words: number;
  target: number | null;
  notStarted?: true;
}

const titleKey = (t: string) => t.trim().replace(/[\s:]+$/, "").replace(/\s+/g, " ").toLowerCase();

export function wordsByHeading(draft: string, outline: readonly OutlineSection[]): HeadingWords[] {
  const parts: { title: string; lines: string[] }[] = [{ title: "Opening", lines: [] }];
  // The front matter is not part of the text, so it counts towards no heading.
  for (const line of splitFrontMatter(draft).body.split(/\r?\n/)) {
    const m = /^#{1,6}(?:[ \t]+(.*))?$/.exec(line);
    if (m) parts.push({ title: (m[1] ?? "").replace(/[ \t]+#+[ \t]*$/, "").trim() || "Untitled", lines: [] });
    else parts[parts.length - 1]!.lines.push(line);
  }
  const used = new Set<string>();
  const out: HeadingWords[] = [];
  parts.forEach((p, i) => {
    const words = countWords(p.lines.join("\n"));
    if (i === 0) {
      if (words > 0) out.push({ title: "Opening", words, target: null });
      return;
    }
    const section = outline.find((s) => !used.has(s.id) && titleKey(s.title) === titleKey(p.title));
    if (section) used.add(section.id);
    out.push({ title: p.title, words, target: section ? section.target : null });
  });
  for (const s of outline) if (!used.has(s.id)) out.push({ title: s.title, words: 0, target: s.target, notStarted: true });
  return out;
}

export type DiffLine = { kind: "same" | "added" | "removed"; text: string } | { kind: "gap"; count: number };

export const DIFF_LIMIT = 1200;
const CONTEXT = 2;

// Line by line through the longest common subsequence; past the limit on either side, everything
// reads as removed and added.
export function lineDiff(before: string, after: string): { lines: DiffLine[]; added: number; removed: number } {
  const a = before.split(/\r?\n/);
  const b = after.split(/\r?\n/);
  let raw: { kind: "same" | "added" | "removed"; text: string }[];
  if (a.length > DIFF_LIMIT || b.length > DIFF_LIMIT) {
    raw = [...a.map((text) => ({ kind: "removed" as const, text })), ...b.map((text) => ({ kind: "added" as const, text }))];
  } else {
    const n = a.length;
    const m = b.length;
    const table = Array.from({ length: n + 1 }, () => new Uint16Array(m + 1));
    for (let i = n - 1; i >= 0; i--) for (let j = m - 1; j >= 0; j--) table[i]![j] = a[i] === b[j] ? table[i + 1]![j + 1]! + 1 : Math.max(table[i + 1]![j]!, table[i]![j + 1]!);
    raw = [];
    let i = 0;
    let j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[i] === b[j]) {
        raw.push({ kind: "same", text: a[i]! });
        i++;
        j++;
      } else if (i < n && (j >= m || table[i + 1]![j]! >= table[i]![j + 1]!)) raw.push({ kind: "removed", text: a[i++]! });
      else raw.push({ kind: "added", text: b[j++]! });
    }
  }
  const near = raw.map((_, k) => raw.slice(Math.max(0, k - CONTEXT), k + CONTEXT + 1).some((l) => l.kind !== "same"));
  const lines: DiffLine[] = [];
  raw.forEach((l, k) => {
    if (l.kind !== "same" || near[k]) return void lines.push(l);
    const last = lines[lines.length - 1];
    if (last?.kind === "gap") last.count++;
    else lines.push({ kind: "gap", count: 1 });
  });
  return { lines, added: raw.filter((l) => l.kind === "added").length, removed: raw.filter((l) => l.kind === "removed").length };
}

export const unchangedText = (n: number) => (n === 1 ? "1 unchanged line" : `${n} unchanged lines`);
