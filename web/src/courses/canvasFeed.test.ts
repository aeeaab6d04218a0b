import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { forgetDigest, forgetNotices, getDigest, noticesState, refreshNotices } from "../frame";
import { canvasConversation, canvasInbox, installCanvasFeed } from "./canvasFeed";
import { fakeCanvas, type FakeCanvas } from "./testing";

let page: FakeCanvas;
let undo: () => void;
beforeEach(() => {
  forgetDigest();
  forgetNotices();
  page = fakeCanvas({
    "/api/v1/conversations": [
      {
        id: 5,
        subject: "Lab swap",
        last_message: "  Can we\n swap? ",
        last_message_at: "2026-03-02T00:00:00Z",
        workflow_state: "unread",
        participants: [{ id: 1, name: "Sam", full_name: "Sam Lee" }, { id: 2, name: "Mia" }],
        audience: [1],
        audience_contexts: { courses: { "101": ["StudentEnrollment"] } },
        context_name: "COMP1511",
      },
      { id: "x", subject: "bad id" },
    ],
    "/api/v1/conversations/5": {
      subject: "Lab swap",
      context_code: "course_101",
      participants: [{ id: 1, name: "Sam" }],
      messages: [
        { id: 9, created_at: "2026-03-02T00:00:00Z", author_id: 1, body: "<p>Can we</p><p></p><p>swap?</p>", attachments: [{ display_name: "plan.pdf" }, { filename: "" }] },
        { id: 8, generated: true, body: "Sam was added" },
      ],
    },
  });
  undo = installCanvasFeed();
});
afterEach(() => {
  undo();
  page.done();
});

describe("the Canvas inbox", () => {
  it("lists conversations with their people and course", async () => {
    expect(await canvasInbox()).toEqual([
      { id: "5", subject: "Lab swap", lastMessage: "Can we swap?", lastAt: "2026-03-02T00:00:00Z", unread: true, participants: ["Sam Lee"], courseId: "101", contextName: "COMP1511" },
    ]);
    expect(page.requests[0]!.query).toEqual([["scope", "inbox"], ["per_page", "30"]]);
  });

  it("opens a conversation without marking it read on Canvas", async () => {
    expect(await canvasConversation("5")).toEqual({
      id: "5",
      subject: "Lab swap",
      courseId: "101",
      messages: [
        { id: "9", at: "2026-03-02T00:00:00Z", from: "Sam", body: "Can we\nswap?", attachments: ["plan.pdf"] },
        { id: "8", at: null, from: null, body: "Sam was added", attachments: [] },
      ],
    });
    expect(page.requests.at(-1)!.query).toEqual([["auto_mark_as_read", "false"]]);
    await expect(canvasConversation("5/../6")).rejects.toThrow("Unknown message id");
  });
});

describe("the notices' sync from Canvas", () => {
  it("sets the baseline from each unit's module files and announcements, leaving out a unit whose files fail", async () => {
    const first = { code: "COMP1511", courseId: "101" };
    const second = { code: "MATH1131", courseId: "102" };
    const app = { units: [first, second], assessments: [], live: { state: "live", canvasConfigured: true, syncedAt: "2026-03-09T00:00:00.000Z" } };
    page.route("/api/v1/courses/101/modules", [{ name: "Week 1", items: [{ type: "File", title: "Slides", content_id: 7 }] }]);
    page.route("/api/v1/announcements", (q: Array<[string, string]>) =>
      q.some(([, v]) => v === "course_101") ? [{ title: "Welcome", posted_at: "2026-03-01T00:00:00Z", message: "<p>Hi</p>" }] : [],
    );
    await refreshNotices(app as never);
    const baseline = getDigest().baseline!;
    expect(baseline.at).toBe("2026-03-09T00:00:00.000Z");
    expect(baseline.files[first.code]).toEqual({ "7": { title: "Slides" } });
    expect(baseline.files[second.code]).toBeUndefined();
    expect(getDigest().items).toEqual([]);
    expect(noticesState().feed.posts.map((p) => [p.unit, p.title])).toEqual([[first.code, "Welcome"]]);
    expect(noticesState().feed.conversations.map((c) => c.id)).toEqual(["5"]);
    const announcementRead = page.requests.find((r) => r.path === "/api/v1/announcements")!;
    expect(announcementRead.query).toContainEqual(["per_page", "20"]);
  });
});
