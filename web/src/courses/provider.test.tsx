import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installAiServices, useApp, type Assessment, type Unit } from "../frame";
import { MANUAL_KEY, OVERRIDES_KEY, STATUS_KEY } from "./assessments";
import { FEED_KEY } from "./canvasCalendarFeed";
import { refreshCourseData } from "./canvasConnection";
import { CourseDataProvider, unitList } from "./provider";
import { resetTimetableState } from "./timetable";
import { fakeCanvas, type FakeCanvas } from "./testing";

const canvasUnit = (code: string): Unit => ({ code, name: `${code} on Canvas`, courseId: "1", score: null, campus: "" });

describe("the unit list", () => {
  it.each([
    {
      name: "a typed unit with a Canvas unit's code is listed once, as Canvas's",
      canvas: ["INFO1110"],
      typed: [{ code: "INFO1110", label: "INFO1110", name: "Typed" }],
      manual: [],
      expected: [["INFO1110", "INFO1110 on Canvas", undefined, undefined]],
    },
    {
      name: "a manual assessment's unknown unit appears, named by its code, after the typed ones and sorted",
      canvas: ["INFO1110"],
      typed: [{ code: "BIO101", label: "BIO 101", name: "Biology" }],
      manual: [{ unit: "ZOOL2000" }, { unit: "ARTS1090" }, { unit: "INFO1110" }, { unit: "ARTS1090" }],
      expected: [
        ["INFO1110", "INFO1110 on Canvas", undefined, undefined],
        ["BIO101", "Biology", true, "BIO 101"],
        ["ARTS1090", "ARTS1090", true, undefined],
        ["ZOOL2000", "ZOOL2000", true, undefined],
      ],
    },
  ])("$name", ({ canvas, typed, manual, expected }) => {
    const list = unitList(canvas.map(canvasUnit), typed, manual);
    expect(list.map((u) => [u.code, u.name, u.manual, u.label])).toEqual(expected);
  });
});

const day = (offset: number) => new Date(Date.now() + offset * 86_400_000).toISOString();
const dated = { start_at: day(-30), end_at: day(60), name: "Semester 1" };

function semester(name = "Mia"): FakeCanvas {
  return fakeCanvas({
    "/api/v1/users/self": { short_name: name },
    "/api/v1/courses": [{ id: 11, name: "INFO1110 Introduction to Programming", course_code: "INFO1110", term: dated, apply_assignment_group_weights: true, enrollments: [{ type: "student", computed_current_score: 70 }] }],
    "/api/v1/courses/11/assignment_groups": [{ name: "Assignments", group_weight: 100, assignments: [{ id: 1, name: "Essay", due_at: day(3), points_possible: 20, submission: {} }] }],
  });
}

const wrapper = ({ children }: { children?: ReactNode }) => <CourseDataProvider>{children}</CourseDataProvider>;

let page: FakeCanvas | null = null;
let undoAi: (() => void) | null = null;
beforeEach(() => {
  localStorage.clear();
  resetTimetableState();
  undoAi = installAiServices({
    readStatus: async () => ({ aiRoute: { kind: "none", trial: null }, models: { quick: "q", deep: "d" }, vault: null }),
    readRoute: async () => ({ kind: "none", trial: null }),
    keyRejected: () => false,
    subscribe: () => () => {},
    onTrialUsage: async () => () => {},
  });
});
afterEach(() => {
  page?.done();
  page = null;
  undoAi?.();
  vi.useRealTimers();
});

describe("the provider", () => {
  it("syncs Canvas at start and lays the student's own entries over it", async () => {
    page = semester();
    localStorage.setItem(MANUAL_KEY, JSON.stringify([{ id: "manual:a", unit: "ARTS1090", name: "Journal", kind: "other", due: null, weight: null }]));
    localStorage.setItem(STATUS_KEY, JSON.stringify({ "11:1": "doing", other: "submitted" }));
    const { result } = renderHook(() => useApp(), { wrapper });
    await waitFor(() => expect(result.current.live.state).toBe("live"));
    expect(result.current.live.me).toEqual({ name: "Mia" });
    expect(result.current.units.map((u) => [u.code, u.courseId])).toEqual([
      ["INFO1110", "11"],
      ["ARTS1090", undefined],
    ]);
    expect(result.current.assessments.map((a) => [a.id, a.status, a.ai])).toEqual([
      ["11:1", "doing", "na"],
      ["manual:a", "todo", "na"],
    ]);
    act(() => result.current.setStatus("11:1", "submitted"));
    // The write re-read the store, so the other window's entry survived.
    expect(JSON.parse(localStorage.getItem(STATUS_KEY)!)).toEqual({ "11:1": "submitted", other: "submitted" });
    act(() => result.current.setMark("11:1", 85));
    expect(result.current.assessments[0]).toMatchObject({ mark: 85, edited: { mark: { canvas: null } } });
    expect(JSON.parse(localStorage.getItem(OVERRIDES_KEY)!)).toEqual({ "11:1": { mark: 85 } });
    // A later sync keeps the corrected mark.
    await act(() => refreshCourseData());
    expect(result.current.assessments[0]!.mark).toBe(85);
    // Scored from the edits.
    expect(result.current.units[0]).toMatchObject({ score: 85, canvasScore: 70, scoreFromEdits: true });
  });

  it("keeps the data and says why when a sync fails", async () => {
    page = semester();
    const { result } = renderHook(() => useApp(), { wrapper });
    await waitFor(() => expect(result.current.live.state).toBe("live"));
    page.route("/api/v1/users/self", { status: 500, body: { errors: [{ message: "down" }] } });
    await act(() => result.current.refresh());
    expect(result.current.live.state).toBe("error");
    expect(result.current.live.error).toBeTruthy();
    expect(result.current.toastMessage).toBe(`Canvas: ${result.current.live.error}`);
    expect(result.current.units.map((u) => u.code)).toEqual(["INFO1110"]);
    expect(result.current.assessments).toHaveLength(1);
  });

  it("applies only the later of two overlapping refreshes", async () => {
    page = semester();
    let failFirst: (e: Error) => void = () => {};
    let calls = 0;
    page.fake.on("secret_exists", () => (++calls === 1 ? new Promise((_, reject) => (failFirst = reject)) : true));
    const { result } = renderHook(() => useApp(), { wrapper });
    await act(() => result.current.refresh());
    expect(result.current.live.state).toBe("live");
    await act(async () => {
      failFirst(new Error("status read failed"));
      await Promise.resolve();
    });
    expect(result.current.live.state).toBe("live");
    expect(result.current.live.error).toBeNull();
  });

  it("lists the calendar feed's deadlines beside Canvas's, an assignment Canvas has only once, and follows the feed", async () => {
    page = semester();
    const feed = (deadlines: Array<{ id: string; title: string; unit: string | null; due: string }>) =>
      JSON.stringify({ url: "https://canvas.example.edu/feeds/calendars/user_x.ics", deadlines, fetchedAt: day(0), error: null });
    localStorage.setItem(
      FEED_KEY,
      feed([
        { id: "feed:event-assignment-1", title: "Essay", unit: "INFO1110", due: day(3) },
        { id: "feed:event-assignment-2", title: "Quiz", unit: "INFO1110", due: day(5) },
      ]),
    );
    localStorage.setItem(STATUS_KEY, JSON.stringify({ "feed:event-assignment-2": "doing" }));
    const { result } = renderHook(() => useApp(), { wrapper });
    await waitFor(() => expect(result.current.live.state).toBe("live"));
    expect(result.current.assessments.map((a) => [a.id, a.unit, a.name, a.status])).toEqual([
      ["11:1", "INFO1110", "Essay", "todo"],
      ["feed:event-assignment-2", "INFO1110", "Quiz", "doing"],
    ]);
    // Another window connects a new feed: the list follows through the storage event.
    act(() => {
      localStorage.setItem(FEED_KEY, feed([{ id: "feed:event-assignment-9", title: "Lab", unit: null, due: day(2) }]));
      window.dispatchEvent(new StorageEvent("storage", { key: FEED_KEY }));
    });
    expect(result.current.assessments.map((a) => [a.id, a.unit])).toEqual([
      ["11:1", "INFO1110"],
      ["feed:event-assignment-9", ""],
    ]);
  });

  it("without a Canvas token lists only the student's own units", async () => {
    page = semester();
    page.token = false;
    localStorage.setItem("tuvora-units", JSON.stringify([{ code: "BIO101", label: "BIO 101", name: "Biology" }]));
    const { result } = renderHook(() => useApp(), { wrapper });
    await waitFor(() => expect(result.current.live.state).toBe("empty"));
    expect(result.current.live).toMatchObject({ desktop: true, canvasConfigured: false, me: null });
    expect(result.current.units).toEqual([{ code: "BIO101", label: "BIO 101", name: "Biology", manual: true, campus: "" }]);
  });

  it("adds, edits and removes the student's units and assessments", async () => {
    page = semester();
    page.token = false;
    const { result } = renderHook(() => useApp(), { wrapper });
    await waitFor(() => expect(result.current.live.state).toBe("empty"));
    let results: ReturnType<typeof result.current.addUnits> = [];
    act(() => {
      results = result.current.addUnits([
        { code: "BIO 101", name: "Biology" },
        { code: "bio101", name: "Again" },
        { code: "", name: "" },
      ]);
    });
    expect(results).toEqual([
      { ok: true, unit: { code: "BIO101", label: "BIO 101", name: "Biology", manual: true } },
      { ok: false, field: "code", message: "You already have BIO 101." },
      { ok: false, field: "name", message: "Give the unit a name." },
    ]);
    let id = "";
    act(() => {
      id = result.current.addAssessment({ unit: "BIO101", name: "Lab report", kind: "assignment", due: null, weight: 20 });
    });
    expect(id).toMatch(/^manual:[0-9a-z]+$/);
    act(() => result.current.overrideAssessment(id, { name: "Lab report 1", mark: 70 }));
    expect(result.current.assessments.find((a) => a.id === id)).toMatchObject({ name: "Lab report 1", mark: 70, manual: true });
    act(() => void result.current.editUnit("BIO101", { code: "BIOL1001", name: "Biology" }));
    expect(result.current.units.map((u) => u.code)).toEqual(["BIOL1001"]);
    expect(result.current.assessments.map((a: Assessment) => a.unit)).toEqual(["BIOL1001"]);
    let gone = 0;
    act(() => {
      gone = result.current.removeUnit("BIOL1001");
    });
    expect(gone).toBe(1);
    expect(result.current.units).toEqual([]);
    expect(localStorage.getItem(OVERRIDES_KEY)).toBeNull();
  });

  it("replaces a toast with undo by a newer plain one, which clears 2.6 s later", async () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useApp(), { wrapper });
    act(() => result.current.toast("Removed", () => {}));
    act(() => vi.advanceTimersByTime(1000));
    act(() => result.current.toast("Saved"));
    expect(result.current.toastUndo).toBeNull();
    act(() => vi.advanceTimersByTime(2599));
    expect(result.current.toastMessage).toBe("Saved");
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.toastMessage).toBeNull();
  });

  it("looks at the AI route again every 5 s, 12 times, while the hosted allowance is blocked as offline", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    page = semester();
    page.token = false;
    const blocked = { kind: "none" as const, trial: { enabled: true, budgetMicros: 1, spentMicros: 0, remainingMicros: 1, blocked: "offline", request: "" } };
    let looks = 0;
    undoAi?.();
    undoAi = installAiServices({
      readStatus: async () => ({ aiRoute: blocked, models: { quick: "q", deep: "d" }, vault: null }),
      readRoute: async () => {
        looks++;
        return blocked;
      },
      keyRejected: () => false,
      subscribe: () => () => {},
      onTrialUsage: async () => () => {},
    });
    const { result } = renderHook(() => useApp(), { wrapper });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(result.current.live.aiRoute?.kind).toBe("none");
    await act(() => vi.advanceTimersByTimeAsync(5000 * 20));
    expect(looks).toBe(12);
  });

  it("fails at once outside the provider, naming the hook and the provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(() => useApp())).toThrow("useApp must be used inside AppProvider");
  });
});
