import type { Tone } from "../ui";

// The student's course data as the frame reads it. The courses feature owns these records and
// fills them from Canvas, the timetable and what the student types in; the frame only reads them.

export type AssessmentStatus = "todo" | "doing" | "submitted" | "marked";
export type AssessmentKind = "exam" | "quiz" | "assignment" | "participation" | "other";
export type Stream = "lecture" | "tutorial";

export interface Unit {
  // The unit's key, stable and upper-case.
  code: string;
  // How the code is shown, when it differs from the key.
  label?: string;
  name: string;
  courseId?: number | string;
  manual?: boolean;
  score?: number | null;
}

export interface Assessment {
  id: string;
  unit: string;
  name: string;
  // An ISO 8601 instant, or null when no date is out yet.
  due: string | null;
  weight: number | null;
  status: AssessmentStatus;
  kind?: AssessmentKind;
  hurdle?: boolean;
  manual?: boolean;
  mark?: number | string | null;
  // A mark the student typed in over Canvas's, when there is one.
  editedMark?: number | string | null;
}

// One class of the timetable. Times are ISO 8601 instants.
export interface ClassEvent {
  id?: string;
  unit: string | null;
  title: string;
  start: string;
  end: string;
  allDay?: boolean;
  location?: string;
  week?: number | null;
  stream?: Stream | null;
}

export interface Timetable {
  events: ClassEvent[];
}

export interface PastUnit {
  id: string;
  code: string;
  name: string;
  mark: number | null;
}

export type LiveStateName = "empty" | "syncing" | "live" | "error";

export interface LiveState {
  state: LiveStateName;
  desktop: boolean;
  canvasConfigured: boolean;
  syncedAt: string | null;
  ai: boolean;
  vault: { name: string; notes: number } | null;
  me: { name: string } | null;
}

// The data part of the application context: what a provider loads and keeps up to date.
export interface AppData {
  today: Date;
  units: Unit[];
  assessments: Assessment[];
  timetable: Timetable | null;
  past: PastUnit[];
  live: LiveState;
}

// What `useApp` answers: the data, the unit colours and the toast line.
export interface AppValue extends AppData {
  unitTone(code: string): Tone | null;
  toastMessage: string | null;
  toastUndo: (() => void) | null;
  clearToast(): void;
  toast(message: string, undo?: () => void): void;
}

// The class on now, as the redirects of old lecture links need it.
export interface CurrentClass {
  unit: string;
  week: number | null;
  stream: Stream;
}

export interface University {
  id: string;
  short: string;
  name: string;
}
