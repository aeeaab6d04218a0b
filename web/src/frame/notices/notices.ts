import { localDay } from "../dates";
import { announcementItemId, announcementKey, type Digest } from "./digest";

// The notices list: Canvas announcements and inbox conversations of the last 30 days, with what
// the student has read, hidden or kept. Pure functions; the page-wide state is in noticesStore.ts.

export const MAX_STORED = 200;
export const MAX_SHOWN = 60;
const WINDOW_MS = 30 * 86_400_000;
const PREVIEW_CHARS = 200;

export interface Post {
  id: string;
  unit: string;
  title: string;
  postedAt: string | null;
  body: string[];
}

export interface Conversation {
  // Canvas's conversation id, digits only.
  id: string;
  subject: string | null;
  lastMessage: string;
  lastAt: string | null;
  // Canvas marks it unread.
  unread: boolean;
  participants: string[];
  courseId?: string | number | null;
  contextName?: string | null;
}

export interface Notice {
  id: string;
  kind: "announcement" | "mark" | "message";
  unit: string | null;
  title: string;
  preview: string;
  from: string | null;
  at: string;
  unread: boolean;
  ref: string;
  lastAt: string | null;
}

export interface NoticesRecord {
  v: 1;
  messages: Record<string, string>;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const ms = (iso: string | null | undefined) => (iso ? new Date(iso).getTime() : Number.NaN);

// Read conversations: only digit ids with text times; the 200 latest times when there are more.
export function readNoticesRecord(raw: unknown): NoticesRecord {
  if (!isRecord(raw) || raw.v !== 1 || !isRecord(raw.messages)) return { v: 1, messages: {} };
  const entries = Object.entries(raw.messages).filter((e): e is [string, string] => /^\d+$/.test(e[0]) && typeof e[1] === "string");
  return { v: 1, messages: Object.fromEntries(latest(entries)) };
}

function latest(entries: Array<[string, string]>): Array<[string, string]> {
  if (entries.length <= MAX_STORED) return entries;
  return [...entries].sort((a, b) => (a[1] < b[1] ? 1 : a[1] > b[1] ? -1 : 0)).slice(0, MAX_STORED);
}

// Hidden and kept ids: a list of text, or an object {ids: [...]}; no empty or repeated entries;
// the last 200.
export function readIdList(raw: unknown): string[] {
  const list = Array.isArray(raw) ? raw : isRecord(raw) && Array.isArray(raw.ids) ? raw.ids : [];
  const out: string[] = [];
  for (const id of list) if (typeof id === "string" && id !== "" && !out.includes(id)) out.push(id);
  return out.slice(-MAX_STORED);
}

export const appendId = (list: readonly string[], id: string) => (list.includes(id) || id === "" ? [...list] : [...list, id].slice(-MAX_STORED));

// Marks a conversation read up to a time: an entry is only ever replaced by a later one.
export function seeConversation(record: NoticesRecord, id: string, at: string): NoticesRecord {
  if (!/^\d+$/.test(id)) return record;
  const held = record.messages[id];
  if (held !== undefined && held >= at) return record;
  return { v: 1, messages: Object.fromEntries(latest([...Object.entries(record.messages).filter(([k]) => k !== id), [id, at]])) };
}

// Canvas's announcements of one unit as posts.
export function postsOfUnit(unit: string, raw: ReadonlyArray<{ title?: unknown; postedAt?: unknown; message?: unknown }>): Post[] {
  return raw.map((p, i) => {
    const title = typeof p.title === "string" ? p.title.trim() : "";
    const posted = typeof p.postedAt === "string" && !Number.isNaN(ms(p.postedAt)) ? new Date(p.postedAt).toISOString() : null;
    const text = typeof p.message === "string" ? p.message : "";
    return {
      id: `${unit}-${i}`,
      unit,
      title: title === "" ? "Untitled announcement" : title,
      postedAt: posted,
      body: text
        .split(/\r?\n/)
        .map((line) => line.trim())
        .filter((line) => line !== ""),
    };
  });
}

export const postNoticeId = (post: Post) => announcementItemId(post.unit, announcementKey(post.postedAt, post.title));

export function fromWords(names: readonly string[]): string | null {
  if (names.length === 0) return null;
  if (names.length === 1) return names[0]!;
  if (names.length === 2) return `${names[0]} and ${names[1]}`;
  return `${names[0]} and ${names.length - 1} others`;
}

const cut = (text: string) => (text.length > PREVIEW_CHARS ? `${text.slice(0, PREVIEW_CHARS)}…` : text);

export interface NoticeInput {
  now: Date;
  posts: readonly Post[];
  conversations: readonly Conversation[];
  digest: Digest;
  read: NoticesRecord;
  hidden: readonly string[];
  kept: readonly string[];
  // The student's units, with their Canvas course ids.
  units: ReadonlyArray<{ code: string; courseId?: string | number | null }>;
  // Whether an announcement of a unit belongs to a stream the student marked not for them.
  notMine?: (notice: Notice) => boolean;
}

export interface NoticeLists {
  shown: Notice[];
  hidden: Notice[];
  unread: number;
}

function unitOfConversation(c: Conversation, units: NoticeInput["units"]): string | null {
  if (c.courseId !== undefined && c.courseId !== null) {
    const byCourse = units.find((u) => u.courseId !== undefined && u.courseId !== null && String(u.courseId) === String(c.courseId));
    if (byCourse) return byCourse.code;
  }
  const context = (c.contextName ?? "").toUpperCase();
  const named = units.find((u) => context.includes(u.code.toUpperCase()));
  return named ? named.code : null;
}

const newestFirst = (a: Notice, b: Notice) => {
  const ta = ms(a.at);
  const tb = ms(b.at);
  const va = Number.isNaN(ta) ? -Infinity : ta;
  const vb = Number.isNaN(tb) ? -Infinity : tb;
  return vb - va || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
};

export function buildNotices(input: NoticeInput): NoticeLists {
  const { now, digest } = input;
  const from = now.getTime() - WINDOW_MS;
  const within = (iso: string | null) => !Number.isNaN(ms(iso)) && ms(iso) >= from;
  const digestIds = new Set(digest.items.map((i) => i.id));
  const all: Notice[] = [];
  const listed = new Set<string>();

  for (const post of input.posts) {
    const id = postNoticeId(post);
    const unread = digestIds.has(id);
    if (listed.has(id) || !(unread || within(post.postedAt))) continue;
    listed.add(id);
    all.push({
      id,
      kind: "announcement",
      unit: post.unit,
      title: post.title,
      preview: cut(post.body[0] ?? ""),
      from: null,
      at: post.postedAt ?? "",
      unread,
      ref: announcementKey(post.postedAt, post.title),
      lastAt: post.postedAt,
    });
  }
  for (const item of digest.items) {
    if (item.kind === "announcement" && !listed.has(item.id)) {
      listed.add(item.id);
      const key = item.id.slice(`ann:${item.unit}:`.length);
      all.push({ id: item.id, kind: "announcement", unit: item.unit, title: item.title, preview: "", from: null, at: item.at, unread: true, ref: key, lastAt: item.at });
    } else if (item.kind === "mark") {
      all.push({ id: item.id, kind: "mark", unit: item.unit, title: item.title, preview: "", from: null, at: item.at, unread: true, ref: item.assessmentId, lastAt: item.at });
    }
  }
  for (const c of input.conversations) {
    const readTo = input.read.messages[c.id];
    const unread = c.unread && !(readTo !== undefined && c.lastAt !== null && readTo >= c.lastAt);
    if (!(unread || within(c.lastAt))) continue;
    all.push({
      id: `msg:${c.id}`,
      kind: "message",
      unit: unitOfConversation(c, input.units),
      title: c.subject?.trim() ? c.subject.trim() : "No subject",
      preview: cut(c.lastMessage.trim()),
      from: fromWords(c.participants),
      at: c.lastAt ?? "",
      unread,
      ref: c.id,
      lastAt: c.lastAt,
    });
  }

  const hiddenIds = new Set(input.hidden);
  const keptIds = new Set(input.kept);
  const isHidden = (n: Notice) => hiddenIds.has(n.id) || (n.kind === "announcement" && !keptIds.has(n.id) && (input.notMine?.(n) ?? false));
  const shown = all
    .filter((n) => !isHidden(n))
    .sort((a, b) => Number(b.unread) - Number(a.unread) || newestFirst(a, b))
    .slice(0, MAX_SHOWN);
  const hidden = all.filter(isHidden).sort(newestFirst);
  return { shown, hidden, unread: shown.filter((n) => n.unread).length };
}

// The companion's daily allowance of notice notifications.
export interface NoticeSpend {
  day: string;
  count: number;
}


export function spentToday(raw: unknown, now: Date): number {
  if (!isRecord(raw) || raw.day !== localDay(now) || typeof raw.count !== "number" || !Number.isFinite(raw.count)) return 0;
  return Math.max(0, Math.floor(raw.count));
}

export const spendOneMore = (raw: unknown, now: Date): NoticeSpend => ({ day: localDay(now), count: spentToday(raw, now) + 1 });
