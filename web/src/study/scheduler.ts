// When each card is next shown: FSRS-6 grading with the SM-2 fields carried beside it, conversion of
// SM-2-only states, the pull-forward before an exam, and the card list with its due queue.
import { addDays, daysBetween, isDay } from "./days";
import { isPristine, newState, type ReviewState } from "./reviewState";
import { collapse, frontKey, weekOfSetPath, type StudySet, type WeekCard } from "./sets";

// The published FSRS-6 default parameters w0..w20.
export const W = [
  0.212, 1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001, 1.8722, 0.1666, 0.796, 1.4835, 0.0614, 0.2629, 1.6483, 0.6014, 1.8729, 0.5425,
  0.0912, 0.0658, 0.1542,
] as const;
const DECAY = -W[20];
const FACTOR = Math.pow(0.9, 1 / DECAY) - 1;
const RETENTION = 0.9;
export const MIN_STABILITY = 0.001;
export const MAX_STABILITY = 36500;
export const MAX_INTERVAL = 36500;

export const GRADES = { again: 1, hard: 3, good: 4, easy: 5 } as const;
export type Grade = 1 | 3 | 4 | 5;

const clamp = (x: number, a: number, b: number) => Math.min(b, Math.max(a, x));
const round4 = (x: number) => Math.round(x * 10_000) / 10_000;
const round2 = (x: number) => Math.round(x * 100) / 100;

export const ratingOf = (grade: number): number => (grade < 3 ? 1 : grade === 3 ? 2 : grade === 4 ? 3 : 4);

export const retrievability = (t: number, s: number) => Math.pow(1 + (FACTOR * t) / s, DECAY);
export const intervalFor = (s: number) => (s / FACTOR) * (Math.pow(RETENTION, 1 / DECAY) - 1);
const initialStability = (g: number) => Math.max(MIN_STABILITY, W[g - 1]);
const initialDifficultyRaw = (g: number) => W[4] - Math.exp(W[5] * (g - 1)) + 1;
const initialDifficulty = (g: number) => clamp(initialDifficultyRaw(g), 1, 10);

function nextDifficulty(d: number, g: number): number {
  const next = d - (W[6] * (g - 3) * (10 - d)) / 9;
  return clamp(W[7] * initialDifficultyRaw(4) + (1 - W[7]) * next, 1, 10);
}

function recallStability(d: number, s: number, r: number, g: number): number {
  const h = g === 2 ? W[15] : 1;
  const b = g === 4 ? W[16] : 1;
  return clamp(s * (1 + Math.exp(W[8]) * (11 - d) * Math.pow(s, -W[9]) * (Math.exp((1 - r) * W[10]) - 1) * h * b), MIN_STABILITY, MAX_STABILITY);
}

function forgetStability(d: number, s: number, r: number): number {
  const long = W[11] * Math.pow(d, -W[12]) * (Math.pow(s + 1, W[13]) - 1) * Math.exp((1 - r) * W[14]);
  return clamp(Math.min(long, s / Math.exp(W[17] * W[18])), MIN_STABILITY, MAX_STABILITY);
}

function sameDayStability(s: number, g: number): number {
  let multiplier = Math.exp(W[17] * (g - 3 + W[18])) * Math.pow(s, -W[19]);
  if (g >= 2) multiplier = Math.max(1, multiplier);
  return clamp(s * multiplier, MIN_STABILITY, MAX_STABILITY);
}

const finite = (x: unknown): x is number => typeof x === "number" && Number.isFinite(x);

export const isFsrs = (s: ReviewState): boolean =>
  finite(s.stability) && s.stability > 0 && finite(s.difficulty) && s.difficulty >= 1 && s.difficulty <= 10 && isDay(s.last);

// An SM-2-only state as an FSRS state: the interval becomes the stability and the ease the difficulty
// that would have given that growth.
export function toFsrs(s: ReviewState): ReviewState {
  if (isFsrs(s) || (isPristine(s) && !isFsrs(s)) || !isDay(s.due)) return s;
  const n = finite(s.interval) ? Math.max(1, Math.round(s.interval)) : 1;
  const ease = finite(s.ease) ? s.ease : 1.3;
  const stability = clamp(n, MIN_STABILITY, MAX_STABILITY);
  const k = Math.exp(W[8]) * (Math.exp((1 - RETENTION) * W[10]) - 1);
  const difficulty = round4(clamp(11 - Math.max(ease - 1, 0) / (k * Math.pow(stability, -W[9])), 1, 10));
  return { ...s, stability, difficulty, last: addDays(s.due, -n) };
}

const count = (x: unknown) => (finite(x) && x >= 0 ? Math.floor(x) : 0);

// The SM-2 step, which keeps ease, reps and lapses meaningful beside FSRS.
export function sm2Step(state: ReviewState, grade: number, today: string): ReviewState {
  const ease = finite(state.ease) ? Math.max(1.3, state.ease) : 2.5;
  const reps = count(state.reps);
  const lapses = count(state.lapses);
  if (grade < 3) return { ...state, due: addDays(today, 1), interval: 1, ease: Math.max(1.3, round2(ease - 0.2)), reps: 0, lapses: lapses + 1, lastGrade: grade };
  const nextReps = reps + 1;
  const interval = nextReps === 1 ? 1 : nextReps === 2 ? 6 : Math.max(1, Math.round(count(state.interval) * ease));
  const q = 5 - grade;
  return {
    ...state,
    due: addDays(today, interval),
    interval,
    ease: Math.max(1.3, round2(ease + (0.1 - q * (0.08 + q * 0.02)))),
    reps: nextReps,
    lapses,
    lastGrade: grade,
  };
}

export function gradeCard(state: ReviewState | null | undefined, grade: Grade, today: string): ReviewState {
  const start = state && typeof state === "object" ? state : newState(today);
  const g = ratingOf(grade);
  const s = toFsrs(start);
  let stability: number;
  let difficulty: number;
  if (!isFsrs(s)) {
    stability = initialStability(g);
    difficulty = initialDifficulty(g);
  } else {
    const oldS = s.stability as number;
    const oldD = s.difficulty as number;
    const t = Math.max(0, daysBetween(s.last as string, today));
    difficulty = nextDifficulty(oldD, g);
    stability = t === 0 ? sameDayStability(oldS, g) : g === 1 ? forgetStability(oldD, oldS, retrievability(t, oldS)) : recallStability(oldD, oldS, retrievability(t, oldS), g);
  }
  stability = clamp(round4(stability), MIN_STABILITY, MAX_STABILITY);
  difficulty = clamp(round4(difficulty), 1, 10);
  const interval = grade < 3 ? 1 : clamp(Math.round(intervalFor(stability)), 1, MAX_INTERVAL);
  const sm2 = sm2Step(start, grade, today);
  return {
    due: addDays(today, interval),
    interval,
    ease: sm2.ease,
    reps: sm2.reps,
    lapses: sm2.lapses,
    lastGrade: grade,
    stability,
    difficulty,
    last: today,
  };
}

// 32-bit FNV-1a over UTF-16 code units.
export function fnv1a32(text: string): number {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return h >>> 0;
}

// 32-bit djb2 over UTF-16 code units.
export function djb2(text: string): number {
  let h = 5381;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 33) + text.charCodeAt(i)) >>> 0;
  return h >>> 0;
}

// Two hex digits per byte from a table: number-to-text with padding costs more than the hashing
// itself when the card list keys ten thousand cards.
const HEX_BYTES = Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, "0"));
const hex8 = (n: number) => HEX_BYTES[n >>> 24] + HEX_BYTES[(n >>> 16) & 255] + HEX_BYTES[(n >>> 8) & 255] + HEX_BYTES[n & 255];

// The key from an upper-case unit code and a front already compared as `frontKey` does.
function keyOf(unitUpper: string, compared: string): string {
  const text = `${unitUpper}\n${compared}`;
  return `c:${hex8(fnv1a32(text))}${hex8(djb2(text))}`;
}

// The key a card's schedule is stored under: the same front in the same unit is one card wherever
// it is filed.
export function cardKey(unit: string | null, front: string): string {
  return keyOf((unit ?? "").toUpperCase(), frontKey(front));
}

const legacyOf = (path: string, compared: string): string => `${path}#${compared.slice(0, 160)}`;
export const legacySetKey = (path: string, front: string): string => legacyOf(path, frontKey(front));

// The state shown in the queue before an exam (never stored): reviews due after the exam come
// forward into the week before it, spread over the week by the card's key.
export function pullForward(state: ReviewState, key: string, examDay: string, today: string): ReviewState {
  return pullInto(state, key, examWindowOf(examDay, today));
}

// The days pullForward compares with, which depend only on the exam and today.
interface ExamWindow {
  dayBefore: string;
  weekBefore: string;
  // The day a card lands on for each remainder of its key's hash by 7, never before today.
  targets: string[];
}

function examWindowOf(examDay: string, today: string): ExamWindow {
  const targets = Array.from({ length: 7 }, (_, i) => {
    const target = addDays(examDay, -7 + i);
    return target > today ? target : today;
  });
  return { dayBefore: addDays(examDay, -1), weekBefore: addDays(examDay, -7), targets };
}

function pullInto(state: ReviewState, key: string, exam: ExamWindow): ReviewState {
  if (state.due <= exam.dayBefore) return state;
  if (isDay(state.last) && state.last >= exam.weekBefore) return state;
  const due = exam.targets[fnv1a32(key) % 7];
  return due === state.due ? state : { ...state, due };
}

export type ReviewStore = Record<string, ReviewState>;

export interface ScheduledCard {
  key: string;
  legacyKey: string;
  unit: string | null;
  front: string;
  back: string;
  setTitle: string;
  setPath: string;
  created: string;
  ai: boolean;
  week: number | null;
  stored: ReviewState;
  sched: ReviewState;
}

export interface CardList {
  scheduled: ScheduledCard[];
  pending: ScheduledCard[];
  // States to copy under their card keys (found under a legacy key or in a comment); empty when none.
  adopt: ReviewStore;
}

export const weekCardsTitle = (c: Pick<WeekCard, "week" | "kind">) => `Week ${String(c.week).padStart(2, "0")} ${c.kind} cards`;

export function scheduleCards(input: {
  sets: readonly StudySet[];
  store: ReviewStore;
  today: string;
  weekCards: readonly WeekCard[];
  examDays?: ReadonlyMap<string, string>;
  highestWeek: number;
}): CardList {
  const { store, today } = input;
  const exams = new Map<string, ExamWindow | null>();
  // The exam's days worked out once per unit, not once per card.
  const examWindow = (unitUpper: string): ExamWindow | null => {
    let w = exams.get(unitUpper);
    if (w === undefined) {
      const exam = input.examDays?.get(unitUpper);
      w = exam ? examWindowOf(exam, today) : null;
      exams.set(unitUpper, w);
    }
    return w;
  };
  const fresh = newState(today);
  const all: ScheduledCard[] = [];
  const pendingFlags: boolean[] = [];
  const add = (card: ScheduledCard, pending: boolean) => {
    all.push(card);
    pendingFlags.push(pending);
  };
  for (const set of input.sets) {
    if (!set.path) continue;
    const week = weekOfSetPath(set.path, input.highestWeek);
    const unitUpper = (set.unit ?? "").toUpperCase();
    const exam = set.unit ? examWindow(unitUpper) : null;
    for (const c of set.cards) {
      const front = collapse(c.front);
      const compared = front.toLowerCase();
      const key = keyOf(unitUpper, compared);
      const legacyKey = legacyOf(set.path, compared);
      const found = store[key] ?? store[legacyKey];
      const stored = toFsrs(found ?? { ...fresh });
      add(
        {
          key,
          legacyKey,
          unit: set.unit,
          front,
          back: c.back,
          setTitle: set.title,
          setPath: set.path,
          created: set.created,
          ai: set.ai,
          week,
          stored,
          sched: exam ? pullInto(stored, key, exam) : stored,
        },
        set.ai && !found,
      );
    }
  }
  for (const c of input.weekCards) {
    const front = collapse(c.front);
    const unitUpper = (c.unit ?? "").toUpperCase();
    const key = keyOf(unitUpper, front.toLowerCase());
    const found = store[key] ?? store[c.id] ?? (c.inline ? c.sched : undefined);
    const stored = toFsrs(found ?? { ...fresh });
    const exam = c.unit ? examWindow(unitUpper) : null;
    add(
      {
        key,
        legacyKey: c.id,
        unit: c.unit,
        front,
        back: c.back,
        setTitle: weekCardsTitle(c),
        setPath: c.path,
        created: "",
        ai: false,
        week: c.week,
        stored,
        sched: exam ? pullInto(stored, key, exam) : stored,
      },
      false,
    );
  }
  const seen = new Set<string>();
  const scheduled: ScheduledCard[] = [];
  for (let i = 0; i < all.length; i++) {
    const c = all[i];
    if (pendingFlags[i] || seen.has(c.key)) continue;
    seen.add(c.key);
    scheduled.push(c);
  }
  const pending: ScheduledCard[] = [];
  for (let i = 0; i < all.length; i++) {
    const c = all[i];
    if (!pendingFlags[i] || seen.has(c.key)) continue;
    seen.add(c.key);
    pending.push(c);
  }
  const adopt: ReviewStore = {};
  for (const c of scheduled) if (!store[c.key] && !isPristine(c.stored)) adopt[c.key] = c.stored;
  return { scheduled, pending, adopt };
}

// The keys to remove when a set goes: a card still scheduled from another file keeps its card key.
export function keysToForget(set: StudySet, remaining: CardList): string[] {
  const still = new Set(remaining.scheduled.map((c) => c.key));
  const keys: string[] = [];
  const done = new Set<string>();
  for (const c of set.cards) {
    const key = cardKey(set.unit, c.front);
    if (done.has(key)) continue;
    done.add(key);
    keys.push(legacySetKey(set.path, c.front));
    if (!still.has(key)) keys.push(key);
  }
  return keys;
}

// Accepting pending cards: a new state per key; a key that already has one keeps it.
export function acceptKeys(store: ReviewStore, keys: readonly string[], today: string): ReviewStore {
  const next = { ...store };
  for (const k of keys) if (!next[k]) next[k] = newState(today);
  return next;
}

// Cards due today, most overdue first, then most lapses, then the earliest set, then by key.
export function dueQueue(cards: readonly ScheduledCard[], today: string): ScheduledCard[] {
  // Days overdue worked out once per due day, not once per card or comparison.
  const overdueOf = new Map<string, number>();
  const overdue = (due: string) => {
    let n = overdueOf.get(due);
    if (n === undefined) overdueOf.set(due, (n = Math.max(0, daysBetween(due, today))));
    return n;
  };
  return cards
    .filter((c) => c.sched.due <= today)
    .map((c) => ({ c, overdue: overdue(c.sched.due), lapses: count(c.sched.lapses) }))
    .sort(
      (a, b) =>
        b.overdue - a.overdue ||
        b.lapses - a.lapses ||
        (a.c.created === b.c.created ? 0 : a.c.created < b.c.created ? -1 : 1) ||
        (a.c.key < b.c.key ? -1 : a.c.key > b.c.key ? 1 : 0),
    )
    .map((x) => x.c);
}

export function secondsFor(s: ReviewState): number {
  if (!s.reps && !s.lapses && s.lastGrade === null) return 20;
  return s.lastGrade !== null && s.lastGrade < 3 ? 15 : 10;
}

export function queueMinutes(queue: readonly { sched: ReviewState }[]): number {
  if (!queue.length) return 0;
  return Math.max(1, Math.round(queue.reduce((t, c) => t + secondsFor(c.sched), 0) / 60));
}

export const minutesLabel = (minutes: number): string => (minutes <= 1 ? "about a minute" : `about ${minutes} min`);

export function stateLabel(s: ReviewState, today: string): string {
  const late = daysBetween(s.due, today);
  if (late > 0) return `Overdue by ${late} ${late === 1 ? "day" : "days"}`;
  if (late === 0) return "Due today";
  return `Next on ${s.due}`;
}

// What a grade would give, for its button: "2 d", "3 mo", "1.2 y".
export function intervalLabel(state: ReviewState, grade: Grade, today: string, key: string, examDay?: string): string {
  let next = gradeCard(state, grade, today);
  if (examDay) next = pullForward(next, key, examDay, today);
  const days = Math.max(1, daysBetween(today, next.due));
  if (days < 100) return `${days} d`;
  if (days < 730) return `${Math.round(days / 30.4)} mo`;
  return `${Math.round(days / 36.5) / 10} y`;
}

// Due counts per unit: most due first, cards without a unit last, then by code.
export function countsPerUnit(queue: readonly ScheduledCard[]): { unit: string | null; due: number }[] {
  const counts = new Map<string | null, number>();
  for (const c of queue) counts.set(c.unit, (counts.get(c.unit) ?? 0) + 1);
  return [...counts]
    .map(([unit, due]) => ({ unit, due }))
    .sort((a, b) => b.due - a.due || (a.unit === null ? 1 : 0) - (b.unit === null ? 1 : 0) || (a.unit ?? "").localeCompare(b.unit ?? ""));
}

export interface ExamLine {
  unit: string;
  days: number;
  toSee: number;
  total: number;
  text: string;
}

export function examLines(cards: readonly ScheduledCard[], examDays: ReadonlyMap<string, string>, today: string): ExamLine[] {
  const lines: ExamLine[] = [];
  for (const [unit, exam] of examDays) {
    const mine = cards.filter((c) => (c.unit ?? "").toUpperCase() === unit);
    if (!mine.length) continue;
    const days = Math.max(0, daysBetween(today, exam));
    const toSee = mine.filter((c) => c.sched.due <= addDays(exam, -1)).length;
    const when = days === 0 ? "Exam today" : days === 1 ? "Exam in 1 day" : `Exam in ${days} days`;
    const what = toSee === 0 ? ": nothing left to see before then." : `: ${toSee} ${toSee === 1 ? "card" : "cards"} to see before then.`;
    lines.push({ unit, days, toSee, total: mine.length, text: when + what });
  }
  return lines.sort((a, b) => a.days - b.days || a.unit.localeCompare(b.unit));
}

export function weekFigures(cards: readonly ScheduledCard[], today: string): Map<number, { total: number; due: number; missed: number }> {
  const weeks = new Map<number, { total: number; due: number; missed: number }>();
  for (const c of cards) {
    if (c.week === null) continue;
    const f = weeks.get(c.week) ?? { total: 0, due: 0, missed: 0 };
    f.total++;
    if (c.sched.due <= today) f.due++;
    if (c.sched.lastGrade !== null && c.sched.lastGrade < 3) f.missed++;
    weeks.set(c.week, f);
  }
  return weeks;
}
