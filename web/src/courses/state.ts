import { useMemo, useSyncExternalStore } from "react";
import { heldAssessments, syncAssessments, useApp, useDigest, type AppValue, type PastUnit } from "../frame";
import { averagesOf, readHurdles, readPast, subscribeHurdles, subscribePast } from "./marks";
import { currentProfile, subscribeUniversity, universityInForce } from "./universities";

// The hooks the course screens read their small stores through.

// Marks released on Canvas that the student has not opened yet.
export function useHeld(app: Pick<AppValue, "assessments">): ReadonlySet<string> {
  const digest = useDigest();
  return useMemo(() => heldAssessments(digest, syncAssessments(app)), [digest, app]);
}

// The finished units: those the application data carries and those kept on this computer, the
// kept ones winning where both have the same id.
export function usePast(app: Pick<AppValue, "past">): PastUnit[] {
  const kept = useSyncExternalStore(subscribePast, readPast);
  return useMemo(() => [...app.past.filter((p) => !kept.some((k) => k.id === p.id)), ...kept], [app.past, kept]);
}

export const useHurdles = () => useSyncExternalStore(subscribeHurdles, readHurdles);

// The profile in force, re-read when the university changes.
export function useProfile() {
  useSyncExternalStore(subscribeUniversity, universityInForce);
  return currentProfile();
}

// The averages of the application data, with the unopened marks left out.
export function useAverages() {
  const app = useApp();
  const held = useHeld(app);
  const past = usePast(app);
  const profile = useProfile();
  const averages = useMemo(() => averagesOf(app.units, app.assessments, past, held, profile.scheme), [app.units, app.assessments, past, held, profile]);
  return { app, past, profile, averages, degree: averages.finished ? averages.degree : null };
}
