import { readLocalJson, removeLocal, subscribers, watchLocal, writeLocalJson, type Assessment } from "../frame";
import { calendarAdvice } from "./calendarAdvice";
import { fetchCalendarText, parseCalendar, type TimetableEvent } from "./calendar";
import { CanvasFix, type Fix } from "./canvasConnection";

// The Canvas calendar feed: a token-free source of deadlines. The student pastes the feed link
// Canvas shows under Calendar; it is fetched natively, parsed as a calendar, and the assignment
// events become deadlines. The link carries a secret of the student's: it is kept in local
// storage with the record and never shown, logged or put in a message.

export const FEED_KEY = "tuvora-canvas-feed";

export interface FeedDeadline {
  id: string;
  title: string;
  unit: string | null;
  due: string;
}

export interface CanvasFeedRecord {
  url: string;
  deadlines: FeedDeadline[];
  fetchedAt: string;
  error: Fix | null;
}

const FEED_HINT = "In Canvas open Calendar, then Calendar Feed, copy the link it shows, and paste it here.";
const isText = (v: unknown): v is string => typeof v === "string";

function fixOf(v: unknown): Fix | null {
  if (!v || typeof v !== "object") return null;
  const f = v as Record<string, unknown>;
  if (!isText(f.title) || !isText(f.body)) return null;
  return { title: f.title, body: f.body, ...(f.next === "retry" || f.next === "both" ? { next: f.next } : {}) };
}

function deadlineOf(v: unknown): FeedDeadline | null {
  if (!v || typeof v !== "object") return null;
  const d = v as Record<string, unknown>;
  if (!isText(d.id) || !isText(d.title) || !isText(d.due)) return null;
  return { id: d.id, title: d.title, unit: isText(d.unit) && d.unit !== "" ? d.unit : null, due: d.due };
}

// The stored record; one without a text url, a deadline list and a text time counts as none.
export function readFeed(): CanvasFeedRecord | null {
  const raw = readLocalJson(FEED_KEY);
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return null;
  const r = raw as Record<string, unknown>;
  if (!isText(r.url) || !Array.isArray(r.deadlines) || !isText(r.fetchedAt)) return null;
  return { url: r.url, deadlines: r.deadlines.flatMap((d) => deadlineOf(d) ?? []), fetchedAt: r.fetchedAt, error: fixOf(r.error) };
}

const watchers = subscribers();

// Changes in this window, and in other windows through the storage event of the key.
export function subscribeFeed(listener: () => void): () => void {
  const off = watchers.subscribe(listener);
  const offStorage = watchLocal(FEED_KEY, listener);
  return () => {
    off();
    offStorage();
  };
}

let snapshot: { text: string | null; record: CanvasFeedRecord | null } = { text: null, record: null };
// The record for useSyncExternalStore: the same object while the stored text is unchanged.
export function feedSnapshot(): CanvasFeedRecord | null {
  const text = localStorage.getItem(FEED_KEY);
  if (text !== snapshot.text) snapshot = { text, record: readFeed() };
  return snapshot.record;
}

function store(record: CanvasFeedRecord | null): void {
  if (record === null) removeLocal(FEED_KEY);
  else writeLocalJson(FEED_KEY, record);
  watchers.notify();
}

export type LinkCheck = { ok: true; url: string } | { ok: false; fix: Fix };

const refuse = (title: string): LinkCheck => ({ ok: false, fix: { title, body: FEED_HINT } });

// Whether a pasted link is this Canvas site's calendar feed; answers it as an https address.
export function checkFeedLink(link: string, canvasBase: string): LinkCheck {
  let text = link.trim();
  if (text === "") return refuse("Paste the feed link first.");
  if (/^webcal:\/\//i.test(text)) text = "https://" + text.slice("webcal://".length);
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return refuse("That isn't a link.");
  }
  let baseHost: string | null = null;
  try {
    baseHost = new URL(canvasBase).hostname.toLowerCase();
  } catch {
    baseHost = null;
  }
  if (url.protocol !== "https:" || baseHost === null || url.hostname.toLowerCase() !== baseHost) return refuse("That link isn't from your Canvas.");
  if (!/^\/feeds\/calendars\/[^/]+\.ics$/i.test(url.pathname)) return refuse("That's a Canvas link, but not the calendar feed.");
  return { ok: true, url: url.toString() };
}

const baseUid = (uid: string) => uid.replace(/#r?\d*$/, "");

// The assignments among a feed's events, one per assignment, in due order.
export function feedDeadlines(events: readonly TimetableEvent[]): FeedDeadline[] {
  const seen = new Set<string>();
  const out: FeedDeadline[] = [];
  for (const e of events) {
    const uid = baseUid(e.uid);
    if (!/assignment/i.test(uid) || seen.has(uid)) continue;
    seen.add(uid);
    const bare = e.title.replace(/\s*\[[^\]]*\]\s*$/, "");
    out.push({ id: `feed:${uid}`, title: bare.trim() === "" ? e.title : bare, unit: e.unit ?? null, due: e.start });
  }
  return out.sort((a, b) => (a.due < b.due ? -1 : a.due > b.due ? 1 : 0));
}

async function readDeadlines(url: string): Promise<FeedDeadline[]> {
  try {
    const { ics } = await fetchCalendarText(url);
    return feedDeadlines(parseCalendar(ics));
  } catch (e) {
    throw new CanvasFix(calendarAdvice(e, { kind: "feed" }));
  }
}

// Checks and reads the link, then keeps it with what it found. Fails with the advice.
export async function connectFeed(link: string, canvasBase: string, now: () => Date = () => new Date()): Promise<CanvasFeedRecord> {
  const checked = checkFeedLink(link, canvasBase);
  if (!checked.ok) throw new CanvasFix(checked.fix);
  const deadlines = await readDeadlines(checked.url);
  const record: CanvasFeedRecord = { url: checked.url, deadlines, fetchedAt: now().toISOString(), error: null };
  store(record);
  return record;
}

// Reads the stored link again: the new deadlines, or the old ones kept with the advice.
export async function refreshFeed(now: () => Date = () => new Date()): Promise<CanvasFeedRecord | null> {
  const kept = readFeed();
  if (!kept) return null;
  try {
    const deadlines = await readDeadlines(kept.url);
    const record = { url: kept.url, deadlines, fetchedAt: now().toISOString(), error: null };
    store(record);
    return record;
  } catch (e) {
    const record = { ...kept, error: e instanceof CanvasFix ? e.fix : calendarAdvice(e, { kind: "feed" }) };
    store(record);
    return record;
  }
}

export function removeFeed(): void {
  store(null);
}

export const feedKept = () => readFeed() !== null;

// The Canvas assignment a deadline is: the number after "assignment" in a feed uid, the number
// after the course in a Canvas assessment's id.
const feedAssignment = (id: string) => /assignment[-_](\d+)$/i.exec(id)?.[1] ?? null;
const canvasAssignment = (id: string) => /^[^:]+:(\d+)$/.exec(id)?.[1] ?? null;

// The feed's deadlines as assessments, beside Canvas's own: one Canvas already lists is left out,
// so a deadline shows once whichever way it arrived.
export function feedAssessments(record: CanvasFeedRecord | null, canvas: readonly Assessment[]): Assessment[] {
  if (!record) return [];
  const known = new Set(canvas.flatMap((a) => canvasAssignment(a.id) ?? []));
  const ids = new Set(canvas.map((a) => a.id));
  const out: Assessment[] = [];
  for (const d of record.deadlines) {
    const assignment = feedAssignment(d.id);
    if (ids.has(d.id) || (assignment !== null && known.has(assignment))) continue;
    ids.add(d.id);
    if (assignment !== null) known.add(assignment);
    out.push({ id: d.id, unit: d.unit ?? "", name: d.title, due: d.due, weight: null, status: "todo", mark: null, ai: "na" });
  }
  return out;
}
