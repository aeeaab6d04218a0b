import { describe, expect, it } from "vitest";
import type { ChangeItem } from "./digest";
import { changedHeading, changeRows, conversationPage, courseAnnouncementsPage, rowTime, suggestedTokenExpiry, tokenExpiry } from "./wording";

// Monday 9 March 2026, 10:00 local time.
const NOW = new Date(2026, 2, 9, 10, 0);
const local = (y: number, m: number, d: number, h = 9, min = 0) => new Date(y, m - 1, d, h, min).toISOString();

describe("change wording", () => {
  const file = (unit: string, n: number): ChangeItem => ({ id: `file:${unit}:${n}`, kind: "file", unit, title: `Week ${n}`, at: local(2026, 3, 9) });

  it("three or more new files of a unit make one row; fewer make one row each", () => {
    const rows = changeRows([file("COMP1511", 1), file("COMP1511", 2), file("COMP1511", 3), file("MATH1131", 1)]);
    expect(rows.map((r) => r.lead + r.detail)).toEqual(["3 new files COMP1511: Week 1 and 2 more", "New file MATH1131 Week 1"]);
  });

  it.each([
    {
      item: { id: "moved:1", kind: "moved", unit: "COMP1511", title: "Essay", at: "", assessmentId: "1", from: local(2026, 3, 9), to: local(2026, 3, 11) },
      text: "Due date moved COMP1511 Essay, Mon 9 Mar → Wed 11 Mar",
    },
    { item: { id: "moved:1", kind: "moved", unit: "COMP1511", title: "Essay", at: "", assessmentId: "1", from: null, to: local(2026, 3, 11) }, text: "Due date set COMP1511 Essay, Wed 11 Mar" },
    { item: { id: "mark:1", kind: "mark", unit: "COMP1511", title: "Essay", at: "", assessmentId: "1", mark: 80 }, text: "Mark released for COMP1511 Essay" },
    { item: { id: "ann:U:k", kind: "announcement", unit: "MATH1131", title: "Room change", at: "" }, text: "Announcement MATH1131: Room change" },
  ] as Array<{ item: ChangeItem; text: string }>)("$text", ({ item, text }) => {
    const [row] = changeRows([item]);
    expect(row!.lead + row!.detail).toBe(text);
  });

  it.each([
    [local(2026, 3, 9, 8, 5), "08:05"],
    [local(2026, 3, 8, 23), "Yesterday"],
    [local(2026, 3, 4), "Wed"],
    [local(2026, 2, 20), "Fri 20 Feb"],
    [local(2025, 12, 30), "Tue 30 Dec 2025"],
  ])("a change at %s reads %s", (at, text) => {
    expect(rowTime(at, NOW)).toBe(text);
  });

  it.each([
    [null, "What changed"],
    [local(2026, 3, 9, 1), "What changed today"],
    [local(2026, 3, 8), "What changed since yesterday"],
    [local(2026, 3, 5), "What changed since Thu"],
    [local(2026, 2, 20), "What changed since Fri 20 Feb"],
  ])("since %s: %s", (since, heading) => {
    expect(changedHeading(since, NOW)).toBe(heading);
  });
});

describe("Canvas page addresses", () => {
  it.each([
    ["https://canvas.uni.edu/some/path", 101, "https://canvas.uni.edu/courses/101/announcements"],
    ["https://canvas.uni.edu:8443", "7", "https://canvas.uni.edu:8443/courses/7/announcements"],
    ["http://canvas.uni.edu", 101, null],
    ["https://user:pw@canvas.uni.edu", 101, null],
    ["https://canvas.uni.edu", "10/../1", null],
    ["not an address", 101, null],
    [null, 101, null],
  ])("%s and course %s", (base, id, page) => {
    expect(courseAnnouncementsPage(base, id)).toBe(page);
  });

  it("a conversation's page", () => {
    expect(conversationPage("https://canvas.uni.edu/", "55")).toBe("https://canvas.uni.edu/conversations/55");
    expect(conversationPage("https://canvas.uni.edu/", "5a")).toBeNull();
  });
});

describe("Canvas token expiry", () => {
  it.each([
    ["2026-03-08", "expired", undefined],
    ["2026-03-09", "soon", "today"],
    ["2026-03-10", "soon", "tomorrow"],
    ["2026-03-16", "soon", "in 7 days"],
    ["2026-03-17", "ok", undefined],
    ["2026-02-30", "unknown", undefined],
    ["2026-3-10", "unknown", undefined],
    ["", "unknown", undefined],
    [null, "unknown", undefined],
  ])("%s is %s", (stored, kind, words) => {
    const expiry = tokenExpiry(stored, NOW);
    expect(expiry.kind).toBe(kind);
    if (words) expect(expiry).toMatchObject({ words });
  });

  it("suggests today plus 90 days", () => {
    expect(suggestedTokenExpiry(NOW)).toBe("2026-06-07");
  });
});
