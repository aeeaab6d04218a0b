import { useSyncExternalStore } from "react";
import type { AppData } from "../data";
import { subscribers } from "../subscribers";
import { readLocalJson, writeLocalJson } from "../storage";
import { takeSnapshot, type SyncAssessment } from "./digest";
import { digestActions, getDigest } from "./digestStore";
import {
  appendId,
  postsOfUnit,
  readIdList,
  readNoticesRecord,
  seeConversation as seeOne,
  spendOneMore,
  spentToday,
  type Conversation,
  type NoticesRecord,
  type Post,
} from "./notices";

// The page's notices state: the feed fetched from Canvas (in memory only) and what the student has
// read, hidden and kept (in local storage). Created on first use; each change is written at once
// and subscribers are told.

export const NOTICES_KEY = "tuvora-notices";
export const HIDDEN_KEY = "tuvora-hidden-notices";
export const KEPT_KEY = "tuvora-kept-notices";
export const SPEND_KEY = "tuvora-notice-spend";

export type FeedState = "idle" | "loading" | "ready";

export interface Feed {
  state: FeedState;
  posts: Post[];
  failedUnits: string[];
  conversations: Conversation[];
  inboxFailed: boolean;
  // Why the announcements did not load at all, when they did not.
  error: string | null;
}

export interface NoticesState {
  feed: Feed;
  read: NoticesRecord;
  hidden: string[];
  kept: string[];
}

// What the Canvas client answers for the notices; the courses feature installs it.
export interface NoticeSource {
  announcements(courseId: string | number): Promise<ReadonlyArray<{ title?: unknown; postedAt?: unknown; message?: unknown }>>;
  files(courseId: string | number): Promise<ReadonlyArray<{ id: string | number; title: string }>>;
  inbox(): Promise<Conversation[]>;
}

let source: NoticeSource | null = null;

export function installNoticeSource(given: NoticeSource | null): () => void {
  const previous = source;
  source = given;
  return () => {
    source = previous;
  };
}

let state: NoticesState | null = null;
const watchers = subscribers();

export function noticesState(): NoticesState {
  if (!state) {
    state = {
      feed: { state: "idle", posts: [], failedUnits: [], conversations: [], inboxFailed: false, error: null },
      read: readNoticesRecord(readLocalJson(NOTICES_KEY)),
      hidden: readIdList(readLocalJson(HIDDEN_KEY)),
      kept: readIdList(readLocalJson(KEPT_KEY)),
    };
  }
  return state;
}

function update(next: Partial<NoticesState>): void {
  const before = noticesState();
  state = { ...before, ...next };
  if (next.read && next.read !== before.read) writeLocalJson(NOTICES_KEY, next.read);
  if (next.hidden && next.hidden !== before.hidden) writeLocalJson(HIDDEN_KEY, next.hidden);
  if (next.kept && next.kept !== before.kept) writeLocalJson(KEPT_KEY, next.kept);
  watchers.notify();
}

const feed = (next: Partial<Feed>) => update({ feed: { ...noticesState().feed, ...next } });

const subscribe = watchers.subscribe;

export const noticeActions = {
  begin: () => feed({ state: "loading" }),
  setAnnouncements: (posts: Post[], failedUnits: string[]) => feed({ posts, failedUnits, error: null }),
  setInbox: (conversations: Conversation[]) => feed({ conversations, inboxFailed: false }),
  inboxFailed: () => feed({ inboxFailed: true }),
  done: () => feed({ state: "ready" }),
  seeConversation(id: string, at: string) {
    const s = noticesState();
    const known = s.feed.conversations.find((c) => c.id === id)?.lastAt ?? null;
    const upTo = known !== null && known > at ? known : at;
    const read = seeOne(s.read, id, upTo);
    if (read !== s.read) update({ read });
  },
  seeAllMessages() {
    const s = noticesState();
    let read = s.read;
    for (const c of s.feed.conversations) if (c.unread && c.lastAt) read = seeOne(read, c.id, c.lastAt);
    if (read !== s.read) update({ read });
  },
  // Reads the announcements of the given units again (the reader's Retry).
  async refresh(units: ReadonlyArray<{ code: string; courseId: string | number }>) {
    feed({ state: "loading" });
    try {
      const { posts, failed } = await fetchAnnouncements(units);
      feed({ posts, failedUnits: failed, error: null, state: "ready" });
    } catch (e) {
      feed({ error: e instanceof Error && e.message ? e.message : "Canvas request failed", state: "ready" });
    }
  },
  // The panel's "Try again": the announcements of the given units and the inbox, read again.
  async retry(units: ReadonlyArray<{ code: string; courseId: string | number }>) {
    const from = source;
    const inbox = from
      ? from.inbox().then(
          (conversations) => noticeActions.setInbox(conversations),
          () => noticeActions.inboxFailed(),
        )
      : Promise.resolve();
    await Promise.all([noticeActions.refresh(units), inbox]);
  },
  hide: (id: string) => update({ hidden: appendId(noticesState().hidden, id) }),
  show: (id: string) => update({ hidden: noticesState().hidden.filter((h) => h !== id) }),
  keep: (id: string) => update({ kept: appendId(noticesState().kept, id) }),
  // A notice the student hid comes off the hidden list; one hidden by its stream is kept instead.
  showAgain(id: string) {
    const s = noticesState();
    if (s.hidden.includes(id)) update({ hidden: s.hidden.filter((h) => h !== id) });
    else update({ kept: appendId(s.kept, id) });
  },
};

export function useNotices(): NoticesState {
  return useSyncExternalStore(subscribe, noticesState, noticesState);
}

// Announcements of the given units. Units whose request fails are reported; when every one fails
// the whole request fails with the first failure's message.
export async function fetchAnnouncements(units: ReadonlyArray<{ code: string; courseId: string | number }>): Promise<{ posts: Post[]; failed: string[] }> {
  if (!source) throw new Error("Canvas request failed");
  const from = source;
  const answers = await Promise.allSettled(units.map((u) => from.announcements(u.courseId)));
  const posts: Post[] = [];
  const failed: string[] = [];
  let firstError: unknown = null;
  answers.forEach((answer, i) => {
    const unit = units[i]!.code;
    if (answer.status === "fulfilled") posts.push(...postsOfUnit(unit, answer.value.slice(0, 20)));
    else {
      failed.push(unit);
      firstError ??= answer.reason;
    }
  });
  if (units.length > 0 && failed.length === units.length) {
    throw new Error(firstError instanceof Error && firstError.message ? firstError.message : "Canvas request failed");
  }
  const at = (p: Post) => (p.postedAt ? new Date(p.postedAt).getTime() : -Infinity);
  return { posts: posts.sort((a, b) => at(b) - at(a)), failed };
}

export const canvasUnits = (app: Pick<AppData, "units">) =>
  app.units.filter((u) => u.courseId !== undefined && u.courseId !== null && !u.manual).map((u) => ({ code: u.code, courseId: u.courseId! }));

export const syncAssessments = (app: Pick<AppData, "assessments">): SyncAssessment[] =>
  app.assessments.map((a) => ({ id: a.id, unit: a.unit, name: a.name, due: a.due, mark: a.mark, manual: a.manual, markTyped: a.edited?.mark !== undefined }));

let lastSync: string | null = null;

// After each Canvas sync, once per sync time: fetch the inbox, the files and announcements of
// every Canvas unit, then fold the snapshot taken at the sync time into the digest. A unit whose
// files fail is left out of the new baseline; a failure of the whole step leaves the digest as it was.
export async function refreshNotices(app: Pick<AppData, "units" | "assessments" | "live">): Promise<void> {
  const { live } = app;
  if (!source || live.state !== "live" || !live.canvasConfigured || !live.syncedAt) return;
  const syncedAt = live.syncedAt;
  const syncMs = new Date(syncedAt).getTime();
  if (Number.isNaN(syncMs) || lastSync === syncedAt) return;
  const baseline = getDigest().baseline;
  if (baseline && new Date(baseline.at).getTime() >= syncMs) return;
  lastSync = syncedAt;
  const from = source;
  noticeActions.begin();
  const units = canvasUnits(app);
  try {
    const inbox = from.inbox().then(
      (conversations) => noticeActions.setInbox(conversations),
      () => noticeActions.inboxFailed(),
    );
    // A unit whose files cannot be read is left out of this baseline (it keeps its earlier
    // files) rather than costing the whole sync its changes.
    const files = Promise.all(
      units.map((u) =>
        from.files(u.courseId).then(
          (list) => [[u.code, list] as const],
          () => [],
        ),
      ),
    ).then((lists) => lists.flat());
    const announced = fetchAnnouncements(units);
    const [fileLists, { posts, failed }] = await Promise.all([files, announced]);
    noticeActions.setAnnouncements(posts, failed);
    await inbox;
    noticeActions.done();
    const fetchedFiles = Object.fromEntries(fileLists.map(([code, list]) => [code, Object.fromEntries(list.map((f) => [String(f.id), f.title]))]));
    const fetchedPosts: Record<string, Array<{ title: string; postedAt: string | null }>> = {};
    for (const u of units) if (!failed.includes(u.code)) fetchedPosts[u.code] = [];
    for (const p of posts) fetchedPosts[p.unit]?.push({ title: p.title, postedAt: p.postedAt });
    digestActions.merge(takeSnapshot(syncedAt, syncAssessments(app), { files: fetchedFiles, announcements: fetchedPosts }, getDigest().baseline));
  } catch {
    noticeActions.done();
  }
}

export const noticeBudget = {
  today: (now: Date = new Date()) => spentToday(readLocalJson(SPEND_KEY), now),
  countOne: (now: Date = new Date()) => writeLocalJson(SPEND_KEY, spendOneMore(readLocalJson(SPEND_KEY), now)),
};

// Forgets the page's state (tests).
export function forgetNotices(): void {
  state = null;
  lastSync = null;
  watchers.notify();
}
