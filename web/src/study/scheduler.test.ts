import fc from "fast-check";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { addDays, daysBetween, todayDay } from "./days";
import { newState, type ReviewState } from "./reviewState";
import {
  acceptKeys,
  cardKey,
  countsPerUnit,
  djb2,
  dueQueue,
  examLines,
  fnv1a32,
  gradeCard,
  intervalLabel,
  keysToForget,
  legacySetKey,
  minutesLabel,
  pullForward,
  queueMinutes,
  scheduleCards,
  stateLabel,
  toFsrs,
  type Grade,
  type ScheduledCard,
} from "./scheduler";
import type { StudySet, WeekCard } from "./sets";

// Sydney leaves daylight saving on 2026-04-05: days must step by the calendar across it.
const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "Australia/Sydney";
});
afterAll(() => {
  process.env.TZ = zone;
});

const DAY = "2026-03-01";

describe("grading", () => {
  it("gives the worked examples", () => {
    const good = gradeCard(null, 4, DAY);
    expect([good.stability, good.difficulty, good.interval, good.due]).toEqual([2.3065, 2.1181, 2, "2026-03-03"]);
    const again = gradeCard(null, 1, DAY);
    expect([again.stability, again.interval, again.due, again.lapses]).toEqual([0.212, 1, "2026-03-02", 1]);
    const second = gradeCard(good, 4, "2026-03-03");
    expect([second.stability, second.difficulty, second.interval]).toEqual([10.9643, 2.1112, 11]);
  });

  it("uses the same-day formula when graded twice in one day", () => {
    const once = gradeCard(null, 4, DAY);
    const twice = gradeCard(once, 4, DAY);
    // Same-day "Good": the multiplier is held at 1, so the stability stays.
    expect(twice.stability).toBe(2.3065);
    const again = gradeCard(once, 1, DAY);
    const expected = Math.round(2.3065 * Math.exp(0.5425 * (1 - 3 + 0.0912)) * Math.pow(2.3065, -0.0658) * 10_000) / 10_000;
    expect(again.stability).toBe(expected);
  });

  it("converts an SM-2 state", () => {
    const s = toFsrs({ due: "2026-03-20", interval: 10, ease: 2.5, reps: 3, lapses: 0, lastGrade: 4 });
    expect(s.stability).toBe(10);
    expect(s.last).toBe("2026-03-10");
    expect(s.difficulty).toBeGreaterThanOrEqual(1);
    expect(s.difficulty).toBeLessThanOrEqual(10);
    const pristine = newState(DAY);
    expect(toFsrs(pristine)).toBe(pristine);
  });

  it("steps days by the calendar across a daylight-saving change", () => {
    expect(addDays("2026-04-04", 1)).toBe("2026-04-05");
    expect(addDays("2026-04-05", 1)).toBe("2026-04-06");
    expect(daysBetween("2026-04-01", "2026-04-10")).toBe(9);
    expect(todayDay(new Date(2026, 3, 5, 23, 30))).toBe("2026-04-05");
    expect(gradeCard(null, 4, "2026-04-04").due).toBe("2026-04-06");
  });

  const grades = fc.constantFrom<Grade>(1, 3, 4, 5);
  const junk = fc.constantFrom<unknown>(NaN, "x", -5, Infinity, null, undefined, 0);
  const start = fc.oneof(
    fc.constant(null),
    fc.constant(newState(DAY)),
    fc.record({ due: fc.constantFrom(DAY, "2026-02-10"), interval: fc.integer({ min: 0, max: 400 }), ease: fc.double({ min: 1.3, max: 3.5, noNaN: true }), reps: fc.nat(9), lapses: fc.nat(9), lastGrade: fc.constantFrom(null, 0, 3, 5) }),
    fc.record({ due: fc.constantFrom<unknown>(DAY, "bad", 4), interval: junk, ease: junk, reps: junk, lapses: junk, lastGrade: junk, stability: junk, difficulty: junk, last: fc.constantFrom<unknown>(undefined, "x", DAY) }),
  ) as fc.Arbitrary<ReviewState | null>;

  it("keeps every state finite and in bounds, and grades move the right way", () => {
    fc.assert(
      fc.property(start, fc.array(fc.tuple(grades, fc.integer({ min: 0, max: 40 })), { minLength: 1, maxLength: 12 }), (first, steps) => {
        let state = first;
        let today = "2026-03-20";
        let made = false;
        for (const [grade, gap] of steps) {
          today = addDays(today, gap);
          const next = gradeCard(state, grade, today);
          for (const v of [next.interval, next.ease, next.reps, next.lapses, next.stability, next.difficulty]) expect(Number.isFinite(v)).toBe(true);
          expect(next.stability).toBeGreaterThanOrEqual(0.001);
          expect(next.stability).toBeLessThanOrEqual(36500);
          expect(next.difficulty).toBeGreaterThanOrEqual(1);
          expect(next.difficulty).toBeLessThanOrEqual(10);
          expect(next.interval).toBeGreaterThanOrEqual(1);
          expect(next.interval).toBeLessThanOrEqual(36500);
          expect(next.due).toBe(addDays(today, next.interval));
          if (made && state) {
            if (grade === 4) expect(next.stability as number).toBeGreaterThanOrEqual(state.stability as number);
            if (grade === 4 && today >= state.due) expect(next.interval).toBeGreaterThanOrEqual(state.interval);
            if (grade === 1) expect(next.stability as number).toBeLessThanOrEqual(state.stability as number);
            if (grade === 1 && gap > 0) expect(next.stability as number).toBeLessThan(state.stability as number);
          }
          state = next;
          made = true;
        }
      }),
      { numRuns: 500 },
    );
  });
});

describe("keys and the exam", () => {
  it("hashes UTF-16 units into the card key", () => {
    expect(fnv1a32("")).toBe(2166136261);
    expect(fnv1a32("a")).toBe(0xe40c292c);
    expect(djb2("")).toBe(5381);
    expect(djb2("a")).toBe(5381 * 33 + 97);
    const text = "COMP2017\nwhat is a pointer?";
    expect(cardKey("comp2017", "  What is a   pointer? ")).toBe(`c:${fnv1a32(text).toString(16).padStart(8, "0")}${djb2(text).toString(16).padStart(8, "0")}`);
    expect(cardKey(null, "Q")).toMatch(/^c:[0-9a-f]{16}$/);
    expect(legacySetKey("A/Revise/x.md", "Q  One")).toBe("A/Revise/x.md#q one");
  });

  it("pulls a later review into the week before the exam, never before today", () => {
    const today = "2026-06-01";
    const exam = addDays(today, 10);
    const key = cardKey("COMP2017", "Q");
    const state = { ...gradeCard(null, 4, "2026-05-01"), due: addDays(today, 30) };
    const pulled = pullForward(state, key, exam, today);
    expect(pulled.due).toBe(addDays(exam, -7 + (fnv1a32(key) % 7)));
    expect(daysBetween(today, pulled.due)).toBeGreaterThanOrEqual(3);
    expect(daysBetween(today, pulled.due)).toBeLessThanOrEqual(9);
    expect(pullForward(state, key, addDays(today, 2), today).due >= today).toBe(true);
    expect(pullForward({ ...state, last: addDays(exam, -3) }, key, exam, today)).toEqual({ ...state, last: addDays(exam, -3) });
    expect(pullForward({ ...state, due: addDays(exam, -1) }, key, exam, today).due).toBe(addDays(exam, -1));
  });
});

const set = (over: Partial<StudySet>): StudySet => ({ path: "COMP2017/Revise/a.md", unit: "COMP2017", title: "A", summary: "", cards: [], questions: [], ai: false, created: "2026-03-01", sources: [], ...over });
const TODAY = "2026-03-20";

describe("the card list", () => {
  it("schedules one card per key, keeps ai cards pending and adopts legacy states", () => {
    const shared = { front: "Shared", back: "x" };
    const a = set({ path: "COMP2017/Revise/a.md", cards: [shared, { front: "Legacy", back: "y" }] });
    const b = set({ path: "COMP2017/Revise/b.md", title: "B", cards: [{ front: " shared ", back: "z" }] });
    const ai = set({ path: "COMP2017/Revise/ai.md", ai: true, cards: [{ front: "Drafted", back: "d" }, shared] });
    const legacyState = gradeCard(null, 4, "2026-03-01");
    const week: WeekCard = { id: "COMP2017/Lectures/Week 02/cards.md#1", unit: "COMP2017", week: 2, kind: "lecture", path: "COMP2017/Lectures/Week 02/cards.md", front: "Old", back: "o", sched: { ...newState(TODAY), interval: 3, reps: 1, lastGrade: 4 }, inline: true };
    const list = scheduleCards({ sets: [a, b, ai], store: { [legacySetKey(a.path, "Legacy")]: legacyState }, today: TODAY, weekCards: [week], highestWeek: 13 });
    expect(list.scheduled.map((c) => [c.front, c.setTitle])).toEqual([["Shared", "A"], ["Legacy", "A"], ["Old", "Week 02 lecture cards"]]);
    expect(list.pending.map((c) => c.front)).toEqual(["Drafted"]);
    expect(Object.keys(list.adopt).sort()).toEqual([cardKey("COMP2017", "Legacy"), cardKey("COMP2017", "Old")].sort());
    expect(list.adopt[cardKey("COMP2017", "Legacy")]).toEqual(legacyState);
  });

  it("keeps an existing state when approving", () => {
    const key = cardKey("COMP2017", "Q");
    const graded = gradeCard(null, 4, TODAY);
    const store = acceptKeys({ [key]: graded }, [key, "c:other"], TODAY);
    expect(store[key]).toBe(graded);
    expect(store["c:other"]).toEqual(newState(TODAY));
  });

  it("forgets a deleted set's cards but keeps a key another set still schedules", () => {
    const gone = set({ path: "COMP2017/Revise/gone.md", cards: [{ front: "Shared", back: "x" }, { front: "Alone", back: "y" }] });
    const other = set({ path: "COMP2017/Revise/other.md", cards: [{ front: "shared", back: "x" }] });
    const remaining = scheduleCards({ sets: [other], store: {}, today: TODAY, weekCards: [], highestWeek: 13 });
    expect(keysToForget(gone, remaining)).toEqual([legacySetKey(gone.path, "Shared"), legacySetKey(gone.path, "Alone"), cardKey("COMP2017", "Alone")]);
  });

  it("orders the queue by days overdue, lapses, set age and key", () => {
    const card = (front: string, due: string, lapses: number, created: string): ScheduledCard => {
      const sched = { ...newState(due), lapses };
      return { key: `c:${front}`, legacyKey: front, unit: "COMP2017", front, back: "b", setTitle: "S", setPath: "p", created, ai: false, week: null, stored: sched, sched };
    };
    const cards = [card("later", "2026-03-25", 0, ""), card("d", TODAY, 0, "2026-03-02"), card("c", TODAY, 0, ""), card("b", TODAY, 2, "2026-03-05"), card("a", "2026-03-10", 0, "2026-03-09"), card("e", TODAY, 0, "2026-03-02")];
    expect(dueQueue(cards, TODAY).map((c) => c.front)).toEqual(["a", "b", "c", "d", "e"]);
  });
});

describe("labels", () => {
  it.each([
    [[], 0, "about a minute"],
    [[newState(TODAY)], 1, "about a minute"],
    [Array(9).fill(newState(TODAY)), 3, "about 3 min"],
    [[{ ...newState(TODAY), reps: 1, lastGrade: 1 }, { ...newState(TODAY), reps: 2, lastGrade: 4 }], 1, "about a minute"],
  ])("queue of %#", (states, minutes, label) => {
    expect(queueMinutes(states.map((sched: ReviewState) => ({ sched })))).toBe(minutes);
    if (minutes) expect(minutesLabel(minutes)).toBe(label);
  });

  it.each([
    [{ ...newState("2026-03-19") }, "Overdue by 1 day"],
    [{ ...newState("2026-03-15") }, "Overdue by 5 days"],
    [newState(TODAY), "Due today"],
    [newState("2026-04-02"), "Next on 2026-04-02"],
  ])("state label %#", (state, label) => {
    expect(stateLabel(state, TODAY)).toBe(label);
  });

  it.each([
    [{ ...newState(TODAY), stability: 50, difficulty: 5, last: TODAY, reps: 3 }, 4, "50 d"],
    [{ ...newState(TODAY), stability: 50, difficulty: 5, last: "2026-02-01", reps: 3 }, 5, "mo"],
    [{ ...newState(TODAY), stability: 3000, difficulty: 3, last: "2026-01-01", reps: 3 }, 4, "y"],
    [null, 1, "1 d"],
  ])("interval label %#", (state, grade, label) => {
    expect(intervalLabel(state as ReviewState, grade as Grade, TODAY, "c:k")).toContain(label);
  });

  it("counts per unit and words the exams", () => {
    const card = (unit: string | null, due: string) => ({ key: `c:${unit}${due}`, legacyKey: "", unit, front: "f", back: "b", setTitle: "S", setPath: "p", created: "", ai: false, week: null, stored: newState(due), sched: newState(due) });
    const cards = [card(null, TODAY), card("INFO1110", TODAY), card("COMP2017", TODAY), card("COMP2017", TODAY), card("INFO1110", "2026-05-01")];
    expect(countsPerUnit(dueQueue(cards, TODAY))).toEqual([{ unit: "COMP2017", due: 2 }, { unit: "INFO1110", due: 1 }, { unit: null, due: 1 }]);
    const lines = examLines(cards, new Map([["INFO1110", "2026-03-21"], ["COMP2017", TODAY], ["MATH1001", "2026-04-01"]]), TODAY);
    expect(lines.map((l) => l.text)).toEqual(["Exam today: nothing left to see before then.", "Exam in 1 day: 1 card to see before then."]);
  });
});
