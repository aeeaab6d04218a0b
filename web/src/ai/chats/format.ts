// The chat file: one Markdown note per conversation in the notes folder's Chats folder, written so
// that the student can read it as a note and Tuvora can read it back as a chat.
import type { AttachmentKind } from "../turn";

export interface AttachmentRef {
  name: string;
  kind: AttachmentKind;
  vaultPath: string | null;
}

export interface ChatTurn {
  role: "user" | "assistant";
  text: string;
  attachments?: AttachmentRef[];
}

export interface ChatRecord {
  id: string;
  title: string;
  units: string[];
  created: string;
  updated: string;
  turns: ChatTurn[];
  project: string | null;
  projectFolder: string | null;
  pinned: boolean;
  named: boolean;
}

export const MAX_TURNS = 200;
export const TURN_CHARS = 8000;
export const MAX_REFS = 20;
const ATTACHMENT_KINDS: readonly string[] = ["pdf", "docx", "pptx", "xlsx", "csv", "text", "image"];
const PROJECT_ID = /^p-[a-z0-9-]{1,80}$/;
const MARKER_START = "<!-- tuvora:attachments ";
const MARKER_END = " -->";

export const collapse = (text: string) => String(text ?? "").replace(/\s+/g, " ").trim();

// White space collapsed and cut to `max` characters, at a word when one ends late enough, with "…".
export function cutText(text: string, max: number): string {
  const line = collapse(text);
  if (line.length <= max) return line;
  let head = line.slice(0, max - 1);
  const space = head.lastIndexOf(" ");
  if (space > max * 0.6) head = head.slice(0, space);
  return head.trimEnd() + "…";
}

export function slugOf(text: string, max = 48): string {
  const slug = collapse(text)
    .toLowerCase()
    .normalize("NFD")
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, max)
    .replace(/-+$/, "");
  return slug === "" ? "untitled" : slug;
}

function zoned(date: Date, zone: string): { day: string; clock: string } {
  const p = Object.fromEntries(
    new Intl.DateTimeFormat("en-GB", {
      timeZone: zone,
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      hour: "2-digit",
      minute: "2-digit",
      second: "2-digit",
      hourCycle: "h23",
    })
      .formatToParts(date)
      .map((x) => [x.type, x.value]),
  );
  return { day: `${p.year}-${p.month}-${p.day}`, clock: `${p.hour}${p.minute}${p.second}` };
}

export const datedId = (text: string, now: Date, zone: string) => `${zoned(now, zone).day}-${slugOf(text)}`;

function randomHex(): string {
  const bytes = new Uint8Array(2);
  crypto.getRandomValues(bytes);
  if (bytes[0] === 0 && bytes[1] === 0) {
    const n = 1 + Math.floor(Math.random() * 0xfffe);
    bytes[0] = n >> 8;
    bytes[1] = n & 0xff;
  }
  return [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
}

export function newChatId(now: Date, zone: string, hex: string = randomHex()): string {
  return datedId(`chat-${zoned(now, zone).clock}-${hex}`, now, zone);
}

export const chatFileName = (id: string) => `${slugOf(id, 96)}.md`;

// A notes-relative project folder, or null when it could lead anywhere else.
export function validFolder(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const folder = value.trim().replace(/\/+$/, "");
  if (folder === "" || folder.length > 600 || folder.startsWith("/") || folder.startsWith("~")) return null;
  if (folder.includes("\\") || /[\u0000-\u001f\u007f]/.test(folder)) return null;
  const ok = folder.split("/").every((s) => s !== "" && s !== "." && s !== ".." && !s.startsWith("."));
  return ok ? folder : null;
}

export const validProject = (value: unknown): string | null => (typeof value === "string" && PROJECT_ID.test(value) ? value : null);

function validVaultPath(value: unknown): string | null {
  if (typeof value !== "string" || value === "" || value.startsWith("/")) return null;
  return value.split("/").includes("..") ? null : value;
}

// The references worth keeping: known kinds and non-blank names, at most 20.
export function cleanRefs(value: unknown): AttachmentRef[] {
  if (!Array.isArray(value)) return [];
  const out: AttachmentRef[] = [];
  for (const item of value) {
    if (out.length >= MAX_REFS) break;
    if (!item || typeof item !== "object") continue;
    const { name, kind, vaultPath } = item as Record<string, unknown>;
    if (typeof name !== "string" || name.trim() === "" || typeof kind !== "string" || !ATTACHMENT_KINDS.includes(kind)) continue;
    out.push({ name: name.slice(0, 200), kind: kind as AttachmentKind, vaultPath: validVaultPath(vaultPath) });
  }
  return out;
}

// Markdown reduced to its words, for titles and previews.
export function stripMarkdown(text: string): string {
  return String(text ?? "")
    .replace(/```[^\n]*\n?([\s\S]*?)```/g, "$1")
    .replace(/`([^`]*)`/g, "$1")
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\[\[([^\]|]*)\|([^\]]*)\]\]/g, "$2")
    .replace(/\[\[([^\]]*)\]\]/g, "$1")
    .replace(/^\s{0,3}#{1,6}\s+/gm, "")
    .replace(/^\s*(?:[-*+]|\d+[.)])\s+/gm, "")
    .replace(/^\s*>\s?/gm, "")
    .replace(/(\*\*|__)(.*?)\1/g, "$2")
    .replace(/(\*|_)(.*?)\1/g, "$2");
}

const LEADING_PHRASES = [
  "can you", "could you", "would you", "please", "pls", "help me", "i need", "i want", "tell me", "explain",
  "what's", "whats", "what is", "what are", "how do i", "how does", "how can i", "why does", "why is",
  "when is", "when does", "where is", "should i", "do i", "does",
];

// The first sentence: ends at ".", "!" or "?" before white space or the end, but not a decimal point.
function firstSentence(text: string): string {
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c !== "." && c !== "!" && c !== "?") continue;
    if (c === "." && /\d/.test(text[i - 1] ?? "") && /\d/.test(text[i + 1] ?? "")) continue;
    if (i + 1 === text.length || /\s/.test(text[i + 1])) return text.slice(0, i + 1);
  }
  return text;
}

// The title a chat gets from its first student words; also the topic of its memory note.
export function autoTitle(turns: readonly ChatTurn[]): string {
  const first = turns.find((t) => t.role === "user" && collapse(t.text) !== "");
  if (!first) return "Untitled chat";
  let text = collapse(stripMarkdown(first.text));
  text = text.replace(/^(?:hey|hi|hello|yo)(?:[\s!,.?;:-]+|$)/i, "");
  const lower = text.toLowerCase();
  const phrase = LEADING_PHRASES.find((p) => lower.startsWith(`${p} `));
  if (phrase) text = text.slice(phrase.length + 1);
  text = text.trim().replace(/[?!.]+$/, "");
  text = cutText(firstSentence(text), 70);
  if (text === "") return "Untitled chat";
  return text[0].toUpperCase() + text.slice(1);
}

// The student's unit codes the chat mentions, in the order of the unit list.
export function chatUnits(turns: readonly ChatTurn[], unitCodes: readonly string[]): string[] {
  const all = turns.map((t) => t.text).join("\n").toUpperCase();
  const out: string[] = [];
  for (const raw of unitCodes) {
    const code = String(raw ?? "").trim().toUpperCase();
    if (code !== "" && all.includes(code) && !out.includes(code)) out.push(code);
  }
  return out;
}

const HEADING = /^##\s+(you|wemi|assistant)\s*$/i;

// Turn text as one line; a line that would read back as a turn heading gets a non-breaking marker so
// that it comes back as text.
function turnBody(text: string): string {
  const line = cutText(text, TURN_CHARS);
  return HEADING.test(line) ? `\\${line}` : line;
}

function escapeMarker(json: string): string {
  return json.replace(/--/g, "\\u002d\\u002d").replace(/>/g, "\\u003e");
}

export function writeChatFile(record: ChatRecord): string {
  const project = validProject(record.project);
  const folder = validFolder(record.projectFolder);
  const lines = [
    "---",
    "tags: [chat, vrelmast]",
    `title: ${JSON.stringify(record.title)}`,
    `units: [${record.units.join(", ")}]`,
    `created: ${record.created}`,
    `updated: ${record.updated}`,
  ];
  const turns = record.turns.slice(-MAX_TURNS);
  lines.push(`turns: ${turns.length}`);
  if (project) lines.push(`project: ${project}`);
  if (folder) lines.push(`project_folder: ${JSON.stringify(folder)}`);
  if (record.pinned) lines.push("pinned: true");
  if (record.named) lines.push("named: true");
  lines.push("generated_by: tuvora-ai", "---", "", `# ${record.title}`, "");
  for (const turn of turns) {
    lines.push(turn.role === "user" ? "## You" : "## Wemi", "");
    const refs = turn.role === "user" ? cleanRefs(turn.attachments) : [];
    if (refs.length > 0) lines.push(MARKER_START + escapeMarker(JSON.stringify(refs)) + MARKER_END, "");
    lines.push(turnBody(turn.text), "");
  }
  return lines.join("\n");
}

function unquote(value: string): string {
  const v = value.trim();
  if (v.length >= 2 && ((v.startsWith('"') && v.endsWith('"')) || (v.startsWith("'") && v.endsWith("'")))) return v.slice(1, -1);
  return v;
}

function jsonOrPlain(value: string): string {
  try {
    const parsed: unknown = JSON.parse(value.trim());
    if (typeof parsed === "string") return parsed;
  } catch {
    // Not a JSON string: read as plain text below.
  }
  return unquote(value);
}

function listOf(value: string | undefined): string[] {
  if (value === undefined) return [];
  const v = value.trim();
  const items = v.startsWith("[") && v.endsWith("]") ? v.slice(1, -1).split(",") : [v];
  return items.map(unquote).filter((s) => s !== "");
}

// The front matter's lines between the opening "---" and the next line starting "---".
export function frontMatterOf(text: string): { fields: Map<string, string>; body: string } {
  const lines = text.split("\n");
  const fields = new Map<string, string>();
  if (lines[0]?.trimEnd() !== "---") return { fields, body: text };
  const end = lines.findIndex((l, i) => i > 0 && l.startsWith("---"));
  if (end < 0) return { fields, body: text };
  for (const line of lines.slice(1, end)) {
    const m = /^([A-Za-z_][\w-]*)\s*:(.*)$/.exec(line);
    if (m && !fields.has(m[1])) fields.set(m[1], m[2].trim());
  }
  return { fields, body: lines.slice(end + 1).join("\n") };
}

function readMarker(text: string): { text: string; refs: AttachmentRef[] } {
  const start = text.indexOf(MARKER_START);
  if (start < 0) return { text, refs: [] };
  const end = text.indexOf(MARKER_END, start + MARKER_START.length);
  if (end < 0) return { text, refs: [] };
  let refs: AttachmentRef[] = [];
  try {
    refs = cleanRefs(JSON.parse(text.slice(start + MARKER_START.length, end)));
  } catch {
    refs = [];
  }
  return { text: (text.slice(0, start) + text.slice(end + MARKER_END.length)).trim(), refs };
}

const unescapeHeading = (text: string) => (/^\\##\s+(you|wemi|assistant)\s*$/i.test(text) ? text.slice(1) : text);

export function parseChatFile(id: string, text: string): ChatRecord {
  const { fields, body } = frontMatterOf(String(text ?? "").replace(/\r\n?/g, "\n"));
  const turns: ChatTurn[] = [];
  let current: { role: ChatTurn["role"]; lines: string[] } | null = null;
  let heading: string | null = null;
  const flush = () => {
    if (!current || turns.length >= MAX_TURNS) return;
    const raw = current.lines.join("\n").trim();
    if (current.role === "user") {
      const { text: rest, refs } = readMarker(raw);
      const t = unescapeHeading(rest);
      if (t !== "" || refs.length > 0) turns.push(refs.length > 0 ? { role: "user", text: t, attachments: refs } : { role: "user", text: t });
    } else if (raw !== "") turns.push({ role: "assistant", text: unescapeHeading(raw) });
  };
  for (const line of body.split("\n")) {
    const m = HEADING.exec(line.trim());
    if (m) {
      flush();
      current = { role: m[1].toLowerCase() === "you" ? "user" : "assistant", lines: [] };
      continue;
    }
    if (current) current.lines.push(line);
    else if (heading === null && line.startsWith("# ")) heading = line.slice(2).trim();
  }
  flush();
  const title = fields.has("title") ? jsonOrPlain(fields.get("title") as string) : "";
  return {
    id,
    title: title || heading || id,
    units: listOf(fields.get("units")).map((u) => u.toUpperCase()),
    created: unquote(fields.get("created") ?? ""),
    updated: unquote(fields.get("updated") ?? ""),
    turns,
    project: validProject(unquote(fields.get("project") ?? "")),
    projectFolder: validFolder(fields.has("project_folder") ? jsonOrPlain(fields.get("project_folder") as string) : null),
    pinned: unquote(fields.get("pinned") ?? "") === "true",
    named: unquote(fields.get("named") ?? "") === "true",
  };
}

export interface ChatSummary {
  id: string;
  path: string;
  title: string;
  units: string[];
  created: string;
  updated: string;
  turns: number;
  preview: string;
  project: string | null;
  projectFolder: string | null;
  pinned: boolean;
  named: boolean;
}

export function summaryOf(record: ChatRecord, path: string): ChatSummary {
  const first = record.turns.find((t) => t.role === "user");
  return {
    id: record.id,
    path,
    title: record.title,
    units: record.units,
    created: record.created,
    updated: record.updated,
    turns: record.turns.length,
    preview: first ? collapse(stripMarkdown(first.text)).slice(0, 140) : "",
    project: record.project,
    projectFolder: record.projectFolder,
    pinned: record.pinned,
    named: record.named,
  };
}

// Quick search over the list: every word in the title, units and preview.
export function searchChats(list: readonly ChatSummary[], query: string): ChatSummary[] {
  const q = collapse(query).toLowerCase();
  if (q.length < 2) return [...list];
  const words = q.split(" ");
  return list.filter((c) => {
    const hay = `${c.title} ${c.units.join(" ")} ${c.preview}`.toLowerCase();
    return words.every((w) => hay.includes(w));
  });
}
