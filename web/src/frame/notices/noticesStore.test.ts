import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { sampleAppData } from "../data";
import { TEST_NOW } from "../data/testing";
import { forgetDigest, getDigest } from "./digestStore";
import { forgetNotices, installNoticeSource, noticeActions, noticesState, refreshNotices, type NoticeSource } from "./noticesStore";

const syncedAt = (day: number) => new Date(Date.UTC(2026, 2, day, 1)).toISOString();
const appAt = (day: number) => {
  const app = sampleAppData(TEST_NOW);
  return { ...app, live: { ...app.live, syncedAt: syncedAt(day) } };
};

let files: Record<number, Array<{ id: number; title: string }>>;
let calls = 0;
let failInbox = false;
const source: NoticeSource = {
  announcements: async () => [],
  files: async (course) => {
    calls++;
    return files[Number(course)] ?? [];
  },
  inbox: async () => {
    if (failInbox) throw new Error("inbox down");
    return [{ id: "5", subject: "Hi", lastMessage: "Hello", lastAt: syncedAt(1), unread: true, participants: ["Sam"] }];
  },
};

let restore: () => void;
beforeEach(() => {
  forgetDigest();
  forgetNotices();
  files = { 101: [{ id: 1, title: "Week 1" }] };
  calls = 0;
  failInbox = false;
  restore = installNoticeSource(source);
});
afterEach(() => restore());

describe("refreshing after a sync", () => {
  it("sets the baseline first, then records a new file at the next sync time", async () => {
    await refreshNotices(appAt(1));
    expect(getDigest().baseline?.at).toBe(syncedAt(1));
    expect(getDigest().items).toEqual([]);
    expect(noticesState().feed).toMatchObject({ state: "ready", inboxFailed: false });
    expect(noticesState().feed.conversations).toHaveLength(1);

    files[101]!.push({ id: 2, title: "Week 2" });
    await refreshNotices(appAt(2));
    expect(getDigest().items.map((i) => i.id)).toEqual(["file:COMP1511:2"]);
  });

  it("a second trigger for the same sync time is ignored", async () => {
    await refreshNotices(appAt(1));
    const after = calls;
    await refreshNotices(appAt(1));
    expect(calls).toBe(after);
  });

  it("a failed inbox keeps the old conversations and marks the feed", async () => {
    await refreshNotices(appAt(1));
    failInbox = true;
    await refreshNotices(appAt(2));
    expect(noticesState().feed.inboxFailed).toBe(true);
    expect(noticesState().feed.conversations).toHaveLength(1);
  });

  it("a unit whose file read fails keeps its earlier files while the rest of the sync is merged", async () => {
    await refreshNotices(appAt(1));
    const before = getDigest();
    restore();
    restore = installNoticeSource({ ...source, files: async () => Promise.reject(new Error("offline")) });
    await refreshNotices(appAt(2));
    expect(getDigest().baseline?.at).toBe(syncedAt(2));
    expect(getDigest().baseline?.files).toEqual(before.baseline?.files);
    expect(getDigest().items).toEqual([]);
  });

  it("a failure of the whole step leaves the digest as it was", async () => {
    await refreshNotices(appAt(1));
    const before = getDigest();
    restore();
    restore = installNoticeSource({
      ...source,
      files: () => {
        throw new Error("broken source");
      },
    });
    await refreshNotices(appAt(2));
    expect(getDigest()).toBe(before);
  });

  it("seeing a conversation stores the time it was read up to", () => {
    noticeActions.seeConversation("5", syncedAt(3));
    expect(JSON.parse(localStorage.getItem("tuvora-notices")!)).toEqual({ v: 1, messages: { "5": syncedAt(3) } });
    noticeActions.hide("msg:5");
    noticeActions.showAgain("msg:5");
    noticeActions.showAgain("ann:U:x");
    expect(noticesState().hidden).toEqual([]);
    expect(noticesState().kept).toEqual(["ann:U:x"]);
  });
});
