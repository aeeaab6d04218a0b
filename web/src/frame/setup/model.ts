// The setup's record and its rules: the stored record and how older ones read, where a visit
// resumes, the moves between steps, the address's query and when the setup opens by itself.
// Nothing here touches storage or the page.

export const SETUP_STEPS = ["welcome", "canvas", "study", "notes", "ai", "finish"] as const;
export type SetupStep = (typeof SETUP_STEPS)[number];

export const STEP_LABELS: Record<SetupStep, string> = {
  welcome: "Welcome",
  canvas: "Canvas",
  study: "Timetable",
  notes: "Notes folder",
  ai: "AI",
  finish: "Finish",
};

// The step's name in "Step {i} of 6, {name}".
export const STEP_NAMES: Record<SetupStep, string> = {
  welcome: "welcome",
  canvas: "Canvas",
  study: "timetable",
  notes: "notes folder",
  ai: "AI",
  finish: "finish",
};

export const RECORD_VERSION = 3;

// The stored record, as onboarding.json keeps it.
export interface SetupRecord {
  version: number;
  startedAt: string | null;
  completedAt: string | null;
  lastStep: SetupStep | null;
  skipped: SetupStep[];
}

export const EMPTY_RECORD: SetupRecord = { version: RECORD_VERSION, startedAt: null, completedAt: null, lastStep: null, skipped: [] };

const order = (step: SetupStep) => SETUP_STEPS.indexOf(step);
const inOrder = (steps: Iterable<SetupStep>): SetupStep[] => [...new Set(steps)].sort((a, b) => order(a) - order(b));
export const isStep = (value: unknown): value is SetupStep => typeof value === "string" && (SETUP_STEPS as readonly string[]).includes(value);

// A stored step name as the current version names it: the first version's names all stood for the
// one opening step, the second version's "connect" became the AI step. Unknown names give null.
export function migrateStep(name: unknown, version: number): SetupStep | null {
  if (typeof name !== "string") return null;
  if (version <= 1 && ["claude", "canvas", "notes", "timetable", "notyet"].includes(name)) return "welcome";
  if (version <= 2 && name === "connect") return "ai";
  return isStep(name) ? name : null;
}

const text = (value: unknown): string | null => (typeof value === "string" && value.trim() !== "" ? value : null);

// Reads whatever was stored into a clean record; nothing that was stored can make it fail.
export function cleanRecord(raw: unknown): SetupRecord {
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return { ...EMPTY_RECORD, skipped: [] };
  const r = raw as Record<string, unknown>;
  const version = typeof r.version === "number" && Number.isFinite(r.version) ? r.version : RECORD_VERSION;
  const skipped = Array.isArray(r.skipped) ? r.skipped.map((s) => migrateStep(s, version)).filter((s): s is SetupStep => s !== null) : [];
  return {
    version,
    startedAt: text(r.startedAt),
    completedAt: text(r.completedAt),
    lastStep: migrateStep(r.lastStep, version),
    skipped: inOrder(skipped),
  };
}

// The setup as one visit holds it.
export interface SetupSession {
  step: SetupStep;
  done: SetupStep[];
  skipped: SetupStep[];
  startedAt: string;
  completedAt: string | null;
}

const next = (step: SetupStep): SetupStep => SETUP_STEPS[Math.min(order(step) + 1, SETUP_STEPS.length - 1)]!;
const previous = (step: SetupStep): SetupStep => SETUP_STEPS[Math.max(order(step) - 1, 0)]!;

// Where a visit starts: at the end when the setup was completed, else after the furthest step that
// was done or skipped; the steps before it that were not skipped count as done.
export function hydrate(record: SetupRecord, now: Date): SetupSession {
  const startedAt = record.startedAt ?? now.toISOString();
  let step: SetupStep;
  if (record.completedAt) {
    step = "finish";
  } else {
    const reached = inOrder([...(record.lastStep ? [record.lastStep] : []), ...record.skipped]);
    const last = reached[reached.length - 1];
    step = last ? next(last) : "welcome";
  }
  const skipped = inOrder(record.skipped);
  const done = SETUP_STEPS.filter((s) => order(s) < order(step) && !skipped.includes(s));
  return { step, done, skipped, startedAt, completedAt: record.completedAt };
}

export function resolve(session: SetupSession, step: SetupStep): SetupSession {
  return {
    ...session,
    skipped: session.skipped.filter((s) => s !== step),
    done: inOrder([...session.done, step]),
    step: next(step),
  };
}

// Only the first five steps can be skipped; skipping the last changes nothing.
export function skip(session: SetupSession, step: SetupStep): SetupSession {
  if (step === "finish") return session;
  return {
    ...session,
    skipped: inOrder([...session.skipped, step]),
    done: session.done.filter((s) => s !== step),
    step: next(step),
  };
}

export const goTo = (session: SetupSession, step: SetupStep): SetupSession => ({ ...session, step });
export const back = (session: SetupSession): SetupSession => ({ ...session, step: previous(session.step) });
export const complete = (session: SetupSession, now: Date): SetupSession => ({ ...session, step: "finish", completedAt: now.toISOString() });

// From the start again, keeping when the setup first began.
export const restart = (session: SetupSession, now: Date): SetupSession => ({
  step: "welcome",
  done: [],
  skipped: [],
  completedAt: null,
  startedAt: session.startedAt || now.toISOString(),
});

// The record a session saves.
export function toRecord(session: SetupSession): SetupRecord {
  const reached = inOrder([...session.done, ...session.skipped]);
  return {
    version: RECORD_VERSION,
    startedAt: session.startedAt,
    completedAt: session.completedAt,
    lastStep: reached[reached.length - 1] ?? null,
    skipped: inOrder(session.skipped),
  };
}

const QUERY_STEPS: Record<string, SetupStep> = {
  timetable: "study",
  connect: "canvas",
  claude: "ai",
  key: "ai",
  "canvas-feed": "canvas",
};

// The step a `step=` value opens: a step's own name, a connection's name or an older name.
export function stepFromQuery(value: string | null): SetupStep | null {
  if (value === null) return null;
  if (isStep(value)) return value;
  return QUERY_STEPS[value] ?? null;
}

export interface QueryRequest {
  restart: boolean;
  step: SetupStep | null;
  // Whether the address carried anything that is to be taken off it.
  any: boolean;
}

export function readQuery(search: string): QueryRequest {
  const query = new URLSearchParams(search);
  return { restart: query.get("restart") === "1", step: stepFromQuery(query.get("step")), any: query.has("restart") || query.has("step") };
}

// What the setup needs to know of the student's connections.
export interface SetupLive {
  desktop: boolean;
  canvas: boolean;
  anthropicKey: boolean;
  aiRoute: boolean;
  notesFolder: string | null;
  timetable: boolean;
  // Hosted access was asked for and waits for the maker's approval.
  aiRequested?: boolean;
}

export const nothingConnected = (live: SetupLive) => !live.canvas && !live.anthropicKey && !live.aiRoute && !live.notesFolder && !live.timetable;

// An address with no route of its own: nothing after "#", or just "/".
export function bareAddress(hash: string): boolean {
  const route = hash.replace(/^#/, "");
  return route === "" || route === "/";
}

// Whether the setup opens by itself on a page that started at `startHash`.
export function opensByItself(startHash: string, record: SetupRecord, live: SetupLive): boolean {
  return live.desktop && bareAddress(startHash) && !record.completedAt && nothingConnected(live);
}

export type Skippable = "canvas" | "study" | "notes" | "ai";

const SKIP_SENTENCES: Record<Skippable, string> = {
  canvas: "Units, deadlines and marks stay empty until Canvas is connected.",
  study: "The calendar shows only due dates until a timetable is added.",
  notes: "Notes stay read-only until a folder is set.",
  ai: "Everything except Wemi, rubric checks and flashcards still works.",
};

// What skipping leaves undone, and where it can be set up later.
export function skipNote(steps: readonly Skippable[]): string {
  if (steps.length === 0) return "";
  const place = steps.includes("ai") ? "Settings" : "Settings, under Connections";
  const sentences = steps.map((s) => SKIP_SENTENCES[s]).join(" ");
  return `${sentences} You can set ${steps.length > 1 ? "them" : "it"} up later in ${place}.`;
}

export const skipSentence = (step: Skippable) => SKIP_SENTENCES[step];

// The checks of a typed university name; null when it can be used.
export function universityNameProblem(name: string): string | null {
  const trimmed = name.trim();
  if (trimmed === "") return "Say which university.";
  if ([...trimmed].length > 80) return "Use at most 80 characters.";
  // Control and invisible formatting characters come in with pastes; the account service refuses them.
  if (/[\p{Cc}\p{Cf}\p{Co}\p{Cn}]/u.test(trimmed)) return "Retype the name; it came in with a paste Tuvora cannot send.";
  return null;
}
