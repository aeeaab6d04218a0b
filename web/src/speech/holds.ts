import { speechErrorText, type SpeechErrorCode } from "./errors";

// A lecture recording holds the microphone as "recording"; dictation, tutoring and the voice loop as
// "other".
export type HoldKind = "recording" | "other";

// How many uses of each kind hold the microphone in this page. A reload starts again from nothing,
// together with the native session, which the shell ends when a page starts loading.
export const micHolds: { readonly recording: number; readonly other: number } = { recording: 0, other: 0 };
const counts = micHolds as { recording: number; other: number };

// Takes a hold and answers its release, which gives the hold back the first time only, so a use that
// ends by more than one path (its "ended" message and its own stop) never frees another use's hold.
export function takeHold(kind: HoldKind): () => void {
  counts[kind] += 1;
  let held = true;
  return () => {
    if (!held) return;
    held = false;
    counts[kind] -= 1;
  };
}

// Why a start of this kind may not take the microphone now, or null. A recording shuts out every other
// use; other uses shut out a recording but may overlap each other (the native side then replaces the
// older session, whose owner hears "interrupted").
export function micConflict(kind: HoldKind): SpeechErrorCode | null {
  if (counts.recording > 0) return "recording_in_progress";
  if (kind === "recording" && counts.other > 0) return "microphone_busy";
  return null;
}

// The sentence for `micConflict`, so a feature can say why before it shows a listening state.
export function micBusyMessage(kind: HoldKind): string | null {
  const code = micConflict(kind);
  return code ? speechErrorText(code) : null;
}
