// The timetable snapshot the notch card draws: two days of classes, study blocks and breaks, what
// is due, the unit Wemi works on and the recording in progress. The card never computes anything
// itself, so everything it shows is settled here, in epoch milliseconds and ready to draw.

export const TONE_HUES: Record<string, string> = {
  olive: "#A0DF49",
  green: "#5AE266",
  teal: "#52E0BD",
  cyan: "#79C2E7",
  blue: "#9393EC",
  violet: "#C48EEB",
  magenta: "#EA86D9",
  rose: "#EA8AA2",
};

export interface NotchSlot {
  title: string;
  unit: string | null;
  label: string | null;
  place: string | null;
  start: number;
  end: number;
  hue: string | null;
  id?: string;
  goal?: string;
  started?: number | null;
  paused?: number | null;
  answered?: boolean;
}

export interface NotchDue {
  title: string;
  unit: string | null;
  label: string | null;
  at: number;
}

export interface NotchContent {
  classes: NotchSlot[];
  blocks: NotchSlot[];
  breaks: NotchSlot[];
  due: NotchDue[];
  unit: string | null;
  unitLabel: string | null;
  tzOffsetMin: number;
  ask: boolean;
  recording: { label: string; started: number } | null;
}

export interface ContentClass {
  title: string;
  unit: string | null;
  start: string;
  end: string;
  allDay?: boolean;
  location?: string;
}

// A study block as the study plan keeps it: a local date and clock times.
export interface ContentBlock {
  id: string;
  title: string;
  unit: string | null;
  date: string;
  start: string;
  end: string;
  goal?: string;
  started?: number | null;
  paused?: number | null;
  answered?: boolean;
}

export interface ContentBreak {
  title: string;
  start: number;
  end: number;
}

export interface ContentAssessment {
  name: string;
  unit: string;
  due: string | null;
  status: string;
}

export interface ContentInput {
  now: Date;
  classes: readonly ContentClass[];
  blocks: readonly ContentBlock[];
  breaks: readonly ContentBreak[];
  assessments: readonly ContentAssessment[];
  // The unit's display name, or the code itself.
  displayName: (code: string) => string;
  tone: (code: string) => string | null;
  unit: string | null;
  ask: boolean;
  recording: { label: string; started: number } | null;
}

const DAY = 86_400_000;

export function dayStart(now: Date): number {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
}

// "YYYY-MM-DD" and "H:MM" as local time; NaN when either is not a real date or time.
export function localMoment(date: string, time: string): number {
  const d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  const t = /^(\d{1,2}):(\d{2})$/.exec(time);
  if (!d || !t) return NaN;
  const [y, m, day, h, min] = [Number(d[1]), Number(d[2]), Number(d[3]), Number(t[1]), Number(t[2])];
  if (m < 1 || m > 12 || day < 1 || day > 31 || h > 23 || min > 59) return NaN;
  const at = new Date(y, m - 1, day, h, min);
  return at.getMonth() === m - 1 ? at.getTime() : NaN;
}

export function buildNotchContent(input: ContentInput): NotchContent {
  const from = dayStart(input.now);
  const to = from + 2 * DAY;
  const inWindow = (t: number) => t >= from && t < to;
  const hue = (unit: string | null) => (unit ? (TONE_HUES[input.tone(unit) ?? ""] ?? null) : null);
  const label = (unit: string | null) => {
    if (!unit) return null;
    const name = input.displayName(unit);
    return name !== unit ? name : null;
  };
  const classes = input.classes
    .filter((c) => !c.allDay)
    .map((c) => ({ c, start: Date.parse(c.start), end: Date.parse(c.end) }))
    .filter(({ start }) => Number.isFinite(start) && inWindow(start))
    .sort((a, b) => a.start - b.start)
    .map(({ c, start, end }) => ({
      title: c.title,
      unit: c.unit ?? null,
      label: label(c.unit ?? null),
      place: c.location || null,
      start,
      end: Number.isFinite(end) ? Math.max(start, end) : start,
      hue: hue(c.unit ?? null),
    }));
  const blocks = input.blocks
    .map((b) => ({ b, start: localMoment(b.date, b.start), end: localMoment(b.date, b.end) }))
    .filter(({ start, end }) => Number.isFinite(start) && Number.isFinite(end) && inWindow(start))
    .sort((a, b) => a.start - b.start)
    .map(({ b, start, end }) => {
      const slot: NotchSlot = {
        title: b.title,
        unit: b.unit,
        label: label(b.unit),
        place: null,
        start,
        end: Math.max(start, end),
        hue: hue(b.unit),
        id: b.id,
        started: b.started ?? null,
        paused: b.paused ?? null,
        answered: b.answered === true,
      };
      const goal = b.goal?.trim();
      if (goal) slot.goal = goal;
      return slot;
    });
  const breaks = input.breaks
    .filter((b) => b.end > b.start && inWindow(b.start))
    .sort((a, b) => a.start - b.start)
    .map((b) => ({ title: b.title, unit: null, label: null, place: null, start: b.start, end: b.end, hue: null }));
  const now = input.now.getTime();
  const due = input.assessments
    .filter((a) => a.due && a.status !== "submitted" && a.status !== "marked")
    .map((a) => ({ a, at: Date.parse(a.due!) }))
    .filter(({ at }) => Number.isFinite(at) && at > now - DAY)
    .sort((x, y) => x.at - y.at)
    .slice(0, 10)
    .map(({ a, at }) => ({ title: a.name, unit: a.unit, label: label(a.unit), at }));
  return {
    classes,
    blocks,
    breaks,
    due,
    unit: input.unit,
    unitLabel: label(input.unit),
    // getTimezoneOffset counts minutes west of UTC; the card wants them east.
    tzOffsetMin: -input.now.getTimezoneOffset(),
    ask: input.ask,
    recording: input.recording,
  };
}

// Publishes only when the snapshot's text changed since the last one sent.
export function changedOnly<T>(send: (value: T) => void): (value: T) => void {
  let last: string | null = null;
  return (value) => {
    const text = JSON.stringify(value);
    if (text === last) return;
    last = text;
    send(value);
  };
}
