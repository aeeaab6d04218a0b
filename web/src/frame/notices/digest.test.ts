import { describe, expect, it } from "vitest";
import {
  EMPTY_DIGEST,
  heldAssessments,
  markAllSeen,
  markSeen,
  mergeSync,
  readDigest,
  reveal,
  revealAssessment,
  takeSnapshot,
  type ChangeItem,
  type Digest,
  type SyncAssessment,
  type SyncFetched,
} from "./digest";

const MON = "2026-03-09T06:00:00.000Z";
const WED = "2026-03-11T06:00:00.000Z";
const sync = (day: number) => new Date(Date.UTC(2026, 2, day, 1)).toISOString();

const essay = (extra: Partial<SyncAssessment> = {}): SyncAssessment => ({ id: "101:1", unit: "COMP1511", name: "Essay", due: MON, mark: null, ...extra });
const NOTHING: SyncFetched = { files: {}, announcements: {} };

// Runs syncs in order from an empty digest; each gives the assessments and what was fetched.
function run(...syncs: Array<{ at: string; assessments: SyncAssessment[]; fetched?: SyncFetched }>): Digest {
  let digest = EMPTY_DIGEST;
  for (const s of syncs) digest = mergeSync(digest, takeSnapshot(s.at, s.assessments, s.fetched ?? NOTHING, digest.baseline));
  return digest;
}

describe("change detection", () => {
  it("the first sync only sets the baseline", () => {
    const digest = run({ at: sync(1), assessments: [essay({ mark: 80 })], fetched: { files: { COMP1511: { f1: "Slides" } }, announcements: {} } });
    expect(digest.items).toEqual([]);
    expect(digest.since).toBeNull();
    expect(digest.baseline?.assessments["101:1"]).toEqual({ unit: "COMP1511", name: "Essay", due: MON, mark: 80 });
  });

  it("a released mark is an item, from the previous sync's time", () => {
    const digest = run({ at: sync(1), assessments: [essay()] }, { at: sync(2), assessments: [essay({ mark: " 18/20 " })] });
    expect(digest.items).toEqual([{ id: "mark:101:1", kind: "mark", unit: "COMP1511", title: "Essay", at: sync(2), assessmentId: "101:1", mark: "18/20" }]);
    expect(digest.since).toBe(sync(1));
  });

  it("a mark the student typed never reads as released", () => {
    const digest = run({ at: sync(1), assessments: [essay()] }, { at: sync(2), assessments: [essay({ mark: 90, markTyped: true })] });
    expect(digest.items).toEqual([]);
    expect(digest.baseline?.assessments["101:1"]!.mark).toBeNull();
  });

  it("a moved due date records where it came from", () => {
    const digest = run({ at: sync(1), assessments: [essay()] }, { at: sync(2), assessments: [essay({ due: WED })] });
    expect(digest.items).toMatchObject([{ id: "moved:101:1", kind: "moved", from: MON, to: WED }]);
  });

  it("a date moved and moved back within a minute leaves nothing", () => {
    const backAlmost = new Date(new Date(MON).getTime() + 30_000).toISOString();
    const digest = run({ at: sync(1), assessments: [essay()] }, { at: sync(2), assessments: [essay({ due: WED })] }, { at: sync(3), assessments: [essay({ due: backAlmost })] });
    expect(digest.items).toEqual([]);
    expect(digest.since).toBeNull();
  });

  it("a date moved twice keeps its first origin", () => {
    const FRI = "2026-03-13T06:00:00.000Z";
    const digest = run({ at: sync(1), assessments: [essay()] }, { at: sync(2), assessments: [essay({ due: WED })] }, { at: sync(3), assessments: [essay({ due: FRI })] });
    expect(digest.items).toMatchObject([{ kind: "moved", from: MON, to: FRI, at: sync(3) }]);
    expect(digest.since).toBe(sync(1));
  });

  it("a shift under a minute is no move, and a date first set is one", () => {
    const digest = run(
      { at: sync(1), assessments: [essay(), essay({ id: "2", due: null })] },
      { at: sync(2), assessments: [essay({ due: "2026-03-09T06:00:59.000Z" }), essay({ id: "2", due: WED })] },
    );
    expect(digest.items).toMatchObject([{ id: "moved:2", from: null, to: WED }]);
  });

  it("a new file in a known unit is an item; a unit seen for the first time brings none", () => {
    const digest = run(
      { at: sync(1), assessments: [], fetched: { files: { COMP1511: { f1: "Week 1" } }, announcements: {} } },
      { at: sync(2), assessments: [], fetched: { files: { COMP1511: { f1: "Week 1", f2: "Week 2" }, MATH1131: { m1: "Notes" } }, announcements: {} } },
    );
    expect(digest.items).toEqual([{ id: "file:COMP1511:f2", kind: "file", unit: "COMP1511", title: "Week 2", at: sync(2) }]);
  });

  it("units not fetched keep their files, so they bring nothing new later", () => {
    const digest = run(
      { at: sync(1), assessments: [], fetched: { files: { COMP1511: { f1: "Week 1" } }, announcements: {} } },
      { at: sync(2), assessments: [] },
      { at: sync(3), assessments: [], fetched: { files: { COMP1511: { f1: "Week 1" } }, announcements: {} } },
    );
    expect(digest.items).toEqual([]);
    expect(digest.baseline?.files.COMP1511).toEqual({ f1: { title: "Week 1" } });
  });

  it("a new announcement is an item at its own time", () => {
    const posted = "2026-03-01T23:00:00.000Z";
    const digest = run(
      { at: sync(1), assessments: [], fetched: { files: {}, announcements: { COMP1511: [] } } },
      { at: sync(2), assessments: [], fetched: { files: {}, announcements: { COMP1511: [{ title: "Room change", postedAt: posted }] } } },
    );
    expect(digest.items).toEqual([{ id: `ann:COMP1511:${posted}|Room change`, kind: "announcement", unit: "COMP1511", title: "Room change", at: posted }]);
  });
});

const fileItem = (n: number, kind: ChangeItem["kind"] = "file"): ChangeItem =>
  kind === "mark"
    ? { id: `mark:${n}`, kind, unit: "U", title: `t${n}`, at: new Date(Date.UTC(2026, 0, 1, 0, n)).toISOString(), assessmentId: String(n), mark: 1 }
    : ({ id: `${kind}:${n}`, kind, unit: "U", title: `t${n}`, at: new Date(Date.UTC(2026, 0, 1, 0, n)).toISOString() } as ChangeItem);

describe("the 60 newest", () => {
  it("a sync that brings the 61st change keeps the 60 newest", () => {
    const files = Object.fromEntries(Array.from({ length: 61 }, (_, i) => [`f${i}`, `File ${i}`]));
    let digest = run({ at: sync(1), assessments: [], fetched: { files: { U: {} }, announcements: {} } });
    // 60 files now, one more a day later.
    const first = Object.fromEntries(Object.entries(files).slice(0, 60));
    digest = mergeSync(digest, takeSnapshot(sync(2), [], { files: { U: first }, announcements: {} }, digest.baseline));
    digest = mergeSync(digest, takeSnapshot(sync(3), [], { files: { U: files }, announcements: {} }, digest.baseline));
    expect(digest.items).toHaveLength(60);
    expect(digest.items[0]!.id).toBe("file:U:f60");
  });

  it("reading keeps the newest across kinds, not the first kinds in order", () => {
    const oldMarks = Array.from({ length: 40 }, (_, i) => fileItem(i, "mark"));
    const newAnnouncements = Array.from({ length: 40 }, (_, i) => fileItem(100 + i, "announcement"));
    const digest = readDigest({ v: 1, baseline: null, items: [...oldMarks, ...newAnnouncements], since: sync(1), revealed: [] });
    expect(digest.items).toHaveLength(60);
    expect(digest.items.filter((i) => i.kind === "announcement")).toHaveLength(40);
    expect(digest.items.filter((i) => i.kind === "mark").map((i) => i.id)).toContain("mark:39");
    expect(digest.items.map((i) => i.id)).not.toContain("mark:0");
    expect(digest.items[0]!.kind).toBe("mark");
  });
});

describe("reading a stored digest", () => {
  it.each([null, "x", [], { v: 2, items: [] }])("%j reads as empty", (raw) => {
    expect(readDigest(raw)).toEqual(EMPTY_DIGEST);
  });

  it("drops broken items and baseline entries, and revealed ids that are gone", () => {
    const digest = readDigest({
      v: 1,
      baseline: { v: 1, at: sync(1), assessments: { a: { unit: "U", name: "A", due: 5, mark: { x: 1 } }, b: { unit: "U" } } },
      items: [fileItem(1), { ...fileItem(2), kind: "poster" }, { ...fileItem(3, "mark"), mark: null }, { id: "moved:1", kind: "moved", unit: "U", title: "t", at: sync(1), assessmentId: "1", from: 4, to: null }],
      since: sync(1),
      revealed: ["mark:3", "file:1"],
    });
    expect(digest.items.map((i) => i.id)).toEqual(["file:1"]);
    expect(digest.baseline?.assessments).toEqual({ a: { unit: "U", name: "A", due: null, mark: null } });
    expect(digest.revealed).toEqual(["file:1"]);
  });
});

describe("seeing and revealing", () => {
  const digest: Digest = { v: 1, baseline: null, items: [fileItem(1, "mark"), fileItem(2, "mark"), fileItem(3), fileItem(4, "moved" as never)], since: sync(1), revealed: [] };

  it("mark seen by kinds keeps the others and the since", () => {
    const seen = markSeen(digest, { kinds: ["file", "moved"] });
    expect(seen.items.map((i) => i.kind)).toEqual(["mark", "mark"]);
    expect(seen.since).toBe(sync(1));
    expect(markSeen(seen, { ids: ["mark:1", "mark:2"] }).since).toBeNull();
  });

  it("mark all seen empties the digest, and changes nothing when already empty", () => {
    expect(markAllSeen(digest)).toMatchObject({ items: [], since: null, revealed: [] });
    expect(markAllSeen(EMPTY_DIGEST)).toBe(EMPTY_DIGEST);
  });

  it("reveal opens only existing mark items; revealing an assessment opens its marks", () => {
    expect(reveal(digest, "file:3")).toBe(digest);
    expect(reveal(digest, "mark:1").revealed).toEqual(["mark:1"]);
    expect(revealAssessment(digest, "2").revealed).toEqual(["mark:2"]);
  });

  it("held marks: unopened mark items and marks released since the baseline", () => {
    const withBase = mergeSync(EMPTY_DIGEST, takeSnapshot(sync(1), [essay(), essay({ id: "b" }), essay({ id: "c", mark: 50 })], NOTHING, null));
    const afterRelease = mergeSync(withBase, takeSnapshot(sync(2), [essay({ mark: 70 }), essay({ id: "b" }), essay({ id: "c", mark: 50 })], NOTHING, withBase.baseline));
    const now = [essay({ mark: 70 }), essay({ id: "b", mark: 60 }), essay({ id: "c", mark: 50 }), essay({ id: "manual:1", manual: true, mark: 3 })];
    expect([...heldAssessments(afterRelease, now)].sort()).toEqual(["101:1", "b"]);
    expect([...heldAssessments(reveal(afterRelease, "mark:101:1"), now)]).toEqual(["b"]);
  });
});
