// The one home of every card's schedule: a JSON object in the web view's local storage, keyed by
// card key. It never fails a caller: unreadable text reads as empty and write errors are dropped.
import { readLocal, subscribers, writeLocal } from "../frame";
import { isDay } from "./days";
import type { ReviewState } from "./reviewState";
import { isFsrs, toFsrs, type ReviewStore } from "./scheduler";

export const STORE_KEY = "tuvora-revise-sr";
export const BACKUP_KEY = "tuvora-revise-sr-sm2";

const changes = subscribers();
export const onStoreChange = changes.subscribe;

let cache: { raw: string | null; store: ReviewStore; converts: boolean } | null = null;

function usable(value: unknown): value is ReviewState {
  if (!value || typeof value !== "object") return false;
  const v = value as Record<string, unknown>;
  return typeof v.due === "string" && typeof v.interval === "number" && typeof v.ease === "number";
}

export function parseStore(raw: string | null): { store: ReviewStore; converts: boolean } {
  let parsed: unknown = null;
  try {
    parsed = raw === null ? null : JSON.parse(raw);
  } catch {
    parsed = null;
  }
  const store: ReviewStore = {};
  let converts = false;
  if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) {
    for (const [key, value] of Object.entries(parsed)) {
      if (!usable(value)) continue;
      const converted = toFsrs(value);
      if (converted !== value && isDay(value.due) && !isFsrs(value)) converts = true;
      store[key] = converted;
    }
  }
  return { store, converts };
}

function current(): { raw: string | null; store: ReviewStore; converts: boolean } {
  const raw = readLocal(STORE_KEY);
  if (!cache || cache.raw !== raw) cache = { raw, ...parseStore(raw) };
  return cache;
}

// The store as it stands (a copy the caller may change).
export function readStore(): ReviewStore {
  return { ...current().store };
}

// Writes the whole store. The first write after SM-2 states were converted keeps the text as it
// was, once, so the older schedules can be recovered.
export function writeStore(store: ReviewStore): void {
  const before = current();
  if (before.converts && before.raw !== null && !readLocal(BACKUP_KEY)) writeLocal(BACKUP_KEY, before.raw);
  const raw = JSON.stringify(store);
  if (writeLocal(STORE_KEY, raw)) cache = { raw, store: { ...store }, converts: false };
  changes.notify();
}

// On first use: when the stored text holds states to convert, the converted store is written once.
export function settleStore(): void {
  const now = current();
  if (now.converts) writeStore(now.store);
}

export function updateStore(change: (store: ReviewStore) => ReviewStore | null): void {
  const next = change(readStore());
  if (next) writeStore(next);
}
