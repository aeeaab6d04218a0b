import { beforeEach, describe, expect, it } from "vitest";
import {
  TOUR_KEY,
  autoStartOrigin,
  cardWidth,
  createTourStore,
  placeCard,
  readTourRecord,
  selectSteps,
  spotlightBox,
  studyUnitOf,
  tourKey,
  STUDY_LAST_KEY,
  type TourRecord,
} from "./model";

beforeEach(() => localStorage.removeItem(TOUR_KEY));

const ids = (steps: { id: string }[]) => steps.map((s) => s.id);

describe("which steps a run shows", () => {
  it("shows all seventeen steps, in order, with their own titles and bodies", () => {
    const steps = selectSteps({ noAi: false, from: "setup" });
    expect(steps).toHaveLength(17);
    expect(steps[0]!.shownTitle).toBe("Welcome to Tuvora");
    expect(steps[16]!.shownTitle).toBe("That's the tour");
    expect(steps.find((s) => s.id === "point")!.shownTitle).toBe("Point at anything and ask");
  });

  it("in No-AI mode leaves nine steps, and a step with a No-AI body uses it", () => {
    const steps = selectSteps({ noAi: true, from: "update" });
    expect(ids(steps)).toEqual(["welcome", "today", "study", "notes", "record", "ai", "revise", "brain", "done"]);
    expect(steps.find((s) => s.id === "ai")!.shownBody).toMatch(/^No-AI mode is on, so Wemi and every AI button are hidden/);
    expect(steps.find((s) => s.id === "record")!.shownBody).toMatch(/^The mic at the top of your notes/);
    expect(selectSteps({ noAi: false, from: "update" }).find((s) => s.id === "ai")!.shownBody).toMatch(/^Wemi runs on the AI you choose/);
  });

  it("as news shows only the newer steps, under their news titles", () => {
    const steps = selectSteps({ noAi: false, from: "news" });
    expect(steps.map((s) => s.shownTitle)).toEqual(["New: point at anything and ask", "Shortcuts that ask for you"]);
    expect(selectSteps({ noAi: true, from: "news" })).toEqual([]);
  });

  it("leaves out the optional steps dropped in this run", () => {
    expect(ids(selectSteps({ noAi: false, from: "find", dropped: ["talk"] }))).not.toContain("talk");
  });

  it("speaks Linux: no Mac, Keychain, Option or Command in any text", () => {
    for (const s of selectSteps({ noAi: false, from: "setup" })) {
      const text = [s.title, s.body, s.bodyNoAi ?? "", ...(s.points ?? []), s.note ?? ""].join(" ");
      expect(text).not.toMatch(/\bMac\b|macOS|Keychain|\bOption\b|\bCommand\b|⌥/);
    }
  });
});

describe("starting by itself", () => {
  const record = (version: number): TourRecord => ({ version, how: "skipped", at: "2026-03-01T10:00:00.000Z" });
  it.each<[string, TourRecord | null, boolean, string | null]>([
    ["no record", null, false, "update"],
    ["a version 1 record", record(1), false, "news"],
    ["a version 1 record in No-AI mode, with no news to show", record(1), true, null],
    ["a version 2 record", record(2), false, null],
  ])("%s", (_name, rec, noAi, origin) => {
    expect(autoStartOrigin(rec, noAi)).toBe(origin);
  });

  it.each([
    ['{"version":1,"how":"finished","at":"2026-01-01T00:00:00Z"}', { version: 1, how: "finished", at: "2026-01-01T00:00:00Z" }],
    ['{"version":"2","how":"finished","at":"x"}', null],
    ['{"version":2,"how":"done","at":"x"}', null],
    ['{"version":2,"how":"skipped"}', null],
    ["[2]", null],
    ["not json", null],
  ])("the stored record %s reads as %j", (stored, expected) => {
    localStorage.setItem(TOUR_KEY, stored);
    expect(readTourRecord()).toEqual(expected);
  });
});

describe("the tour state", () => {
  const at = new Date("2026-03-09T10:00:00.000Z");

  it("start opens at the first step; go and end act only while open", () => {
    const store = createTourStore(() => at);
    store.go(3);
    store.end("finished");
    expect(store.get().open).toBe(false);
    expect(localStorage.getItem(TOUR_KEY)).toBeNull();
    store.start("find");
    expect(store.get()).toMatchObject({ open: true, index: 0, from: "find" });
    store.go(-2);
    expect(store.get().index).toBe(0);
    store.go(4);
    expect(store.get().index).toBe(4);
  });

  it.each(["finished", "skipped"] as const)("ending with %s writes a version 2 record and closes", (how) => {
    const store = createTourStore(() => at);
    let heard = 0;
    store.subscribe(() => heard++);
    store.start("setup");
    store.end(how);
    expect(store.get().open).toBe(false);
    expect(readTourRecord()).toEqual({ version: 2, how, at: "2026-03-09T10:00:00.000Z" });
    expect(heard).toBe(2);
  });

  it("dropping a step keeps the place going forward and steps back once more going back", () => {
    const store = createTourStore();
    store.start("update");
    store.go(11);
    store.drop("talk", false);
    expect(store.get()).toMatchObject({ index: 11, dropped: ["talk"] });
    store.start("update");
    store.go(11);
    store.drop("talk", true);
    expect(store.get()).toMatchObject({ index: 10, dropped: ["talk"] });
  });
});

describe("keys while the tour is open", () => {
  const key = (k: string, mods: Partial<{ metaKey: boolean; ctrlKey: boolean; altKey: boolean; shiftKey: boolean }> = {}) => ({
    key: k,
    metaKey: false,
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    ...mods,
  });
  it.each([
    ["Escape", key("Escape"), false, "skip"],
    ["Right arrow", key("ArrowRight"), false, "next"],
    ["Right arrow with Alt", key("ArrowRight", { altKey: true }), false, null],
    ["Right arrow with Ctrl", key("ArrowRight", { ctrlKey: true }), false, "swallow"],
    ["Left arrow", key("ArrowLeft"), true, "back"],
    ["Return outside the card", key("Enter"), false, "next"],
    ["Return inside the card", key("Enter"), true, null],
    ["Tab", key("Tab"), true, "focus-next"],
    ["Shift-Tab", key("Tab", { shiftKey: true }), true, "focus-previous"],
    ["Ctrl+K", key("k", { ctrlKey: true }), false, "swallow"],
    ["Ctrl+J", key("j", { ctrlKey: true }), false, "swallow"],
    ["Ctrl+Alt+K", key("k", { ctrlKey: true, altKey: true }), false, null],
    ["a letter", key("a"), false, null],
  ])("%s", (_name, e, inCard, action) => {
    expect(tourKey(e, inCard)).toBe(action);
  });
});

describe("the study page of a unit", () => {
  const units = [{ code: "COMP1511" }, { code: "MATH1131" }];
  it.each([
    [null, "COMP1511"],
    ["math1131", "MATH1131"],
    ["PSYC1001", "COMP1511"],
  ])("last studied %s gives %s", (last, code) => {
    if (last) localStorage.setItem(STUDY_LAST_KEY, last);
    expect(studyUnitOf(units)).toBe(code);
  });
  it("is none without units", () => expect(studyUnitOf([])).toBeNull());
});

describe("where the spotlight and the card go", () => {
  const win = { width: 1200, height: 800 };
  it("grows the target by 6 pixels and keeps it 4 pixels inside the window", () => {
    expect(spotlightBox({ left: 100, top: 100, width: 50, height: 20 }, win)).toEqual({ left: 94, top: 94, width: 62, height: 32 });
    expect(spotlightBox({ left: 0, top: 0, width: 1200, height: 40 }, win)).toEqual({ left: 4, top: 4, width: 1192, height: 42 });
  });

  it.each([
    ["right of it", { left: 10, top: 100, width: 200, height: 40 }, { left: 224, top: 100 }],
    ["left of it", { left: 800, top: 100, width: 380, height: 40 }, { left: 426, top: 100 }],
    ["below it", { left: 4, top: 100, width: 1192, height: 40 }, { left: 16, top: 154 }],
    ["above it", { left: 4, top: 500, width: 1192, height: 296 }, { left: 16, top: 186 }],
    ["centred", { left: 4, top: 4, width: 1192, height: 792 }, { left: 420, top: 250 }],
    ["centred without a target", null, { left: 420, top: 250 }],
  ])("the card goes %s", (_where, spot, expected) => {
    expect(placeCard(spot, { width: 360, height: 300 }, win)).toEqual(expected);
  });

  it("keeps the card 16 pixels from the bottom edge", () => {
    expect(placeCard({ left: 10, top: 700, width: 100, height: 40 }, { width: 360, height: 300 }, win).top).toBe(484);
  });

  it.each([
    [true, 1200, 392],
    [false, 1200, 360],
    [true, 300, 268],
  ])("card width with a demo %s in a window %i wide is %i", (demo, width, expected) => {
    expect(cardWidth(demo, width)).toBe(expected);
  });
});
