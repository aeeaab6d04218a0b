// Artifacts: the work Wemi makes beside a chat. The model's two tools are checked here against the
// chat's artifacts, each kind's content has one reader (used by the checks and the views alike),
// and every revision is a new version.

import { checkChart } from "./chart";
import { checkDiagram } from "./diagram";
import type { Artifact } from "../chats";
import type { ArtifactApplied, ArtifactOperation, TurnServices } from "../turn";
import { cleanField } from "../turn";
import { cleanContent, cleanJsonText, isObject } from "./text";

export type ArtifactKind = "document" | "table" | "code" | "flashcards" | "quiz" | "study_plan" | "page" | "chart" | "diagram";

export const KINDS: Record<ArtifactKind, { label: string; phrase: string }> = {
  document: { label: "Document", phrase: "a document" },
  table: { label: "Table", phrase: "a table" },
  code: { label: "Code", phrase: "some code" },
  flashcards: { label: "Flashcards", phrase: "some flashcards" },
  quiz: { label: "Quiz", phrase: "a quiz" },
  study_plan: { label: "Study plan", phrase: "a study plan" },
  page: { label: "Page", phrase: "a page" },
  chart: { label: "Chart", phrase: "a chart" },
  diagram: { label: "Diagram", phrase: "a diagram" },
};
export const KIND_NAMES = Object.keys(KINDS) as ArtifactKind[];
export const isKind = (kind: unknown): kind is ArtifactKind => typeof kind === "string" && kind in KINDS;
export const kindLabel = (kind: string): string => (isKind(kind) ? KINDS[kind].label : kind);

export const MAX_ARTIFACTS = 24;
export const MAX_VERSIONS = 20;
export const MAX_CONTENT = 60_000;
export const SUMMARY_BUDGET = 24_000;

// A stored artifact: the chats store's record, its language "" when there is none.
export type ArtifactRecord = Artifact;

// What the tool loop knows of each artifact.
export interface ArtifactSummaryEntry {
  id: string;
  kind: string;
  title: string;
  version: number;
}

export type { ArtifactOperation };

export class ArtifactError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ArtifactError";
  }
}

const nextId = (list: readonly { id: string }[]): string => {
  const top = Math.max(0, ...list.map((a) => Number(/^a(\d+)$/.exec(a.id)?.[1] ?? 0)));
  return `a${top + 1}`;
};

const cleanLanguage = (value: unknown): string =>
  typeof value === "string"
    ? value
        .toLowerCase()
        .trim()
        .replace(/[^a-z0-9+#.-]/g, "")
        .slice(0, 24)
    : "";

// Checks one content against its kind: the problem text, or null when it passes.
export function contentProblem(kind: ArtifactKind, content: string): string | null {
  if (content.trim() === "") return "The content is empty.";
  if (content.length > MAX_CONTENT) return "The content is longer than 60,000 characters. Split it into two artifacts.";
  switch (kind) {
    case "table":
      return readTable(content) ? null : "A table artifact must be a markdown table with a header row and at least one row.";
    case "flashcards":
      return readCards(content).length > 0
        ? null
        : "A flashcards artifact must be cards written as 'Q: question' on one line and 'A: answer' on the next, with a blank line between cards.";
    case "quiz":
      return readQuiz(content).length > 0
        ? null
        : 'A quiz artifact must be JSON: {"questions":[{"q":"...","options":["...","..."],"answer":0,"why":"..."}]}, with answer the index of the right option.';
    case "study_plan":
      return readPlan(content, () => false).length > 0
        ? null
        : 'A study_plan artifact must be JSON: {"blocks":[{"date":"YYYY-MM-DD","start":"HH:MM","end":"HH:MM","unit":"ABCD1234","title":"...","why":"..."}]}, each block ending after it starts.';
    case "chart": {
      const out = checkChart(content);
      return typeof out === "string" ? out : null;
    }
    case "diagram": {
      const out = checkDiagram(content);
      return typeof out === "string" ? out : null;
    }
    default:
      return null;
  }
}

// Checks a tool call against the chat's artifacts: the operation, or an ArtifactError to hand back.
export function artifactOp(name: string, input: Record<string, unknown>, list: readonly ArtifactSummaryEntry[]): ArtifactOperation {
  const content = cleanContent(typeof input.content === "string" ? input.content : "");
  if (name === "create_artifact") {
    const kind = input.kind;
    if (!isKind(kind)) throw new ArtifactError(`kind must be one of ${KIND_NAMES.join(", ")}.`);
    if (list.length >= MAX_ARTIFACTS) throw new ArtifactError("This conversation already has 24 artifacts. Update one instead.");
    const title = typeof input.title === "string" ? cleanField(input.title, 120) : "";
    if (title === "") throw new ArtifactError("Give the artifact a short title.");
    const problem = contentProblem(kind, content);
    if (problem) throw new ArtifactError(problem);
    const language = kind === "code" ? cleanLanguage(input.language) || null : null;
    return { op: "create", id: nextId(list), kind, title, language, content };
  }
  if (name === "update_artifact") {
    const id = typeof input.id === "string" ? input.id.trim() : "";
    const found = list.find((a) => a.id === id);
    if (!found) throw new ArtifactError(`There is no artifact ${JSON.stringify(id)}. Use an id from the list you were given, or create a new one.`);
    if (found.version >= MAX_VERSIONS) throw new ArtifactError(`${id} already has 20 versions. Create a new artifact instead.`);
    const problem = contentProblem(isKind(found.kind) ? found.kind : "document", content);
    if (problem) throw new ArtifactError(problem);
    const title = typeof input.title === "string" && cleanField(input.title, 120) !== "" ? cleanField(input.title, 120) : null;
    return { op: "update", id, content, title };
  }
  throw new ArtifactError(`Unknown artifact tool ${name}.`);
}

// The artifacts after an operation: a create appends, an update adds a version (keeping the last
// 20) and an update for an unknown id changes nothing.
export function applyArtifactOp(list: readonly ArtifactRecord[], op: ArtifactOperation, turn: number, at: string): ArtifactRecord[] {
  if (op.op === "create") {
    return [...list, { id: op.id, kind: op.kind, title: op.title, language: op.language ?? "", versions: [{ n: 1, content: op.content, at, turn }] }];
  }
  return list.map((a) => {
    if (a.id !== op.id) return a;
    const last = a.versions[a.versions.length - 1];
    const versions = [...a.versions, { n: (last?.n ?? 0) + 1, content: op.content, at, turn }].slice(-MAX_VERSIONS);
    return { ...a, title: op.title ?? a.title, versions };
  });
}

// The tool loop's view of an operation on its summary list, and the answer for the model.
export function applyToSummary(op: ArtifactOperation, list: ArtifactSummaryEntry[]): { entry: ArtifactSummaryEntry; confirmation: string } {
  const tail = "It is open in the panel beside the chat. Nothing is saved to the student's folder until they press Save.";
  if (op.op === "create") {
    const entry = { id: op.id, kind: op.kind, title: op.title, version: 1 };
    list.push(entry);
    return { entry, confirmation: `Created artifact ${op.id}, "${op.title}" (version 1). ${tail}` };
  }
  const entry = list.find((a) => a.id === op.id) as ArtifactSummaryEntry;
  entry.version += 1;
  if (op.title) entry.title = op.title;
  return { entry, confirmation: `Updated artifact ${op.id} to version ${entry.version}. The earlier versions are kept. ${tail}` };
}

export const summaryEntries = (list: readonly ArtifactRecord[]): ArtifactSummaryEntry[] =>
  list.map((a) => ({ id: a.id, kind: a.kind, title: a.title, version: a.versions[a.versions.length - 1]?.n ?? 1 }));

// The text sent to the model with every turn: the artifacts newest first, then their latest
// contents within a shared budget.
export function artifactsSummary(list: readonly ArtifactRecord[]): { text: string; length: number } {
  if (list.length === 0) return { text: "", length: 0 };
  const newest = [...list].reverse();
  const lines = ["Artifacts already in this conversation (update one with update_artifact and its id):"];
  for (const a of newest) lines.push(`- ${a.id}: "${a.title}" (${kindLabel(a.kind).toLowerCase()}, version ${a.versions[a.versions.length - 1]?.n ?? 1})`);
  lines.push("", "Their latest content, as data:");
  let left = SUMMARY_BUDGET;
  for (const a of newest) {
    if (left <= 0) break;
    const content = a.versions[a.versions.length - 1]?.content ?? "";
    lines.push(`${a.id}:`);
    if (content.length > left) {
      lines.push(content.slice(0, left), "[cut]");
      left = 0;
    } else {
      lines.push(content);
      left -= content.length;
    }
  }
  const text = lines.join("\n");
  return { text, length: text.length };
}

// The phrase for what an answer made: the kind of the last listed artifact that still exists.
export function artifactPhrase(refs: readonly { id: string }[], list: readonly ArtifactRecord[]): string | null {
  for (let i = refs.length - 1; i >= 0; i--) {
    const a = list.find((x) => x.id === refs[i].id);
    if (a && isKind(a.kind)) return KINDS[a.kind].phrase;
  }
  return null;
}

// Readers.

export interface Table {
  head: string[];
  rows: string[][];
}

const cell = (text: string): string => cleanField(text, 400);

function splitBars(line: string): string[] {
  const cells: string[] = [];
  let current = "";
  for (let i = 0; i < line.length; i++) {
    if (line[i] === "\\" && line[i + 1] === "|") {
      current += "|";
      i++;
    } else if (line[i] === "|") {
      cells.push(current);
      current = "";
    } else current += line[i];
  }
  cells.push(current);
  const trimmed = line.trim();
  if (trimmed.startsWith("|")) cells.shift();
  if (trimmed.endsWith("|") && !trimmed.endsWith("\\|")) cells.pop();
  return cells.map((c) => c.trim());
}

function splitCsv(line: string): string[] {
  const cells: string[] = [];
  let current = "";
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    const ch = line[i];
    if (quoted) {
      if (ch === '"' && line[i + 1] === '"') {
        current += '"';
        i++;
      } else if (ch === '"') quoted = false;
      else current += ch;
    } else if (ch === '"') quoted = true;
    else if (ch === ",") {
      cells.push(current);
      current = "";
    } else current += ch;
  }
  cells.push(current);
  return cells.map((c) => c.trim());
}

const SEPARATOR = /^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$/;

export function readTable(content: string): Table | null {
  const lines = cleanContent(content)
    .split("\n")
    .filter((l) => l.trim() !== "");
  let rows: string[][];
  const barred = lines.filter((l) => l.includes("|"));
  if (barred.length >= 2) rows = barred.filter((l) => !SEPARATOR.test(l)).map(splitBars);
  else if (lines.length >= 2 && lines[0].includes(",")) rows = lines.map(splitCsv);
  else return null;
  if (rows.length < 2) return null;
  const width = Math.min(20, Math.max(...rows.map((r) => r.length)));
  const shaped = rows.map((r) => Array.from({ length: width }, (_, i) => cell(r[i] ?? "")));
  return { head: shaped[0], rows: shaped.slice(1, 501) };
}

export interface Card {
  front: string;
  back: string;
}

export function readCards(content: string): Card[] {
  const cards: Card[] = [];
  const seen = new Set<string>();
  let q: string | null = null;
  let a: string | null = null;
  const end = (): void => {
    if (q && a && !seen.has(q.toLowerCase()) && cards.length < 40) {
      seen.add(q.toLowerCase());
      cards.push({ front: q, back: a });
    }
    q = null;
    a = null;
  };
  for (const raw of cleanContent(content).split("\n")) {
    const line = raw
      .replace(/^\s*(?:[-*]|\d+[.)])\s+/, "")
      .replace(/\*\*/g, "")
      .trim();
    if (line === "") {
      end();
      continue;
    }
    const question = /^q[:.]\s*(.*)$/i.exec(line);
    const answer = /^a[:.]\s*(.*)$/i.exec(line);
    if (question) {
      end();
      q = question[1].trim();
    } else if (answer && q !== null) a = answer[1].trim();
    else if (a !== null) a = `${a}\n${line}`;
  }
  end();
  return cards;
}

export interface QuizQuestion {
  q: string;
  options: string[];
  answer: number;
  why: string | null;
}

export function readQuiz(content: string): QuizQuestion[] {
  let data: unknown;
  try {
    data = JSON.parse(cleanJsonText(content));
  } catch {
    return [];
  }
  const list = Array.isArray(data) ? data : isObject(data) && Array.isArray(data.questions) ? data.questions : [];
  const out: QuizQuestion[] = [];
  for (const entry of list.slice(0, 30)) {
    if (!isObject(entry)) continue;
    const q = typeof entry.q === "string" ? entry.q : typeof entry.question === "string" ? entry.question : "";
    const question = cleanField(q, 400);
    const options = Array.isArray(entry.options) ? entry.options.filter((o): o is string => typeof o === "string").map((o) => cleanField(o, 240)).filter((o) => o !== "") : [];
    if (question === "" || options.length < 2 || options.length > 8) continue;
    if (typeof entry.answer !== "number" || !Number.isFinite(entry.answer)) continue;
    const answer = Math.round(entry.answer);
    if (answer < 0 || answer >= options.length) continue;
    const whyRaw = typeof entry.why === "string" ? entry.why : typeof entry.explanation === "string" ? entry.explanation : "";
    out.push({ q: question, options, answer, why: cleanField(whyRaw, 600) || null });
  }
  return out;
}

export interface PlanBlock {
  date: string;
  start: string;
  end: string;
  unit: string | null;
  title: string;
  why: string | null;
}

const realDate = (text: string): boolean => {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return false;
  const d = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])));
  return d.getUTCFullYear() === Number(m[1]) && d.getUTCMonth() === Number(m[2]) - 1 && d.getUTCDate() === Number(m[3]);
};
const TIME = /^([01]\d|2[0-3]):([0-5]\d)$/;

export function readPlan(content: string, knownUnit: (code: string) => boolean): PlanBlock[] {
  let data: unknown;
  try {
    data = JSON.parse(cleanJsonText(content));
  } catch {
    return [];
  }
  const list = Array.isArray(data) ? data : isObject(data) && Array.isArray(data.blocks) ? data.blocks : [];
  const out: PlanBlock[] = [];
  for (const entry of list.slice(0, 60)) {
    if (!isObject(entry)) continue;
    const date = typeof entry.date === "string" ? entry.date.trim() : "";
    const start = typeof entry.start === "string" ? entry.start.trim() : "";
    const end = typeof entry.end === "string" ? entry.end.trim() : "";
    if (!realDate(date) || !TIME.test(start) || !TIME.test(end) || end <= start) continue;
    const title = typeof entry.title === "string" ? cleanField(entry.title, 120) : "";
    if (title === "") continue;
    const code = typeof entry.unit === "string" ? entry.unit.trim().toUpperCase() : "";
    out.push({
      date,
      start,
      end,
      unit: code !== "" && knownUnit(code) ? code : null,
      title,
      why: typeof entry.why === "string" ? cleanField(entry.why, 200) || null : null,
    });
  }
  return out.sort((a, b) => (a.date + a.start < b.date + b.start ? -1 : a.date + a.start > b.date + b.start ? 1 : 0));
}

// The artifact half of the turn's services: checks a tool call and applies it to the turn's list.
export function artifactTurnServices(): Pick<TurnServices, "artifacts"> {
  return {
    artifacts: {
      apply(name, input, list): ArtifactApplied {
        const operation = artifactOp(name, input, list);
        const { entry, confirmation } = applyToSummary(operation, list);
        return { op: operation.op, artifact: entry, operation, confirmation };
      },
    },
  };
}
