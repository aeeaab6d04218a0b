// Memory notes: what a conversation settled and left open, distilled by sentence rules without any
// AI call, one note per conversation in the Memory folder; and each project's short memory file.
import { fs } from "../../shell";
import { MEMORY_DIR, WEMI_DIR, deleteNote, joinPath, saveNote } from "../../notes";
import { autoTitle, chatUnits, collapse, cutText, datedId, frontMatterOf, slugOf, stripMarkdown, type ChatTurn } from "./format";
import { ChatStoreError, refuseWhileIncognito, storeRoot } from "./incognito";
import { confineFolder, readOwnFile, writeOwnFile } from "./ownFiles";

export interface MemoryNote {
  id: string;
  path: string;
  topic: string;
  units: string[];
  conversationId: string | null;
  turns: number;
  established: string[];
  openThreads: string[];
  created: string;
  updated: string;
}

export type MemoryDraft = Omit<MemoryNote, "path" | "created" | "updated">;

export const POINT_CHARS = 220;
export const MAX_POINTS = 7;
export const MAX_THREADS = 3;
export const PROJECT_POINTS = 24;
export const NOTHING_TO_REMEMBER = "There is nothing in that message to remember";
export const NOTHING_TO_DISTIL = "There is nothing to distil yet";

const NOTHING_SETTLED = "Nothing was settled in this conversation.";
const NOTHING_YET = "Nothing yet.";

const STOP = new Set(["the", "a", "an", "and", "or", "of", "to", "in", "is", "are", "was", "were", "for", "on", "at", "it", "that", "this", "with", "you", "your", "be", "as", "by", "from"]);

function words(text: string): Set<string> {
  return new Set((text.toLowerCase().match(/[a-z0-9]+/g) ?? []).filter((w) => w.length > 2 && !STOP.has(w)));
}

export function overlap(a: string, b: string): number {
  const x = words(a);
  const y = words(b);
  if (x.size === 0 || y.size === 0) return 0;
  let shared = 0;
  for (const w of x) if (y.has(w)) shared++;
  return shared / Math.min(x.size, y.size);
}

// Appends a point unless the list is full, it is empty, or it says what a kept point says.
export function addPoint(list: string[], text: string, limit: number): boolean {
  if (list.length >= limit) return false;
  const point = cutText(text, POINT_CHARS);
  if (point === "" || list.some((p) => overlap(p, point) >= 0.7)) return false;
  list.push(point);
  return true;
}

export function sentences(text: string): string[] {
  const plain = collapse(stripMarkdown(String(text ?? "").replace(/```[\s\S]*?```/g, " ")));
  const out: string[] = [];
  let start = 0;
  for (let i = 0; i < plain.length; i++) {
    const c = plain[i];
    if (c !== "." && c !== "!" && c !== "?") continue;
    if (c === "." && /\d/.test(plain[i - 1] ?? "") && /\d/.test(plain[i + 1] ?? "")) continue;
    if (i + 1 === plain.length || /\s/.test(plain[i + 1])) {
      out.push(plain.slice(start, i + 1).trim());
      start = i + 1;
    }
  }
  out.push(plain.slice(start).trim());
  return out.filter((s) => s !== "");
}

const anyOf = (list: readonly string[]) => list.map((w) => w.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")).join("|");

const FILLER = new RegExp(
  `^(?:${anyOf([
    "sure", "ok", "okay", "right", "got it", "of course", "happy to", "no worries", "great question", "good question", "thanks",
    "you're welcome", "here's", "heres", "here are", "let me", "i'll", "ill", "i'm going to", "im going to", "i can", "i cannot",
    "i can't", "i cant", "i don't", "i dont", "i'd", "id", "i would", "i've", "ive", "as an ai", "based on the above",
    "based on the following", "based on your above", "based on your following", "in short", "in summary", "to summarise",
    "to summarize", "in conclusion", "that said", "hope this helps", "hope that helps", "shall i", "would you like", "do you want",
    "want me to", "anything else", "let me know", "tell me",
  ])})(?![a-z0-9'])`,
  "i",
);

const CLAIM_WORDS = new RegExp(
  `(?<![a-z0-9])(?:${anyOf([
    "is", "are", "was", "were", "has", "have", "had", "does", "do", "did", "will", "must", "need", "needs", "require", "requires",
    "mean", "means", "show", "shows", "sit", "sits", "count", "counts", "carries", "cost", "costs", "due", "worth", "weigh", "weighs",
    "total", "totals", "equal", "equals", "cover", "covers", "use", "uses", "include", "includes", "exclude", "excludes", "allow",
    "allows", "ban", "bans", "open", "opens", "close", "closes", "start", "starts", "end", "ends", "mark", "marks", "score", "scored",
    "size", "sized", "pinned", "set at", "capped at", "based on",
  ])})(?![a-z0-9])`,
  "i",
);

const CLAIM_MARKS =
  /\d|(?<![a-z0-9])[a-z]{4}\d{4}(?![a-z0-9])|%|\$|weeks?(?![a-z0-9])|semester|monday|tuesday|wednesday|thursday|friday|saturday|sunday|jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec/i;

const THREAD = new RegExp(
  `(?<![a-z0-9])(?:${anyOf([
    "still need", "still needs", "still unknown", "still open", "still missing", "still unconfirmed", "still unclear", "still unresolved",
    "still undecided", "still outstanding", "still tbc", "not yet", "not confirmed", "not decided", "not known", "unconfirmed",
    "unresolved", "undecided", "to be confirmed", "tbc", "to confirm", "to check", "waiting on", "unclear", "once you", "next step",
    "outstanding", "missing", "assume", "assumption", "placeholder",
  ])})(?![a-z0-9])`,
  "i",
);

export const isFiller = (s: string) => FILLER.test(s);
export const isClaim = (s: string) => s.length >= 25 && s.length <= 400 && !s.endsWith("?") && !isFiller(s) && (CLAIM_WORDS.test(s) || CLAIM_MARKS.test(s));
export const isOpenThread = (s: string) => !s.endsWith("?") && THREAD.test(s);

export function distilChat(input: { turns: readonly ChatTurn[]; unitCodes: readonly string[]; conversationId: string | null; now: Date; zone: string }): MemoryDraft {
  const turns = input.turns.filter((t) => t.text.trim() !== "");
  const established: string[] = [];
  const openThreads: string[] = [];
  for (let i = turns.length - 1; i >= 0; i--) {
    if (established.length >= MAX_POINTS && openThreads.length >= MAX_THREADS) break;
    if (turns[i].role !== "assistant") continue;
    for (const s of sentences(turns[i].text)) {
      if (isOpenThread(s)) addPoint(openThreads, s, MAX_THREADS);
      else if (isClaim(s)) addPoint(established, s, MAX_POINTS);
    }
  }
  const last = turns[turns.length - 1];
  if (last && last.role === "user") addPoint(openThreads, collapse(stripMarkdown(last.text)), MAX_THREADS);
  const topic = autoTitle(turns);
  return {
    id: datedId(topic, input.now, input.zone),
    topic,
    units: chatUnits([{ role: "user", text: turns.map((t) => t.text).join("\n") }], input.unitCodes),
    conversationId: input.conversationId,
    turns: turns.length,
    established,
    openThreads,
  };
}

export function distilMessage(input: { text: string; question?: string | null; unitCodes: readonly string[]; conversationId: string | null; now: Date; zone: string }): MemoryDraft {
  const text = stripMemoryTags(input.text).text;
  const established: string[] = [];
  for (const s of sentences(text)) if (s.length >= 12 && s.length <= 400 && !s.endsWith("?") && !isFiller(s)) addPoint(established, s, MAX_POINTS);
  if (established.length === 0) addPoint(established, collapse(stripMarkdown(text)), MAX_POINTS);
  const question = input.question && input.question.trim() !== "" ? input.question : null;
  const topic = autoTitle([{ role: "user", text: question ?? text }]);
  return {
    id: datedId(topic, input.now, input.zone),
    topic,
    units: chatUnits([{ role: "user", text: `${question ?? ""}\n${text}` }], input.unitCodes),
    conversationId: input.conversationId,
    turns: 1,
    established,
    openThreads: [],
  };
}

export const memoryPath = (id: string) => `${MEMORY_DIR}/${slugOf(id, 96)}.md`;

export function writeMemoryFile(note: MemoryNote): string {
  const lines = [
    "---",
    `tags: [memory, vrelmast${note.units.map((u) => `, ${u.toLowerCase()}`).join("")}]`,
    `topic: ${JSON.stringify(note.topic)}`,
    `units: [${note.units.join(", ")}]`,
    `conversation: ${note.conversationId ?? ""}`,
    `turns: ${note.turns}`,
    `created: ${note.created}`,
    `updated: ${note.updated}`,
    "generated_by: tuvora-ai",
    "---",
    "",
    `# ${note.topic}`,
    "",
    "## What was established",
    "",
    ...(note.established.length > 0 ? note.established.map((p) => `- ${p}`) : [`- ${NOTHING_SETTLED}`]),
  ];
  if (note.openThreads.length > 0) lines.push("", "## Open threads", "", ...note.openThreads.map((t) => `- ${t}`));
  return lines.join("\n") + "\n";
}

function section(body: string, title: string): string[] {
  const out: string[] = [];
  let inside = false;
  for (const line of body.split("\n")) {
    if (line.startsWith("## ")) {
      inside = line.slice(3).trim().toLowerCase() === title.toLowerCase();
      continue;
    }
    const t = line.trim();
    if (inside && t.startsWith("- ")) out.push(collapse(t.slice(2)));
  }
  return out;
}

const unquoted = (v: string | undefined) => (v ?? "").trim().replace(/^(["'])(.*)\1$/, "$2");

export function parseMemoryFile(id: string, text: string): MemoryNote {
  const { fields, body } = frontMatterOf(String(text ?? "").replace(/\r\n?/g, "\n"));
  let topic = "";
  const raw = fields.get("topic");
  if (raw !== undefined) {
    try {
      const parsed: unknown = JSON.parse(raw);
      topic = typeof parsed === "string" ? parsed : unquoted(raw);
    } catch {
      topic = unquoted(raw);
    }
  }
  const heading = /^# (.+)$/m.exec(body)?.[1]?.trim();
  const unitsRaw = (fields.get("units") ?? "").trim();
  const units = (unitsRaw.startsWith("[") && unitsRaw.endsWith("]") ? unitsRaw.slice(1, -1).split(",") : [unitsRaw])
    .map((u) => unquoted(u).toUpperCase())
    .filter((u) => u !== "");
  const turns = Number.parseInt(unquoted(fields.get("turns")), 10);
  const conversation = unquoted(fields.get("conversation"));
  return {
    id,
    path: memoryPath(id),
    topic: topic || heading || id,
    units,
    conversationId: conversation === "" ? null : conversation,
    turns: Number.isFinite(turns) ? turns : 0,
    established: section(body, "What was established"),
    openThreads: section(body, "Open threads"),
    created: unquoted(fields.get("created")),
    updated: unquoted(fields.get("updated")),
  };
}

export async function listMemories(): Promise<MemoryNote[]> {
  const root = await storeRoot();
  let names: string[] = [];
  try {
    names = (await fs.readDir(joinPath(root, MEMORY_DIR))).filter((e) => e.isFile && !e.name.startsWith(".") && e.name.toLowerCase().endsWith(".md")).map((e) => e.name);
  } catch {
    return [];
  }
  const notes = await Promise.all(
    names.map(async (name) => {
      try {
        const note = parseMemoryFile(name.replace(/\.md$/i, ""), await fs.readTextFile(joinPath(root, `${MEMORY_DIR}/${name}`)));
        return { ...note, path: `${MEMORY_DIR}/${name}` };
      } catch {
        return null;
      }
    }),
  );
  return notes.filter((n): n is MemoryNote => n !== null).sort((a, b) => (a.updated < b.updated ? 1 : a.updated > b.updated ? -1 : 0));
}

async function writeMemory(note: MemoryNote): Promise<MemoryNote> {
  await storeRoot();
  await saveNote(note.path, writeMemoryFile(note));
  return note;
}

// Saves a distilled note, merged into an earlier note of the same conversation or topic.
export async function saveMemory(draft: MemoryDraft, now: Date): Promise<MemoryNote> {
  refuseWhileIncognito();
  const existing = await listMemories().catch(() => [] as MemoryNote[]);
  const old = existing.find((n) => n.id === draft.id || overlap(n.topic, draft.topic) >= 0.85);
  const at = now.toISOString();
  if (!old) return writeMemory({ ...draft, path: memoryPath(draft.id), created: at, updated: at });
  const established: string[] = [];
  for (const p of [...draft.established, ...old.established]) addPoint(established, p, MAX_POINTS);
  const openThreads: string[] = [];
  for (const t of [...draft.openThreads, ...old.openThreads]) addPoint(openThreads, t, MAX_THREADS);
  return writeMemory({
    ...old,
    established,
    openThreads,
    units: [...old.units, ...draft.units.filter((u) => !old.units.includes(u))],
    conversationId: draft.conversationId ?? old.conversationId,
    turns: old.turns + draft.turns,
    updated: at,
  });
}

export async function editMemory(note: MemoryNote, now: Date): Promise<MemoryNote> {
  refuseWhileIncognito();
  const points = (list: readonly string[], limit: number) =>
    list
      .map((p) => cutText(p, POINT_CHARS))
      .filter((p) => p !== "")
      .slice(0, limit);
  return writeMemory({
    ...note,
    topic: cutText(note.topic, 70) || note.id,
    established: points(note.established, MAX_POINTS),
    openThreads: points(note.openThreads, MAX_THREADS),
    path: memoryPath(note.id),
    updated: now.toISOString(),
  });
}

export async function removeMemory(id: string): Promise<void> {
  refuseWhileIncognito();
  await storeRoot();
  await deleteNote(memoryPath(id));
}

// Project memory.
export interface ProjectRef {
  name: string;
  folder: string;
}

const projectMemoryPath = (project: ProjectRef) => `${confineFolder(project.folder)}/${WEMI_DIR}/memory.md`;

export function writeProjectMemory(name: string, points: readonly string[], now: Date): string {
  return [
    "---",
    "tags: [memory, wemi, project]",
    `project: ${JSON.stringify(name)}`,
    `updated: ${now.toISOString()}`,
    "generated_by: tuvora-ai",
    "---",
    "",
    `# ${name}`,
    "",
    "## What Wemi remembers",
    "",
    ...(points.length > 0 ? points.map((p) => `- ${p}`) : [`- ${NOTHING_YET}`]),
    "",
  ].join("\n");
}

export function parseProjectMemory(text: string): string[] {
  const at = text.indexOf("## What Wemi remembers");
  const part = at < 0 ? text : text.slice(at);
  return part
    .split("\n")
    .map((l) => l.trim())
    .filter((l) => l.startsWith("- "))
    .map((l) => cutText(l.slice(2), POINT_CHARS))
    .filter((p) => p !== "")
    .slice(0, PROJECT_POINTS);
}

export async function projectPoints(project: ProjectRef): Promise<string[]> {
  try {
    const text = await readOwnFile(projectMemoryPath(project));
    return text === null ? [] : parseProjectMemory(text);
  } catch {
    return [];
  }
}

// New points first, then the kept ones, without repeats, at most 24.
export function mergeProjectPoints(fresh: readonly string[], current: readonly string[]): string[] {
  const kept: string[] = [];
  for (const raw of [...fresh, ...current]) {
    if (kept.length >= PROJECT_POINTS) break;
    const p = cutText(raw, POINT_CHARS);
    if (p === "" || p === NOTHING_YET || kept.some((k) => overlap(k, p) >= 0.7)) continue;
    kept.push(p);
  }
  return kept;
}

export async function addProjectPoints(project: ProjectRef, points: readonly string[], now: Date): Promise<string[]> {
  refuseWhileIncognito();
  const current = await projectPoints(project);
  if (points.length === 0) return current;
  const kept = mergeProjectPoints(points, current);
  await writeOwnFile(projectMemoryPath(project), writeProjectMemory(project.name, kept, now));
  return kept;
}

export async function removeProjectPoint(project: ProjectRef, point: string, now: Date): Promise<string[]> {
  refuseWhileIncognito();
  const kept = (await projectPoints(project)).filter((p) => p !== point);
  await writeOwnFile(projectMemoryPath(project), writeProjectMemory(project.name, kept, now));
  return kept;
}

// Memory tags in answers.
const TAG = /\[\[memory:([A-Za-z0-9-]{1,120})\]\]/g;

// The shown text, and for every position of the tagged text its position in the shown text.
export function stripMemoryTags(text: string): { text: string; at: (position: number) => number } {
  type Span = { from: number; to: number; by: string };
  const apply = (input: string, pattern: RegExp, by: (m: RegExpExecArray) => string) => {
    const spans: Span[] = [];
    let out = "";
    let last = 0;
    for (const m of input.matchAll(pattern)) {
      const index = m.index ?? 0;
      out += input.slice(last, index);
      const replacement = by(m as RegExpExecArray);
      spans.push({ from: index, to: index + m[0].length, by: replacement });
      out += replacement;
      last = index + m[0].length;
    }
    out += input.slice(last);
    // Maps a position of `input` to one of `out`.
    const map = (p: number) => {
      let shift = 0;
      for (const s of spans) {
        if (p < s.from) break;
        if (p < s.to) return s.from + shift;
        shift += s.by.length - (s.to - s.from);
      }
      return p + shift;
    };
    return { out, map };
  };
  const a = apply(text, TAG, () => "");
  const b = apply(a.out, /[ \t]{2,}/g, () => " ");
  const c = apply(b.out, /[ \t]+(?=[.,;:!?])/g, () => "");
  return { text: c.out, at: (p: number) => c.map(b.map(a.map(Math.max(0, Math.min(p, text.length))))) };
}

// The distinct memory ids the answers cite, in order, that name a listed note.
export function citedMemoryIds(texts: readonly string[], known: readonly string[]): string[] {
  const out: string[] = [];
  for (const t of texts) for (const m of t.matchAll(TAG)) if (known.includes(m[1]) && !out.includes(m[1])) out.push(m[1]);
  return out;
}

// A saved note in the shape a chat's prompt carries it.
export const memoryForPrompt = (note: MemoryNote) => ({ id: note.id, topic: note.topic, units: note.units, points: note.established });

export function requireDraft<T>(draft: T | null): T {
  if (!draft) throw new ChatStoreError(NOTHING_TO_DISTIL);
  return draft;
}
