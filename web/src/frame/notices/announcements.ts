import { useCallback, useEffect, useRef, useState } from "react";
import { fetchAnnouncements } from "./noticesStore";
import type { Post } from "./notices";

// The announcement reader's loader: the announcements of a set of units, with the last complete
// answer kept for a minute so that opening the reader again shows it at once. An answer in which a
// unit failed is shown but never kept, so the next open asks Canvas again.

export const ANNOUNCEMENT_CACHE_MS = 60_000;

export type AnnouncementLoad =
  | { kind: "loading" }
  | { kind: "ready"; posts: Post[]; failed: string[] }
  | { kind: "error"; message: string };

interface CacheEntry {
  key: string;
  time: number;
  result: { posts: Post[]; failed: string[] };
}

let cache: CacheEntry | null = null;

export type AnnouncementUnit = { code: string; courseId: string | number };

export const announcementsKey = (units: readonly AnnouncementUnit[]) => units.map((u) => u.code).join(",");

// The kept answer for these units, when it is less than a minute old.
export function cachedAnnouncements(units: readonly AnnouncementUnit[], now: number = Date.now()): { posts: Post[]; failed: string[] } | null {
  if (!cache || cache.key !== announcementsKey(units)) return null;
  const age = now - cache.time;
  return age >= 0 && age < ANNOUNCEMENT_CACHE_MS ? cache.result : null;
}

// Reads the units' announcements from Canvas; a complete answer is kept.
export async function loadAnnouncements(units: readonly AnnouncementUnit[], now: () => number = Date.now): Promise<AnnouncementLoad> {
  try {
    const result = await fetchAnnouncements(units);
    if (result.failed.length === 0) cache = { key: announcementsKey(units), time: now(), result };
    return { kind: "ready", ...result };
  } catch (e) {
    const message = e instanceof Error ? e.message.trim() : "";
    return { kind: "error", message: message || "Canvas did not answer" };
  }
}

export function forgetAnnouncementCache(): void {
  cache = null;
}

// The loader as a hook: the kept answer at once on the first request when there is one, else a
// load; `retry` always asks Canvas again. Answers for an earlier set of units are dropped.
export function useAnnouncements(enabled: boolean, units: readonly AnnouncementUnit[]): { load: AnnouncementLoad; retry: () => void } {
  const key = announcementsKey(units);
  const [load, setLoad] = useState<AnnouncementLoad>(() => {
    const kept = enabled ? cachedAnnouncements(units) : null;
    return kept ? { kind: "ready", ...kept } : { kind: "loading" };
  });
  const [round, setRound] = useState(0);
  const unitsRef = useRef(units);
  unitsRef.current = units;
  useEffect(() => {
    if (!enabled) return;
    let current = true;
    const kept = round === 0 ? cachedAnnouncements(unitsRef.current) : null;
    if (kept) {
      setLoad({ kind: "ready", ...kept });
      return;
    }
    setLoad({ kind: "loading" });
    void loadAnnouncements(unitsRef.current).then((answer) => current && setLoad(answer));
    return () => {
      current = false;
    };
  }, [enabled, key, round]);
  const retry = useCallback(() => setRound((r) => r + 1), []);
  return { load, retry };
}
