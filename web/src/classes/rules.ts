// The class session's rules: the class on now and the once-per-class recording claim, the split
// between material and writing, stamps that tie writing to a page, and the week's best file.
import { platformWording, readLocal, streamOfTitle, writeLocal, type ClassEvent } from "../frame";
import { accessMessages, isAccessCode } from "../ai";
import { MakeError, materialRole, type MaterialRole } from "../study";

export type Stream = "lecture" | "tutorial";

// Lecture or tutorial by a class's title (the course rules' reading); null when it says neither or both.
export const streamOfClassTitle = (title: string): Stream | null => streamOfTitle(title);

export interface ClassNow {
  unit: string;
  week: number;
  stream: Stream;
  start: string;
}

// The one class in progress among today's classes, for one of the student's units in a teaching week.
export function classInProgress(
  events: readonly ClassEvent[],
  now: Date,
  options: { units: readonly string[]; isUnitCode(code: string): boolean; teachingWeekOf(day: Date): number | null },
): ClassNow | null {
  const t = now.getTime();
  const on = events.filter((e) => !e.allDay && new Date(e.start).getTime() <= t && t < new Date(e.end).getTime());
  if (on.length !== 1) return null;
  const event = on[0]!;
  const unit = (event.unit ?? "").trim().toUpperCase();
  if (!options.isUnitCode(unit)) return null;
  const stream = streamOfClassTitle(event.title);
  if (!stream) return null;
  if (!options.units.some((u) => u.trim().toUpperCase() === unit)) return null;
  const week = options.teachingWeekOf(now);
  if (week === null) return null;
  return { unit, week, stream, start: new Date(event.start).toISOString() };
}

export const AUTOSTART_KEY = "tuvora-class-autostart";

// Claims a class occurrence for an automatic recording start: true once per occurrence, and only when
// the claim could be stored.
export function claimAutostart(unit: string, start: string): boolean {
  const value = `${unit.trim().toUpperCase()}|${start}`;
  if (readLocal(AUTOSTART_KEY) === value) return false;
  return writeLocal(AUTOSTART_KEY, value);
}

// Whether that class occurrence was already claimed (the frame then leaves the units list alone).
export const autostartClaimed = (unit: string, start: string) => readLocal(AUTOSTART_KEY) === `${unit.trim().toUpperCase()}|${start}`;

// The navigation state with which the units list hands a class on now to its session: the Study
// page's notice, and the occurrence whose recording the session starts.
export interface AutostartState {
  onNow: { unit: string; stream: Stream };
  autostart: { unit: string; week: number; stream: Stream; start: string };
}

// Where the bare units list goes while a class of the student's is on and its recording has not been
// started yet: that class's week and stream, with the state that asks the session to start.
export function autostartTarget(now: ClassNow | null): { week: number; unit: string; stream: Stream; state: AutostartState } | null {
  if (!now || autostartClaimed(now.unit, now.start)) return null;
  return { unit: now.unit, week: now.week, stream: now.stream, state: { onNow: { unit: now.unit, stream: now.stream }, autostart: { ...now } } };
}

// The occurrence a session was asked to start, when the state names this unit, week and stream.
export function autostartOf(state: unknown, unit: string, week: number, stream: Stream): AutostartState["autostart"] | null {
  const a = (state as Partial<AutostartState> | null)?.autostart;
  if (!a || typeof a !== "object" || typeof a.start !== "string") return null;
  return a.unit === unit && a.week === week && a.stream === stream ? a : null;
}

// The writing pane's share of the width.
export const SPLIT_KEY = "tuvora-notes-split";
export const SPLIT_MIN = 0.24;
export const SPLIT_MAX = 0.62;
export const SPLIT_DEFAULT = 0.4;
export const SPLIT_LABEL = "Drag to resize the notes. Double-click to reset.";

export function clampSplit(value: unknown): number {
  const n = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  if (!Number.isFinite(n)) return SPLIT_DEFAULT;
  return Math.round(Math.min(SPLIT_MAX, Math.max(SPLIT_MIN, n)) * 1000) / 1000;
}

export const readSplit = () => clampSplit(readLocal(SPLIT_KEY));
export const storeSplit = (share: number) => writeLocal(SPLIT_KEY, clampSplit(share).toFixed(3));

// The share after a key on the divider, or null for a key it does not take.
export function splitAfterKey(share: number, key: string): number | null {
  switch (key) {
    case "ArrowLeft":
      return clampSplit(share + 0.02);
    case "ArrowRight":
      return clampSplit(share - 0.02);
    case "Home":
      return SPLIT_MAX;
    case "End":
      return SPLIT_MIN;
    default:
      return null;
  }
}

// The share when the pointer is at x in a pane from left to right.
export const splitAtPointer = (x: number, left: number, width: number) => clampSplit(width > 0 ? (left + width - x) / width : SPLIT_DEFAULT);

// Stamps.

export type StampWord = "Slide" | "Page";
export const stampText = (word: StampWord, page: number) => `[${word} ${page}] `;
const STAMP = /\[(?:Slide|Page) (\d{1,4})\] ?/g;

// The page the last stamp before the caret names, or null.
export function lastStampBefore(text: string, caret: number): number | null {
  let last: number | null = null;
  for (const m of text.slice(0, caret).matchAll(STAMP)) last = Number(m[1]);
  return last;
}

// Enter at the end of a line that has text besides its stamps, when the last stamp names another
// page than the one on screen: the line break and the current stamp. Null for a plain line break.
export function autoStamp(text: string, caret: number, page: number, word: StampWord): { text: string; caret: number } | null {
  const lineEnd = text.indexOf("\n", caret);
  if ((lineEnd === -1 ? text.length : lineEnd) !== caret) return null;
  const lineStart = text.lastIndexOf("\n", caret - 1) + 1;
  const line = text.slice(lineStart, caret);
  if (line.replace(/^(?:\s*\[(?:Slide|Page) \d{1,4}\]\s*)+/, "").trim() === "") return null;
  if (lastStampBefore(text, caret) === page) return null;
  const insert = `\n${stampText(word, page)}`;
  return { text: text.slice(0, caret) + insert + text.slice(caret), caret: caret + insert.length };
}

// Inserts the stamp of the page on screen at the caret.
export function insertStamp(text: string, start: number, end: number, page: number, word: StampWord): { text: string; caret: number } {
  const stamp = stampText(word, page);
  return { text: text.slice(0, start) + stamp + text.slice(end), caret: start + stamp.length };
}

// The text in paragraphs for the preview: a paragraph that opens with a stamp links to its page.
export function stampedParagraphs(text: string): { page: number | null; text: string }[] {
  return text
    .replace(/\r\n?/g, "\n")
    .split(/\n\s*\n/)
    .filter((p) => p.trim() !== "")
    .map((p) => {
      const m = /^\s*\[(?:Slide|Page) (\d{1,4})\]/.exec(p);
      return { page: m ? Number(m[1]) : null, text: p.trim() };
    });
}

export const wordCount = (text: string) => text.split(/\s+/).filter(Boolean).length;

// The week's files and the one shown first.

export interface WeekFile {
  key: string;
  name: string;
  // Where it is in the notes folder, or null while it is only on Canvas.
  path: string | null;
  fileId: string | null;
  // The Canvas materials folder it sits in ("Lectures", "Tutorials", "Materials"), or null for the
  // student's own files.
  folder: string | null;
  role: MaterialRole;
}

export function weekFile(entry: { name: string; path: string | null; fileId?: string | null; folder?: string | null; title?: string }): WeekFile {
  return {
    key: entry.fileId ? `canvas:${entry.fileId}` : `path:${entry.path}`,
    name: entry.name,
    path: entry.path,
    fileId: entry.fileId ?? null,
    folder: entry.folder ?? null,
    role: materialRole(entry.title ?? entry.name),
  };
}

// The week's Canvas file that best fits the stream: 2 for the stream's materials folder, 1 for the
// right role; the first of the best. Null without Canvas files.
export function bestFile(files: readonly WeekFile[], stream: Stream): WeekFile | null {
  const folder = stream === "lecture" ? "Lectures" : "Tutorials";
  const role = stream === "lecture" ? "slides" : "questions";
  let best: WeekFile | null = null;
  let top = -1;
  for (const f of files) {
    if (f.fileId === null) continue;
    const score = (f.folder === folder ? 2 : 0) + (f.role === role ? 1 : 0);
    if (score > top) {
      best = f;
      top = score;
    }
  }
  return best;
}

export const ROLE_LABELS: Partial<Record<MaterialRole, string>> = { slides: "Slides", questions: "Questions", solution: "Solution", recording: "Recording" };

// The heading a lecture document starts in the notes: its name without the usual endings.
export const documentHeading = (name: string) => `## ${name.replace(/\.(?:pdf|pptx|ppt|key|docx|doc)$/i, "")}`;

// The transcript's summary line.
export function transcriptSummary(state: { listening: boolean; words: number; kept: boolean; canRecord: boolean }): string {
  if (state.listening) return platformWording(`Listening on this Mac. ${state.words} words so far.`);
  if (state.words === 0) return state.canRecord ? "Empty. Press Record, or open this to paste one in." : "Empty. Open this to paste one in.";
  return state.kept ? `${state.words} words, in transcript.md` : `${state.words} words, held in the app until you save`;
}

// What a failed Make says: the hosted allowance's own notice when Tuvora access refused it, the
// refusal of a check before sending, setup errors, else that it did not generate.
export function makeFailure(e: unknown): { text: string; access: boolean } {
  const code = (e as { code?: unknown } | null)?.code;
  const m = e instanceof Error ? e.message : String(e);
  if (code === "no_key" || /add your own ai key|not set up/i.test(m)) return { text: "Wemi is not set up yet", access: false };
  if (isAccessCode(code)) return { text: accessMessages[code]!, access: true };
  if (e instanceof MakeError) return { text: m, access: false };
  return { text: `That did not generate. ${m}`, access: false };
}
