import { useSyncExternalStore } from "react";
import { readLocal, removeLocal, writeLocal } from "../storage";

// Whether chats start in incognito. The Memory section's switch sets it; the assistant layer reads
// it once per page load. Every window follows a change: this one through its subscribers, the
// others through the storage event.

export const INCOGNITO_DEFAULT_KEY = "tuvora-incognito-default";

const listeners = new Set<() => void>();

// Only the exact value "on" counts.
export function readIncognitoDefault(): boolean {
  return readLocal(INCOGNITO_DEFAULT_KEY) === "on";
}

export function setIncognitoDefault(on: boolean): void {
  if (on) writeLocal(INCOGNITO_DEFAULT_KEY, "on");
  else removeLocal(INCOGNITO_DEFAULT_KEY);
  for (const listener of [...listeners]) listener();
}

// Calls `listener` after every change, from this window or another. Answers the unsubscribe.
export function subscribeIncognitoDefault(listener: () => void): () => void {
  listeners.add(listener);
  const onStorage = (e: StorageEvent) => {
    // A null key means the whole storage was cleared.
    if (e.key === INCOGNITO_DEFAULT_KEY || e.key === null) listener();
  };
  window.addEventListener("storage", onStorage);
  return () => {
    listeners.delete(listener);
    window.removeEventListener("storage", onStorage);
  };
}

export function useIncognitoDefault(): boolean {
  return useSyncExternalStore(subscribeIncognitoDefault, readIncognitoDefault, () => false);
}

let applied = false;

// Once per page load: a stored default of on switches the assistant's incognito on. Answers
// whether it did.
export function applyIncognitoDefaultOnce(setIncognito: (on: boolean) => void): boolean {
  if (applied) return false;
  applied = true;
  if (!readIncognitoDefault()) return false;
  setIncognito(true);
  return true;
}

// For tests: the next call of `applyIncognitoDefaultOnce` acts again.
export function resetIncognitoDefaultApplied(): void {
  applied = false;
}
