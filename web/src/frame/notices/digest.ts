// The change digest: after each Canvas sync a snapshot of the student's assessments, course files
// and announcements is compared with the previous one, and what changed is kept until the student
// has seen it. Pure functions; the page-wide copy lives in digestStore.ts.

export type ChangeKind = "mark" | "moved" | "file" | "announcement";

interface ItemBase {
  id: string;
  unit: string;
  title: string;
  at: string;
}

export type ChangeItem =
  | (ItemBase & { kind: "mark"; assessmentId: string; mark: number | string })
  | (ItemBase & { kind: "moved"; assessmentId: string; from: string | null; to: string | null })
  | (ItemBase & { kind: "file" })
  | (ItemBase & { kind: "announcement" });

export type Mark = number | string | null;

export interface SnapshotAssessment {
  unit: string;
  name: string;
  due: string | null;
  mark: Mark;
}

export interface Snapshot {
  v: 1;
  at: string;
  assessments: Record<string, SnapshotAssessment>;
  files: Record<string, Record<string, { title: string }>>;
  announcements: Record<string, Record<string, { title: string; at: string | null }>>;
}

export interface Digest {
  v: 1;
  baseline: Snapshot | null;
  items: ChangeItem[];
  since: string | null;
  revealed: string[];
}

export const MAX_ITEMS = 60;
export const EMPTY_DIGEST: Digest = { v: 1, baseline: null, items: [], since: null, revealed: [] };

const MINUTE = 60_000;

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const isText = (v: unknown): v is string => typeof v === "string";
const isTextOrNull = (v: unknown): v is string | null => v === null || typeof v === "string";
const ms = (iso: string | null | undefined) => (iso ? new Date(iso).getTime() : Number.NaN);

// A mark as Canvas reports it: a finite number, or non-blank text trimmed; anything else is none.
export function cleanMark(value: unknown): Mark {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value === "string") return value.trim() === "" ? null : value.trim();
  return null;
}

export const announcementKey = (postedAt: string | null, title: string) => `${postedAt ?? ""}|${title}`;
export const markItemId = (assessmentId: string) => `mark:${assessmentId}`;
export const movedItemId = (assessmentId: string) => `moved:${assessmentId}`;
export const fileItemId = (unit: string, fileId: string) => `file:${unit}:${fileId}`;
export const announcementItemId = (unit: string, key: string) => `ann:${unit}:${key}`;

const KIND_RANK: Record<ChangeKind, number> = { mark: 0, moved: 1, file: 2, announcement: 3 };

// Newest first; a time that does not parse counts as the oldest.
function newer(a: ChangeItem, b: ChangeItem): number {
  const ta = ms(a.at);
  const tb = ms(b.at);
  const va = Number.isNaN(ta) ? -Infinity : ta;
  const vb = Number.isNaN(tb) ? -Infinity : tb;
  if (va !== vb) return vb - va;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

// Keeps the 60 newest items whatever their kind, then puts them in the order they are shown: by
// kind, newest first, then by id. Reading a stored digest and merging a sync both go through here,
// so neither can trade new announcements for old marks.
export function keepNewest(items: readonly ChangeItem[]): ChangeItem[] {
  const kept = [...items].sort(newer).slice(0, MAX_ITEMS);
  return kept.sort((a, b) => KIND_RANK[a.kind] - KIND_RANK[b.kind] || newer(a, b));
}

function readItem(raw: unknown): ChangeItem | null {
  if (!isRecord(raw)) return null;
  const { id, kind, unit, title, at } = raw;
  if (!isText(id) || !isText(unit) || !isText(title) || !isText(at)) return null;
  const base = { id, unit, title, at };
  switch (kind) {
    case "mark":
      if (!isText(raw.assessmentId) || !(isText(raw.mark) || (typeof raw.mark === "number" && Number.isFinite(raw.mark)))) return null;
      return { ...base, kind, assessmentId: raw.assessmentId, mark: raw.mark };
    case "moved":
      if (!isText(raw.assessmentId) || !isTextOrNull(raw.from) || !isTextOrNull(raw.to)) return null;
      return { ...base, kind, assessmentId: raw.assessmentId, from: raw.from, to: raw.to };
    case "file":
    case "announcement":
      return { ...base, kind };
    default:
      return null;
  }
}

function readNested<T>(raw: unknown, read: (v: unknown) => T | null): Record<string, Record<string, T>> {
  const out: Record<string, Record<string, T>> = {};
  if (!isRecord(raw)) return out;
  for (const [unit, entries] of Object.entries(raw)) {
    if (!isRecord(entries)) continue;
    const inner: Record<string, T> = {};
    for (const [key, value] of Object.entries(entries)) {
      const read_ = read(value);
      if (read_ !== null) inner[key] = read_;
    }
    out[unit] = inner;
  }
  return out;
}

function readSnapshot(raw: unknown): Snapshot | null {
  if (!isRecord(raw) || raw.v !== 1 || !isText(raw.at) || !isRecord(raw.assessments)) return null;
  const assessments: Record<string, SnapshotAssessment> = {};
  for (const [id, a] of Object.entries(raw.assessments)) {
    if (!isRecord(a) || !isText(a.unit) || !isText(a.name)) continue;
    assessments[id] = { unit: a.unit, name: a.name, due: isText(a.due) ? a.due : null, mark: cleanMark(a.mark) };
  }
  return {
    v: 1,
    at: raw.at,
    assessments,
    files: readNested(raw.files, (f) => (isRecord(f) && isText(f.title) ? { title: f.title } : null)),
    announcements: readNested(raw.announcements, (a) => (isRecord(a) && isText(a.title) ? { title: a.title, at: isText(a.at) ? a.at : null } : null)),
  };
}

export function readDigest(raw: unknown): Digest {
  if (!isRecord(raw) || raw.v !== 1) return EMPTY_DIGEST;
  const items = keepNewest((Array.isArray(raw.items) ? raw.items : []).map(readItem).filter((i): i is ChangeItem => i !== null));
  const present = new Set(items.map((i) => i.id));
  const revealed = Array.isArray(raw.revealed) ? [...new Set(raw.revealed.filter((id): id is string => isText(id) && present.has(id)))] : [];
  return {
    v: 1,
    baseline: readSnapshot(raw.baseline),
    items,
    since: items.length > 0 && isText(raw.since) ? raw.since : null,
    revealed,
  };
}

// One assessment as a sync reports it. A mark the student typed in over Canvas's is flagged, so
// that it never reads as released.
export interface SyncAssessment {
  id: string;
  unit: string;
  name: string;
  due: string | null;
  mark?: unknown;
  manual?: boolean;
  markTyped?: boolean;
}

export interface SyncFetched {
  // Per unit code, file id → title, for the units whose files were fetched.
  files: Record<string, Record<string, string>>;
  // Per unit code, the announcements fetched.
  announcements: Record<string, Array<{ title: string; postedAt: string | null }>>;
}

export function takeSnapshot(at: string, assessments: readonly SyncAssessment[], fetched: SyncFetched, previous: Snapshot | null): Snapshot {
  const snapAssessments: Record<string, SnapshotAssessment> = {};
  for (const a of assessments) {
    if (a.manual) continue;
    const mark = a.markTyped ? (previous?.assessments[a.id]?.mark ?? null) : cleanMark(a.mark);
    snapAssessments[a.id] = { unit: a.unit, name: a.name, due: a.due ?? null, mark };
  }
  const files = { ...(previous?.files ?? {}) };
  for (const [unit, list] of Object.entries(fetched.files)) {
    files[unit] = Object.fromEntries(Object.entries(list).map(([id, title]) => [id, { title }]));
  }
  const announcements = { ...(previous?.announcements ?? {}) };
  for (const [unit, posts] of Object.entries(fetched.announcements)) {
    announcements[unit] = Object.fromEntries(posts.map((p) => [announcementKey(p.postedAt, p.title), { title: p.title, at: p.postedAt }]));
  }
  return { v: 1, at, assessments: snapAssessments, files, announcements };
}

// What changed from the previous baseline to a new snapshot taken at `at`. The first sync only
// sets the baseline, and a unit seen for the first time brings no file or announcement items.
export function changesBetween(before: Snapshot | null, after: Snapshot, at: string): ChangeItem[] {
  if (!before) return [];
  const out: ChangeItem[] = [];
  for (const [id, now] of Object.entries(after.assessments)) {
    const then = before.assessments[id];
    if (!then) continue;
    if (then.mark === null && now.mark !== null) {
      out.push({ id: markItemId(id), kind: "mark", unit: now.unit, title: now.name, at, assessmentId: id, mark: now.mark });
    }
    if (now.due !== null) {
      const moved = then.due === null || !(Math.abs(ms(now.due) - ms(then.due)) < MINUTE);
      if (moved) out.push({ id: movedItemId(id), kind: "moved", unit: now.unit, title: now.name, at, assessmentId: id, from: then.due, to: now.due });
    }
  }
  for (const [unit, files] of Object.entries(after.files)) {
    const known = before.files[unit];
    if (!known) continue;
    for (const [fileId, file] of Object.entries(files)) {
      if (!(fileId in known)) out.push({ id: fileItemId(unit, fileId), kind: "file", unit, title: file.title, at });
    }
  }
  for (const [unit, posts] of Object.entries(after.announcements)) {
    const known = before.announcements[unit];
    if (!known) continue;
    for (const [key, post] of Object.entries(posts)) {
      if (key in known) continue;
      const postedAt = post.at && !Number.isNaN(ms(post.at)) ? post.at : at;
      out.push({ id: announcementItemId(unit, key), kind: "announcement", unit, title: post.title, at: postedAt });
    }
  }
  return out;
}

const withinMinute = (a: string | null, b: string | null) => a !== null && b !== null && Math.abs(ms(a) - ms(b)) < MINUTE;

// Folds a sync into the digest: a due date that moves again keeps its first "from", and one that
// moves back to it within a minute leaves nothing; every other change replaces the item with its id.
export function mergeSync(digest: Digest, snapshot: Snapshot): Digest {
  const before = digest.baseline;
  const changes = changesBetween(before, snapshot, snapshot.at);
  const items = new Map(digest.items.map((i) => [i.id, i]));
  for (const change of changes) {
    const existing = items.get(change.id);
    if (change.kind === "moved" && existing?.kind === "moved") {
      if (withinMinute(change.to, existing.from)) items.delete(change.id);
      else items.set(change.id, { ...change, from: existing.from });
      continue;
    }
    items.set(change.id, change);
  }
  const kept = keepNewest([...items.values()]);
  const present = new Set(kept.map((i) => i.id));
  const since = kept.length === 0 ? null : digest.items.length > 0 && digest.since ? digest.since : (before?.at ?? snapshot.at);
  return { v: 1, baseline: snapshot, items: kept, since, revealed: digest.revealed.filter((id) => present.has(id)) };
}

export function markAllSeen(digest: Digest): Digest {
  if (digest.items.length === 0 && digest.since === null && digest.revealed.length === 0) return digest;
  return { ...digest, items: [], since: null, revealed: [] };
}

export function markSeen(digest: Digest, which: { kinds?: readonly ChangeKind[]; ids?: readonly string[] }): Digest {
  const kinds = new Set(which.kinds ?? []);
  const ids = new Set(which.ids ?? []);
  const items = digest.items.filter((i) => !kinds.has(i.kind) && !ids.has(i.id));
  if (items.length === digest.items.length) return digest;
  const present = new Set(items.map((i) => i.id));
  return { ...digest, items, since: items.length === 0 ? null : digest.since, revealed: digest.revealed.filter((id) => present.has(id)) };
}

export function reveal(digest: Digest, id: string): Digest {
  if (digest.revealed.includes(id) || !digest.items.some((i) => i.id === id && i.kind === "mark")) return digest;
  return { ...digest, revealed: [...digest.revealed, id] };
}

export function revealAssessment(digest: Digest, assessmentId: string): Digest {
  const ids = digest.items.filter((i) => i.kind === "mark" && i.assessmentId === assessmentId && !digest.revealed.includes(i.id)).map((i) => i.id);
  return ids.length === 0 ? digest : { ...digest, revealed: [...digest.revealed, ...ids] };
}

// The assessments whose mark is held back: a mark item not yet opened, or a Canvas mark that has
// appeared since the baseline was taken (a release the next sync will record).
export function heldAssessments(digest: Digest, assessments: readonly SyncAssessment[]): Set<string> {
  const held = new Set<string>();
  for (const item of digest.items) if (item.kind === "mark" && !digest.revealed.includes(item.id)) held.add(item.assessmentId);
  const base = digest.baseline?.assessments;
  if (base) {
    for (const a of assessments) {
      if (a.manual || a.markTyped) continue;
      const then = base[a.id];
      if (then && then.mark === null && cleanMark(a.mark) !== null) held.add(a.id);
    }
  }
  return held;
}

// The digest as screens show it: without the items the student hid, and without items of
// assessments or units that a predicate says are not for the student.
export function shownDigest(digest: Digest, hidden: ReadonlySet<string>, notForMe?: (item: ChangeItem) => boolean): Digest {
  const items = digest.items.filter((i) => !hidden.has(i.id) && !notForMe?.(i));
  return items.length === digest.items.length ? digest : { ...digest, items };
}
