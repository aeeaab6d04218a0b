import { describe, expect, it } from "vitest";
import { EMPTY_DIGEST, type Digest } from "./digest";
import { buildNotices, fromWords, postsOfUnit, readIdList, readNoticesRecord, seeConversation, spendOneMore, spentToday, type Conversation, type NoticeInput } from "./notices";

const NOW = new Date(2026, 2, 9, 10, 0);
const daysAgo = (n: number) => new Date(NOW.getTime() - n * 86_400_000).toISOString();

const chat = (id: string, lastAt: string, extra: Partial<Conversation> = {}): Conversation => ({
  id,
  subject: "Lab marks",
  lastMessage: "See you there",
  lastAt,
  unread: true,
  participants: ["Sam Tutor"],
  ...extra,
});

const input = (extra: Partial<NoticeInput>): NoticeInput => ({
  now: NOW,
  posts: [],
  conversations: [],
  digest: EMPTY_DIGEST,
  read: { v: 1, messages: {} },
  hidden: [],
  kept: [],
  units: [
    { code: "COMP1511", courseId: 101 },
    { code: "MATH1131", courseId: 102 },
  ],
  ...extra,
});

describe("the stored notices state", () => {
  it("keeps only digit ids with text times", () => {
    expect(readNoticesRecord({ v: 1, messages: { "12": daysAgo(1), abc: daysAgo(1), "13": 5 } })).toEqual({ v: 1, messages: { "12": daysAgo(1) } });
    expect(readNoticesRecord({ v: 2, messages: { "1": daysAgo(1) } })).toEqual({ v: 1, messages: {} });
  });

  it("keeps the 200 latest read times", () => {
    const messages = Object.fromEntries(Array.from({ length: 205 }, (_, i) => [String(i), new Date(Date.UTC(2026, 0, 1, 0, i)).toISOString()]));
    const record = readNoticesRecord({ v: 1, messages });
    expect(Object.keys(record.messages)).toHaveLength(200);
    expect(record.messages["0"]).toBeUndefined();
    expect(record.messages["204"]).toBeDefined();
  });

  it.each([
    { raw: ["a", "", "b", "a", 3], ids: ["a", "b"] },
    { raw: { ids: ["x"] }, ids: ["x"] },
    { raw: "a", ids: [] },
  ])("id list $raw", ({ raw, ids }) => {
    expect(readIdList(raw)).toEqual(ids);
  });

  it("an id list keeps the last 200", () => {
    const list = readIdList(Array.from({ length: 250 }, (_, i) => `n${i}`));
    expect(list).toHaveLength(200);
    expect(list[0]).toBe("n50");
  });

  it("a read time is only replaced by a later one", () => {
    const record = seeConversation({ v: 1, messages: {} }, "7", daysAgo(2));
    expect(seeConversation(record, "7", daysAgo(3))).toBe(record);
    expect(seeConversation(record, "7", daysAgo(1)).messages["7"]).toBe(daysAgo(1));
  });
});

describe("building the notices list", () => {
  it("a conversation read up to its last message, then answered, is unread again", () => {
    const read = { v: 1 as const, messages: { "5": daysAgo(2) } };
    expect(buildNotices(input({ read, conversations: [chat("5", daysAgo(2))] })).shown[0]!.unread).toBe(false);
    const answered = buildNotices(input({ read, conversations: [chat("5", daysAgo(1))] }));
    expect(answered.shown[0]).toMatchObject({ id: "msg:5", unread: true });
    expect(answered.unread).toBe(1);
  });

  it("old read conversations drop out; old unread ones stay", () => {
    const lists = buildNotices(input({ conversations: [chat("1", daysAgo(40), { unread: false }), chat("2", daysAgo(40))] }));
    expect(lists.shown.map((n) => n.id)).toEqual(["msg:2"]);
  });

  it.each([
    { names: [], from: null },
    { names: ["Ana"], from: "Ana" },
    { names: ["Ana", "Ben"], from: "Ana and Ben" },
    { names: ["Ana", "Ben", "Cy", "Di"], from: "Ana and 3 others" },
  ])("from $names", ({ names, from }) => {
    expect(fromWords(names)).toBe(from);
  });

  it("a conversation's unit comes from its course, else from a code in its context name", () => {
    const lists = buildNotices(
      input({
        conversations: [chat("1", daysAgo(1), { courseId: 102 }), chat("2", daysAgo(2), { contextName: "comp1511 T1 2026" }), chat("3", daysAgo(3), { subject: " " })],
      }),
    );
    expect(lists.shown.map((n) => [n.unit, n.title])).toEqual([
      ["MATH1131", "Lab marks"],
      ["COMP1511", "Lab marks"],
      [null, "No subject"],
    ]);
  });

  it("announcements are unread when the digest has them, with a cut preview", () => {
    const [fresh, old] = postsOfUnit("COMP1511", [
      { title: " Room change ", postedAt: daysAgo(1), message: `\n  ${"x".repeat(250)}\nSecond` },
      { title: "", postedAt: daysAgo(50), message: "" },
    ]);
    const digest: Digest = { ...EMPTY_DIGEST, items: [{ id: `ann:COMP1511:${daysAgo(1)}|Room change`, kind: "announcement", unit: "COMP1511", title: "Room change", at: daysAgo(1) }] };
    const lists = buildNotices(input({ posts: [fresh!, old!], digest }));
    expect(old!.title).toBe("Untitled announcement");
    expect(lists.shown).toHaveLength(1);
    expect(lists.shown[0]).toMatchObject({ kind: "announcement", unread: true, title: "Room change" });
    expect(lists.shown[0]!.preview).toBe(`${"x".repeat(200)}…`);
  });

  it("hidden notices and not-for-me streams move to the hidden list unless kept", () => {
    const posts = postsOfUnit("COMP1511", [
      { title: "Lab stream note", postedAt: daysAgo(1) },
      { title: "Lecture note", postedAt: daysAgo(2) },
    ]);
    const base = input({ posts, conversations: [chat("9", daysAgo(3))], notMine: (n) => n.title.startsWith("Lab") });
    const lists = buildNotices({ ...base, hidden: ["msg:9"] });
    expect(lists.shown.map((n) => n.title)).toEqual(["Lecture note"]);
    expect(lists.hidden.map((n) => n.title)).toEqual(["Lab stream note", "Lab marks"]);
    const kept = buildNotices({ ...base, kept: [lists.hidden[0]!.id] });
    expect(kept.shown.map((n) => n.title)).toContain("Lab stream note");
  });

  it("shows at most 60, unread first then newest", () => {
    const conversations = Array.from({ length: 70 }, (_, i) => chat(String(i), daysAgo(i / 10), { unread: i % 2 === 0 }));
    const lists = buildNotices(input({ conversations }));
    expect(lists.shown).toHaveLength(60);
    expect(lists.shown.slice(0, 35).every((n) => n.unread)).toBe(true);
    expect(lists.shown[0]!.id).toBe("msg:0");
  });
});

describe("the notice budget", () => {
  it("counts only today's notifications", () => {
    expect(spentToday({ day: "2026-03-09", count: 2 }, NOW)).toBe(2);
    expect(spentToday({ day: "2026-03-08", count: 2 }, NOW)).toBe(0);
    expect(spendOneMore({ day: "2026-03-08", count: 2 }, NOW)).toEqual({ day: "2026-03-09", count: 1 });
    expect(spendOneMore(null, NOW)).toEqual({ day: "2026-03-09", count: 1 });
  });
});
