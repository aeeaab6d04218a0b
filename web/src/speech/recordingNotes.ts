// The recording note: one Markdown note per recorded or transcribed lecture, tutorial or meeting.
// Where it goes, how it is written and read back, how a rewrite keeps what the student added, and
// where a summary goes. Pure text work; the files are the notes folder's.
import { courseServices } from "../frame";

export const RECORDING_KINDS = ["lecture", "tutorial", "meeting", "other"] as const;
export type RecordingKind = (typeof RECORDING_KINDS)[number];
export const RECORDING_KIND_LABELS: Record<RecordingKind, string> = {
  lecture: "Lecture",
  tutorial: "Tutorial",
  meeting: "Meeting",
  other: "Other",
};

export interface TranscriptLine {
  // Seconds from the start.
  at: number;
  text: string;
}

export interface RecordingNote {
  kind: RecordingKind;
  unit: string | null;
  week: number | null;
  title: string;
  date: string;
  started: string;
  durationS: number | null;
  recording: string | null;
  imported?: "file" | "pasted";
  estimated?: true;
  summary: string | null;
  lines: TranscriptLine[];
}

const isKind = (value: string): value is RecordingKind => (RECORDING_KINDS as readonly string[]).includes(value);
const two = (n: number) => String(n).padStart(2, "0");
const oneSpace = (text: string) => text.replace(/\s+/g, " ").trim();

// Local date, YYYY-MM-DD.
export function localDate(at: Date): string {
  return `${String(at.getFullYear()).padStart(4, "0")}-${two(at.getMonth() + 1)}-${two(at.getDate())}`;
}

// Local date and time with the offset from UTC, YYYY-MM-DDTHH:MM:SS+HH:MM.
export function localStarted(at: Date): string {
  const offset = -at.getTimezoneOffset();
  const sign = offset < 0 ? "-" : "+";
  const abs = Math.abs(offset);
  return `${localDate(at)}T${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())}${sign}${two(Math.floor(abs / 60))}:${two(abs % 60)}`;
}

// "rec-YYYYMMDD-HHMMSS" in local time: the recording's identifier.
export function recordingId(at: Date): string {
  return `rec-${String(at.getFullYear()).padStart(4, "0")}${two(at.getMonth() + 1)}${two(at.getDate())}-${two(at.getHours())}${two(at.getMinutes())}${two(at.getSeconds())}`;
}

// The unit's label and the kind's for a lecture or tutorial of a unit; otherwise empty.
export function automaticTitle(kind: RecordingKind, unit: string | null): string {
  if (!unit || (kind !== "lecture" && kind !== "tutorial")) return "";
  return `${courseServices().displayCode(unit)} ${RECORDING_KIND_LABELS[kind]}`;
}

// A title made safe for a file name: characters file systems or links trip over become spaces.
export function cleanTitle(title: string): string {
  return oneSpace(title.replace(/[\\/:*?"<>|#^[\]]/g, " ")).slice(0, 80);
}

export function recordingNotePath(kind: RecordingKind, unit: string | null, week: number | null, title: string, started: Date): string {
  const UNIT = (unit ?? "").toUpperCase().trim();
  const date = localDate(started);
  const hhmm = `${two(started.getHours())}${two(started.getMinutes())}`;
  const clean = cleanTitle(title);
  const titled = clean === "" ? "" : ` ${clean}`;
  if (UNIT !== "" && week != null && (kind === "lecture" || kind === "tutorial")) {
    return `${UNIT}/${kind === "lecture" ? "Lectures" : "Tutorials"}/Week ${two(week)}/recording-${date}-${hhmm}.md`;
  }
  if (UNIT !== "" && kind === "meeting") return `${UNIT}/Meetings/${date} ${hhmm}${titled}.md`;
  if (kind === "meeting" || (clean !== "" && UNIT === "" && kind !== "other")) return `Meetings/${date} ${hhmm}${titled}.md`;
  return `Recordings/${date} ${hhmm}.md`;
}

// The short text that says where a note went.
export function whereLabel(path: string): string {
  const parts = path.split("/");
  if (parts.length >= 4 && (parts[1] === "Lectures" || parts[1] === "Tutorials") && /^Week \d+$/.test(parts[2]!)) return `${parts[0]}, ${parts[2]}`;
  if (parts.length === 3 && parts[1] === "Meetings") return `${parts[0]} Meetings`;
  if (parts[0] === "Meetings") return "Meetings";
  return "Recordings";
}

// A path that does not exist yet and is not `avoid`: the wanted one, else " 2" to " 999" before the
// extension, else the time in milliseconds (untested).
export async function freePath(wanted: string, exists: (path: string) => Promise<boolean>, avoid?: string | null, now: () => number = Date.now): Promise<string> {
  const ok = async (candidate: string) => candidate !== avoid && !(await exists(candidate));
  if (await ok(wanted)) return wanted;
  const slash = wanted.lastIndexOf("/");
  const dot = wanted.lastIndexOf(".");
  const [base, ext] = dot > slash ? [wanted.slice(0, dot), wanted.slice(dot)] : [wanted, ""];
  for (let n = 2; n <= 999; n++) {
    const candidate = `${base} ${n}${ext}`;
    if (await ok(candidate)) return candidate;
  }
  return `${base} ${now()}${ext}`;
}

export function transcriptLine(at: number, text: string): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(at) ? at : 0));
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = whole % 60;
  return `[${two(h)}:${two(m)}:${two(s)}] ${oneSpace(text)}`;
}

const LINE = /^\[(\d{1,2}):(\d{2}):(\d{2})\]\s?(.*)$/;

export function parseTranscriptLine(line: string): TranscriptLine | null {
  const m = LINE.exec(line.trim());
  if (!m) return null;
  return { at: Number(m[1]) * 3600 + Number(m[2]) * 60 + Number(m[3]), text: m[4]!.trim() };
}

export function writeRecordingNote(note: RecordingNote): string {
  const out = ["---", `tags: [tuvora, recording, ${note.kind}]`, "kind: recording", `recording_kind: ${note.kind}`];
  if (note.unit) out.push(`unit: ${note.unit}`);
  if (note.week != null) out.push(`week: ${note.week}`);
  out.push(`title: "${note.title.replace(/"/g, "'")}"`, `date: ${note.date}`, `started: ${note.started}`);
  if (note.durationS != null) out.push(`duration_s: ${Math.round(note.durationS)}`);
  if (note.recording) out.push(`recording: ${note.recording}`);
  if (note.imported) out.push(`imported: ${note.imported}`);
  if (note.estimated) out.push("times: estimated");
  out.push("---", "", `# ${note.unit && note.week != null ? `${note.title}, Week ${note.week}` : note.title}`, "");
  if (note.summary != null) out.push("## Summary", "", note.summary.trim(), "");
  out.push("## Transcript", "");
  for (const line of note.lines) out.push(transcriptLine(line.at, line.text));
  return out.join("\n") + "\n";
}

const FRONT = /^---\r?\n([\s\S]*?)\r?\n---(?:\r?\n|$)/;
const KEY_LINE = /^([A-Za-z_][A-Za-z0-9_-]*):(.*)$/;

// A front-matter value: a quoted value runs to its closing quote (so a "#" inside it stays); an
// unquoted one drops a trailing comment.
function frontValue(raw: string): string {
  const value = raw.trim();
  const quote = value[0];
  if (quote === '"' || quote === "'") {
    const close = value.indexOf(quote, 1);
    if (close > 0) return value.slice(1, close);
  }
  return value.replace(/\s#.*$/, "").trim();
}

function frontKeys(text: string): { keys: Map<string, string>; body: string } {
  const keys = new Map<string, string>();
  const m = FRONT.exec(text);
  if (!m) return { keys, body: text };
  for (const line of m[1]!.split(/\r?\n/)) {
    const k = KEY_LINE.exec(line);
    if (k && !keys.has(k[1]!)) keys.set(k[1]!, frontValue(k[2]!));
  }
  return { keys, body: text.slice(m[0].length) };
}

function section(body: string, name: string): string | null {
  const parts = body.split(/\r?\n(?=## )/);
  for (const part of parts) {
    const [first, ...rest] = part.split(/\r?\n/);
    if (first !== undefined && first.toLowerCase().startsWith(`## ${name}`.toLowerCase())) return rest.join("\n").trim();
  }
  return null;
}

const digits = (value: string | undefined) => (value !== undefined && /^\d+$/.test(value) ? Number(value) : null);
const orNull = (value: string | undefined) => (value && value.trim() !== "" ? value.trim() : null);

export function readRecordingNote(text: string): RecordingNote | null {
  const { keys, body } = frontKeys(text);
  if (keys.get("kind") !== "recording") return null;
  const kind = keys.get("recording_kind") ?? "";
  const heading = /^#[ \t]+(.+)$/m.exec(body);
  const note: RecordingNote = {
    kind: isKind(kind) ? kind : "other",
    unit: orNull(keys.get("unit")),
    week: digits(keys.get("week")),
    title: keys.get("title") ?? heading?.[1]?.trim() ?? "Recording",
    date: keys.get("date") ?? "",
    started: keys.get("started") ?? "",
    durationS: digits(keys.get("duration_s")),
    recording: orNull(keys.get("recording")),
    summary: section(body, "Summary") || null,
    lines: (section(body, "Transcript") ?? "")
      .split("\n")
      .map(parseTranscriptLine)
      .filter((l): l is TranscriptLine => l !== null),
  };
  const imported = keys.get("imported");
  if (imported === "file" || imported === "pasted") note.imported = imported;
  if (keys.get("times") === "estimated") note.estimated = true;
  return note;
}

const MANAGED = ["recording_kind", "unit", "week", "title", "date", "started", "duration_s", "recording"];
const STANDARD_TAGS = /^tags:\s*\[tuvora, recording, (?:lecture|tutorial|meeting|other)\]$/;
const MERGE_FRONT = /^---\r?\n([\s\S]*?)\r?\n---[ \t]*(?:\r?\n|$)/;

const keyOf = (line: string) => KEY_LINE.exec(line)?.[1] ?? null;

function transcriptSection(body: string): { start: number; end: number } | null {
  const m = /^## Transcript[ \t]*$/m.exec(body) ?? /^## Transcript/m.exec(body);
  if (!m) return null;
  const after = m.index + m[0].length;
  const next = /^## /m.exec(body.slice(after));
  return { start: m.index, end: next ? after + next.index : body.length };
}

// Rewrites a note that may have been edited: the managed front-matter keys and the transcript come
// from the new text; everything the student added stays.
export function mergeRecordingNote(current: string, next: string, options: { heading?: boolean } = {}): string {
  if (current.trim() === "") return next;
  const cur = MERGE_FRONT.exec(current);
  const nxt = MERGE_FRONT.exec(next);
  let front = "";
  if (cur && nxt) {
    const newLines = nxt[1]!.split(/\r?\n/);
    const newByKey = new Map<string, string>();
    for (const line of newLines) {
      const k = keyOf(line);
      if (k && (MANAGED.includes(k) || k === "tags") && !newByKey.has(k)) newByKey.set(k, line);
    }
    const placed = new Set<string>();
    const lines: string[] = [];
    for (const line of cur[1]!.split(/\r?\n/)) {
      const k = keyOf(line);
      const standardTags = k === "tags" && STANDARD_TAGS.test(line.trim());
      if (k && (MANAGED.includes(k) || standardTags)) {
        if (placed.has(k) || !newByKey.has(k)) continue;
        placed.add(k);
        lines.push(newByKey.get(k)!);
      } else lines.push(line);
    }
    for (const k of MANAGED) if (!placed.has(k) && newByKey.has(k)) lines.push(newByKey.get(k)!);
    front = ["---", ...lines, "---"].map((l) => l + "\n").join("");
  } else if (cur) front = cur[0];
  let body = cur ? current.slice(cur[0].length) : current;
  const newBody = nxt ? next.slice(nxt[0].length) : next;

  const newSection = transcriptSection(newBody);
  const transcript = newSection ? newBody.slice(newSection.start, newSection.end).trimEnd() : "## Transcript";
  const old = transcriptSection(body);
  if (old) {
    const rest = body.slice(old.end);
    body = body.slice(0, old.start) + transcript + "\n" + (rest.trim() !== "" ? "\n" : "") + rest;
  } else body = body.trimEnd() + "\n\n" + transcript + "\n";

  if (options.heading) {
    const heading = /^# .*$/m.exec(newBody);
    if (heading) body = body.replace(/^# .*$/m, () => heading[0]);
  }
  return front + body;
}

export function insertSummary(note: string, summary: string): string {
  const block = `## Summary\n\n${summary.trim()}\n\n`;
  const existing = /^## Summary[ \t]*$/m.exec(note);
  if (existing) {
    const after = existing.index + existing[0].length;
    const next = /^## /m.exec(note.slice(after));
    const end = next ? after + next.index : note.length;
    return note.slice(0, existing.index) + block + note.slice(end);
  }
  const transcript = /^## Transcript/m.exec(note);
  if (transcript) return note.slice(0, transcript.index) + block + note.slice(transcript.index);
  return `${note.trimEnd()}\n\n${block.trimEnd()}\n`;
}

// Headings in a summary become third-level, so they sit under the note's "## Summary"; fenced code
// is left as it is.
export function demoteHeadings(summary: string): string {
  let fenced = false;
  return summary
    .split("\n")
    .map((line) => {
      const lead = line.trimStart();
      if (lead.startsWith("```") || lead.startsWith("~~~")) {
        fenced = !fenced;
        return line;
      }
      return fenced ? line : line.replace(/^#{1,6}[ \t]/, "### ");
    })
    .join("\n");
}
