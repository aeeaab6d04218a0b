import { useSyncExternalStore } from "react";
import { subscribers } from "../subscribers";
import { readLocalJson, writeLocalJson } from "../storage";
import {
  EMPTY_DIGEST,
  markAllSeen as allSeen,
  markSeen as seen,
  mergeSync,
  readDigest,
  reveal as revealItem,
  revealAssessment as revealAll,
  type ChangeKind,
  type Digest,
  type Snapshot,
} from "./digest";

// The page's copy of the digest: read from local storage once, then kept in memory; every change
// is written back whole and announced to subscribers.

export const DIGEST_KEY = "tuvora-digest";

let current: Digest | null = null;
const watchers = subscribers();

export function getDigest(): Digest {
  if (!current) current = readDigest(readLocalJson(DIGEST_KEY));
  return current;
}

function put(next: Digest): void {
  if (next === getDigest()) return;
  current = next;
  writeLocalJson(DIGEST_KEY, next);
  watchers.notify();
}

export const subscribeDigest = watchers.subscribe;

export const digestActions = {
  markAllSeen: () => put(allSeen(getDigest())),
  markSeen: (which: { kinds?: readonly ChangeKind[]; ids?: readonly string[] }) => put(seen(getDigest(), which)),
  reveal: (id: string) => put(revealItem(getDigest(), id)),
  revealAssessment: (assessmentId: string) => put(revealAll(getDigest(), assessmentId)),
  // Folds in a snapshot unless the baseline has meanwhile reached its time.
  merge: (snapshot: Snapshot) => {
    const digest = getDigest();
    const base = digest.baseline ? new Date(digest.baseline.at).getTime() : Number.NaN;
    if (!Number.isNaN(base) && base >= new Date(snapshot.at).getTime()) return;
    put(mergeSync(digest, snapshot));
  },
};

export function useDigest(): Digest {
  return useSyncExternalStore(subscribeDigest, getDigest, getDigest);
}

// Forgets the page's copy, so the next read comes from local storage (tests).
export function forgetDigest(): void {
  current = null;
  watchers.notify();
}

export { EMPTY_DIGEST };
