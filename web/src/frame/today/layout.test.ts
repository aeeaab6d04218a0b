import { describe, expect, it } from "vitest";
import { effectiveEntries, isCustomised, moveEntry, moveEntryBy, packRows, readLayout, setEntryHidden, tileSlug, type KnownEntry, type LayoutEntry } from "./layout";

const KNOWN: KnownEntry[] = [
  { id: "next-up", name: "Next up" },
  { id: "semester", name: "This semester" },
  { id: "due", name: "Due in the next 7 days" },
  { id: "changed", name: "What changed" },
];
const shown = (...ids: string[]): LayoutEntry[] => ids.map((id) => ({ id, hidden: false }));
const ids = (list: readonly LayoutEntry[]) => list.map((e) => e.id);

describe("reading a stored layout", () => {
  it.each([
    { name: "version 2", raw: { version: 2, cards: [{ id: "due", hidden: true }], tiles: [] } },
    { name: "no version", raw: { cards: [] } },
    { name: "a list", raw: [] },
    { name: "text", raw: "layout" },
    { name: "null", raw: null },
  ])("$name is no layout at all", ({ raw }) => {
    expect(readLayout(raw)).toBeNull();
  });

  it("drops entries without a usable id, repeats and non-objects, and reads hidden strictly", () => {
    const layout = readLayout({
      version: 1,
      cards: [{ id: "due", hidden: "yes" }, { id: "" }, { hidden: true }, "semester", null, [1], { id: 7 }, { id: "due", hidden: true }, { id: "changed", hidden: true }],
      tiles: "nope",
    });
    expect(layout).toEqual({ version: 1, cards: [{ id: "due", hidden: false }, { id: "changed", hidden: true }], tiles: [] });
  });

  it("keeps at most 64 entries per list", () => {
    const many = Array.from({ length: 70 }, (_, i) => ({ id: `card:${i}`, hidden: false }));
    const layout = readLayout({ version: 1, cards: many, tiles: many })!;
    expect(layout.cards).toHaveLength(64);
    expect(layout.cards[63]!.id).toBe("card:63");
    expect(layout.tiles).toHaveLength(64);
  });
});

describe("the layout drawn", () => {
  it.each([
    { name: "nothing stored draws the defaults", stored: [], drawn: ["next-up", "semester", "due", "changed"] },
    { name: "missing ids follow their nearest earlier neighbour", stored: shown("changed", "next-up"), drawn: ["changed", "next-up", "semester", "due"] },
    { name: "a missing first id goes to the front", stored: shown("due", "semester"), drawn: ["next-up", "due", "changed", "semester"] },
    { name: "unknown ids are not drawn", stored: shown("card:gone", "changed", "due"), drawn: ["next-up", "semester", "changed", "due"] },
  ])("$name", ({ stored, drawn }) => {
    expect(ids(effectiveEntries(stored, KNOWN))).toEqual(drawn);
  });

  it.each([
    { stored: [], customised: false },
    { stored: shown("next-up", "semester", "due", "changed"), customised: false },
    { stored: shown("semester", "next-up"), customised: true },
    { stored: [{ id: "due", hidden: true }], customised: true },
    { stored: shown("card:gone"), customised: false },
  ])("$stored.length stored entries: customised $customised", ({ stored, customised }) => {
    expect(isCustomised(stored, KNOWN)).toBe(customised);
  });
});

describe("moving and hiding", () => {
  it("moves a section to a position and says where it went", () => {
    const change = moveEntry([], KNOWN, "changed", 0)!;
    expect(ids(change.list)).toEqual(["changed", "next-up", "semester", "due"]);
    expect(change.message).toBe("What changed moved to position 1 of 4");
  });

  it("a position past the last puts the section at the end", () => {
    expect(ids(moveEntry([], KNOWN, "next-up", 9)!.list)).toEqual(["semester", "due", "changed", "next-up"]);
  });

  it("a move that changes nothing is no change", () => {
    expect(moveEntry([], KNOWN, "semester", 1)).toBeNull();
    expect(moveEntry([], KNOWN, "card:unknown", 0)).toBeNull();
  });

  it("keeps unknown stored ids when it moves the known ones", () => {
    const change = moveEntry(shown("card:gone", "next-up"), KNOWN, "due", 0)!;
    expect(ids(change.list)).toEqual(["card:gone", "due", "next-up", "semester", "changed"]);
  });

  it("moving later in edit mode steps over hidden sections", () => {
    const stored = [{ id: "next-up", hidden: false }, { id: "semester", hidden: true }, ...shown("due", "changed")];
    const change = moveEntryBy(stored, KNOWN, "next-up", 1)!;
    expect(ids(effectiveEntries(change.list, KNOWN).filter((e) => !e.hidden))).toEqual(["due", "next-up", "changed"]);
    expect(change.message).toBe("Next up moved to position 2 of 3");
    expect(moveEntryBy(stored, KNOWN, "next-up", -1)).toBeNull();
  });

  it("hides and shows with the section's name", () => {
    const hidden = setEntryHidden([], KNOWN, "semester", true)!;
    expect(hidden.message).toBe("This semester hidden");
    expect(hidden.list.find((e) => e.id === "semester")!.hidden).toBe(true);
    expect(setEntryHidden(hidden.list, KNOWN, "semester", false)!.message).toBe("This semester shown");
    expect(setEntryHidden([], KNOWN, "semester", false)).toBeNull();
  });
});

describe("packing sections into rows", () => {
  it.each([
    { name: "the defaults", given: [["next-up", 7], ["semester", 5], ["due", 12], ["changed", 12]], spans: [7, 5, 12, 12] },
    { name: "a section alone in its row takes the whole width", given: [["next-up", 7], ["due", 12]], spans: [12, 12] },
    { name: "an overflowing section starts the next row", given: [["a", 7], ["b", 6], ["c", 6]], spans: [12, 6, 6] },
    { name: "the last section alone in its row", given: [["a", 6], ["b", 6], ["c", 5]], spans: [6, 6, 12] },
    { name: "nothing", given: [], spans: [] },
  ])("$name", ({ given, spans }) => {
    expect(packRows(given.map(([id, span]) => ({ id: id as string, span: span as number }))).map((s) => s.span)).toEqual(spans);
  });
});

it.each([
  ["Due this week", "due-this-week"],
  ["  Degree WAM!! ", "degree-wam"],
  ["Cards — due", "cards-due"],
  ["!!!", "item"],
])("the tile label %s reads as %s", (label, slug) => {
  expect(tileSlug(label)).toBe(slug);
});
