import type { LiveAiRoute } from "./aiLive";
import type { Tone } from "../ui";

// The student's course data as the frame reads it. The courses feature owns these records and
// fills them from Canvas, the timetable and what the student types in; the frame only reads them.

export type AssessmentStatus = "todo" | "doing" | "submitted" | "marked";
export type AssessmentKind = "exam" | "quiz" | "assignment" | "participation" | "other";
export type Stream = "lecture" | "tutorial";

export interface Unit {
  // The unit's key, stable and upper-case.
  code: string;
  // How the code is shown, when it differs from the key; empty for a unit without a code.
  label?: string;
  name: string;
  courseId?: number | string;
  manual?: boolean;
  // The unit's current total in percent.
  score?: number | null;
  // Canvas's own total, kept when the student's edits changed the score.
  canvasScore?: number | null;
  scoreFromEdits?: boolean;
  campus?: string;
}

export type EditableField = "name" | "weight" | "mark" | "due" | "kind" | "final" | "hurdle" | "excluded";

// One assessment as the lists show it: Canvas's or the student's, with the student's corrections
// laid over it. `edited` keeps, for each corrected field, what Canvas said.
export interface Assessment {
  id: string;
  unit: string;
  name: string;
  // An ISO 8601 instant, or null when no date is out yet.
  due: string | null;
  dueText?: string;
  weight: number | null;
  group?: string;
  groupWork?: boolean;
  status: AssessmentStatus;
  // Percent, or Canvas's grade text when there is no score.
  mark?: number | string | null;
  url?: string;
  kind?: AssessmentKind;
  final?: boolean;
  hurdle?: boolean;
  excluded?: boolean;
  note?: string;
  manual?: boolean;
  ai?: string;
  edited?: Partial<Record<EditableField, { canvas: unknown }>>;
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

// The timetable as it is kept: the classes read from a calendar feed or file, and where they came
// from. The data provider hands it out as `Timetable` above, classes matched to units.
export interface TimetableEvent {
  uid: string;
  start: string;
  end: string;
  title: string;
  unit?: string;
  where?: string;
  allDay?: true;
}

export interface TimetableSource {
  kind: "subscription" | "file";
  label: string;
  url?: string;
  importedAt: string;
}

export interface StoredTimetable {
  events: TimetableEvent[];
  source: TimetableSource;
}

// A unit finished in an earlier semester, as the transcript gives it.
export interface PastUnit {
  id: string;
  code: string;
  name: string;
  mark: number;
  // Credit points, above 0 and at most 48.
  credit: number;
  term: string;
}

export type LiveStateName = "empty" | "syncing" | "live" | "error";

export interface LiveState {
  state: LiveStateName;
  desktop: boolean;
  canvasConfigured: boolean;
  syncedAt: string | null;
  // True when the AI route is the student's own key or the hosted allowance.
  ai: boolean;
  // The route with its allowance, the models in use and whether the last key check was refused;
  // absent until the AI feature has read them.
  aiRoute?: LiveAiRoute | null;
  models?: { quick: string; deep: string } | null;
  keyRejected?: boolean;
  vault: { name: string; notes: number } | null;
  me: { name: string } | null;
  error?: string | null;
  timetableError?: string | null;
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

// A manual assessment as the student types it.
export interface AssessmentFields {
  unit: string;
  name: string;
  kind: AssessmentKind;
  due: string | null;
  weight: number | null;
  note?: string;
}

// The corrections that can lie over an assessment; null takes a field's correction away.
export type AssessmentPatch = Partial<{
  name: string | null;
  weight: number | null;
  mark: number | null;
  due: string | null;
  kind: AssessmentKind | null;
  final: boolean | null;
  hurdle: boolean | null;
  excluded: boolean | null;
}>;

export type UnitResult = { ok: true; unit: Unit } | { ok: false; field: "name" | "code"; message: string };

// Which assessments and which streams the student said are not theirs.
export interface NotMineRecord {
  ids: string[];
  streams: Record<string, string[]>;
  answered: string[];
}

// The student's course operations. Screens never write the course stores themselves; they call
// these. Outside the courses feature (tests with a fixed record) they change nothing.
export interface AppOperations {
  setStatus(id: string, status: AssessmentStatus): void;
  setMark(id: string, mark: number | null): void;
  overrideAssessment(id: string, fields: AssessmentPatch): void;
  overrideAssessments(patch: Record<string, AssessmentPatch>): void;
  resetOverrides(id: string): void;
  addAssessment(fields: AssessmentFields): string;
  editAssessment(id: string, fields: AssessmentFields): void;
  removeAssessment(id: string): void;
  addUnits(list: ReadonlyArray<{ code: string; name: string }>): UnitResult[];
  editUnit(code: string, fields: { code: string; name: string }): UnitResult;
  removeUnit(code: string): number;
  addPast(list: ReadonlyArray<Omit<PastUnit, "id">>): void;
  editPast(id: string, fields: Partial<Omit<PastUnit, "id">>): void;
  removePast(id: string): void;
  setNotForMe(id: string, on: boolean): void;
  setStreams(unit: string, codes: string[] | null): void;
  statusLock(id: string): string | null;
  decideSuggestion(key: string, value: unknown): void;
  addCapture(item: unknown): void;
  setCleaned(flag: boolean): void;
  setTimetable(timetable: StoredTimetable | null): void;
  subscribeTimetable(url: string, label?: string): Promise<StoredTimetable>;
}

// What `useApp` answers: the data, the unit colours, the toast line and the operations.
export interface AppValue extends AppData, AppOperations {
  notForMe: Assessment[];
  notMine: NotMineRecord;
  outlineRules: never[];
  suggestions: Record<string, unknown>;
  captures: unknown[];
  cleaned: boolean;
  unitTone(code: string): Tone | null;
  toastMessage: string | null;
  toastUndo: (() => void) | null;
  clearToast(): void;
  toast(message: string, undo?: () => void): void;
  // Reads the status again (Canvas, the AI route, the models, the notes folder) and syncs Canvas.
  refresh(): Promise<void>;
  // Reads the AI route again past the native cache and keeps it when it changed.
  recheckAi(): Promise<void>;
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
  // Whether the university asks students to acknowledge their use of AI.
  aiAcknowledgement?: boolean;
}

// A university of the registry as the setup lists it.
export interface UniversityListing extends University {
  canvasHost: string | null;
  // The sentences that say how to copy the timetable's calendar link, when Tuvora knows them.
  timetableSteps: string[] | null;
  // What the university calls its timetable ("the University timetable"), when Tuvora knows it.
  timetableName?: string | null;
}
