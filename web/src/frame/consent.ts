// The student's confirmation that they may record where they record: the time of it in local
// storage "tuvora-recording-consent". The top bar, the popover and the settings share it. When
// storage refuses the write, the consent lasts for this page only.
import { readLocal, removeLocal, watchLocal, writeLocal } from "./storage";

export const CONSENT_KEY = "tuvora-recording-consent";
export const CONSENT_LABEL = "I'll only record where I'm allowed to";
export const CONSENT_WARNING =
  "Recording people without their consent can be against the law and your uni's rules. Only record classes and meetings where you're allowed to.";

export const CONSENT_REMINDER = "Only record where you're allowed to.";
export const CONSENT_REFUSAL = "Press Record in Tuvora's top bar once to confirm you're allowed to record.";

let fallback = false;
const listeners = new Set<() => void>();
const notify = () => {
  for (const l of [...listeners]) l();
};

export function hasRecordingConsent(): boolean {
  if (fallback) return true;
  const value = readLocal(CONSENT_KEY);
  return value !== null && value !== "";
}

export function giveRecordingConsent(now: Date = new Date()): void {
  fallback = !writeLocal(CONSENT_KEY, now.toISOString());
  notify();
}

export function withdrawRecordingConsent(): void {
  fallback = false;
  removeLocal(CONSENT_KEY);
  notify();
}

export function subscribeRecordingConsent(listener: () => void): () => void {
  listeners.add(listener);
  const unwatch = watchLocal(CONSENT_KEY, listener);
  return () => {
    listeners.delete(listener);
    unwatch();
  };
}
