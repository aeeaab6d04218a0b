import type { AppData, LiveState } from "./types";

// What the frame shows before any course data exists: no units, no assessments, no timetable,
// Canvas not connected. Screens show their empty states for it.
export function emptyLiveState(desktop: boolean): LiveState {
  return { state: "empty", desktop, canvasConfigured: false, syncedAt: null, ai: false, vault: null, me: null };
}

export function emptyAppData(now: Date = new Date(), desktop = false): AppData {
  return { today: now, units: [], assessments: [], timetable: null, past: [], live: emptyLiveState(desktop) };
}
