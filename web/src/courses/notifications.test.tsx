import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  announcementKey,
  cachedAnnouncements,
  DIGEST_KEY,
  forgetAnnouncementCache,
  forgetDigest,
  forgetNotices,
  installNoticeSource,
  loadAnnouncements,
  noticeActions,
  noticesState,
  postsOfUnit,
  AppDataProvider,
  sampleAppData,
  type AppData,
  type NoticeSource,
} from "../frame";
import type { ReactNode } from "react";
import { MemoryRouter } from "react-router";
import { installCanvasFeed } from "./canvasFeed";
import { MessageReader } from "./MessageReader";
import { NotificationsPanel } from "./NotificationsPanel";
import { hideToast, notMineStream, readerSearch, rowLine } from "./notifications";
import { fakeCanvas, type FakeCanvas } from "./testing";

const TEST_NOW = new Date(2026, 2, 9, 10, 0);

function FrameHarness({ data, children }: { data: AppData; children: ReactNode }) {
  return (
    <AppDataProvider data={data}>
      <MemoryRouter initialEntries={["/today"]}>{children}</MemoryRouter>
    </AppDataProvider>
  );
}

const data = () => {
  const d = sampleAppData(TEST_NOW);
  return { ...d, live: { ...d.live, state: "live" as const, canvasConfigured: true } };
};
const unit = () => data().units[0]!.code;
const hoursAgo = (h: number) => new Date(TEST_NOW.getTime() - h * 3_600_000).toISOString();

function givePosts(count: number) {
  const raw = Array.from({ length: count }, (_, i) => ({ title: `Notice ${i + 1}`, postedAt: hoursAgo(i + 1), message: `Body ${i + 1}` }));
  noticeActions.setAnnouncements(postsOfUnit(unit(), raw), []);
  noticeActions.done();
}

function panel() {
  const opened: string[] = [];
  render(
    <FrameHarness data={data()}>
      <NotificationsPanel now={TEST_NOW} openRead={(r) => opened.push(`read:${r}`)} openMessage={(m) => opened.push(`message:${m}`)} />
    </FrameHarness>,
  );
  return opened;
}

beforeEach(() => {
  localStorage.clear();
  forgetDigest();
  forgetNotices();
  forgetAnnouncementCache();
});
afterEach(cleanup);

describe("the notifications panel", () => {
  it("shows six of ten notices, then all of them", () => {
    givePosts(10);
    panel();
    expect(screen.getAllByRole("button", { name: /Notice \d+/ })).toHaveLength(6);
    fireEvent.click(screen.getByRole("button", { name: "Show all 10" }));
    expect(screen.getAllByRole("button", { name: /Notice \d+/ })).toHaveLength(10);
    fireEvent.click(screen.getByRole("button", { name: "Show fewer" }));
    expect(screen.getAllByRole("button", { name: /Notice \d+/ })).toHaveLength(6);
  });

  it("hides an announcement under Hidden and shows it again", () => {
    givePosts(3);
    panel();
    fireEvent.click(screen.getAllByRole("button", { name: "Hide" })[0]!);
    expect(screen.queryByRole("button", { name: /Notice 1\b/ })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Hidden (1)" }));
    const hidden = screen.getByRole("list", { name: "Hidden notifications" });
    expect(hidden.textContent).toContain("Notice 1");
    // Hidden by the student, not by the stream rule.
    expect(hidden.textContent).not.toContain("Other stream");
    fireEvent.click(screen.getByRole("button", { name: "Show again" }));
    expect(screen.getByRole("button", { name: /Notice 1\b/ })).toBeTruthy();
    expect(screen.queryByRole("button", { name: /^Hidden/ })).toBeNull();
  });

  it("keeps a released mark out of the page until Open to see, then links to the assessment", () => {
    const at = hoursAgo(2);
    localStorage.setItem(
      DIGEST_KEY,
      JSON.stringify({ v: 1, baseline: null, since: at, revealed: [], items: [{ kind: "mark", id: "mark:a-77", unit: unit(), title: "Quiz 3", at, assessmentId: "a-77", mark: 93.25 }] }),
    );
    forgetDigest();
    panel();
    expect(screen.getByText("Mark released: Quiz 3")).toBeTruthy();
    expect(document.body.innerHTML).not.toContain("93.25");
    fireEvent.click(screen.getByRole("button", { name: "Open to see" }));
    expect(document.body.textContent).toContain("93.25");
    expect(screen.getByRole("link", { name: /Mark released: Quiz 3/ }).getAttribute("href")).toBe("/deadlines?id=a-77");
  });

  it("opens the reader by the announcement's reference and marks all read", () => {
    givePosts(1);
    const opened = panel();
    fireEvent.click(screen.getByRole("button", { name: /Notice 1\b/ }));
    expect(opened).toEqual([`read:${announcementKey(hoursAgo(1), "Notice 1")}`]);
    fireEvent.click(screen.getByRole("button", { name: "All announcements" }));
    expect(opened.at(-1)).toBe("read:all");
  });

  it("lists problems with Try again, and says what shows once Canvas is connected", () => {
    noticeActions.setAnnouncements([], [unit()]);
    noticeActions.inboxFailed();
    noticeActions.done();
    panel();
    expect(screen.getByRole("alert").textContent).toContain(`Could not read announcements for ${unit()}.`);
    expect(screen.getByRole("alert").textContent).toContain("Canvas messages did not load.");
    expect(screen.getByRole("button", { name: "Try again" })).toBeTruthy();
    cleanup();
    const d = sampleAppData(TEST_NOW);
    render(
      <FrameHarness data={{ ...d, live: { ...d.live, canvasConfigured: false } }}>
        <NotificationsPanel now={TEST_NOW} openRead={() => {}} openMessage={() => {}} />
      </FrameHarness>,
    );
    expect(screen.getByText("Announcements, messages and released marks show here once Canvas is connected.")).toBeTruthy();
  });
});

describe("the notifications model", () => {
  it.each([
    { change: { message: "5" }, from: "read=abc&x=1", to: "x=1&message=5" },
    { change: { read: "all" }, from: "message=5", to: "read=all" },
    { change: { close: "read" as const }, from: "read=all&x=1", to: "x=1" },
    { change: { close: "message" as const }, from: "message=5&read=all", to: "read=all" },
  ])("reader address $from with $change", ({ change, from, to }) => {
    expect(readerSearch(new URLSearchParams(from), change).toString()).toBe(to);
  });

  it.each([
    { kind: "message" as const, from: "Sam", preview: "Can we swap?", line: "Sam: Can we swap?" },
    { kind: "message" as const, from: null, preview: "Can we swap?", line: "Can we swap?" },
    { kind: "announcement" as const, from: null, preview: "Room change", line: "Announcement · Room change" },
    { kind: "announcement" as const, from: null, preview: "", line: "Announcement" },
  ])("row line of a $kind", ({ kind, from, preview, line }) => {
    expect(rowLine({ kind, from, preview })).toBe(line);
  });

  it("cuts the hidden title in the toast to 44 characters", () => {
    expect(hideToast("A".repeat(50))).toBe(`Hid "${"A".repeat(44)}…". It's under Hidden in Notifications.`);
    expect(hideToast("Short")).toBe(`Hid "Short". It's under Hidden in Notifications.`);
  });

  it.each([
    { title: "COMP2017 lab moved", streams: ["COMP2017"], hidden: true },
    { title: "COMP2017/2917 lab moved", streams: ["COMP2017"], hidden: false },
    { title: "Lab moved", streams: ["COMP2017"], hidden: false },
    { title: "COMP2017 lab moved", streams: [], hidden: false },
  ])("stream rule: $title with $streams", ({ title, streams, hidden }) => {
    expect(notMineStream({ unit: "COMP2017", title }, { COMP2017: streams })).toBe(hidden);
  });
});

describe("the announcement loader", () => {
  let asked: number;
  let failing: Set<string>;
  let undo: () => void;
  beforeEach(() => {
    asked = 0;
    failing = new Set();
    const source: NoticeSource = {
      announcements: async (courseId) => {
        asked++;
        if (failing.has(String(courseId))) throw new Error("Canvas answered 500");
        return [{ title: `Post of ${courseId}`, postedAt: "2026-03-08T00:00:00Z", message: "Hi" }];
      },
      files: async () => [],
      inbox: async () => [],
    };
    undo = installNoticeSource(source);
  });
  afterEach(() => undo());
  const units = [
    { code: "AAAA1001", courseId: 1 },
    { code: "BBBB1001", courseId: 2 },
  ];

  it("keeps a complete answer for 60 seconds", async () => {
    const t0 = Date.now();
    const first = await loadAnnouncements(units, () => t0);
    expect(first.kind).toBe("ready");
    expect(cachedAnnouncements(units, t0 + 59_999)?.posts.map((p) => p.title)).toEqual(["Post of 1", "Post of 2"]);
    expect(cachedAnnouncements(units, t0 + 60_000)).toBeNull();
    expect(cachedAnnouncements(units.slice(0, 1), t0 + 1000)).toBeNull();
    expect(asked).toBe(2);
  });

  it("does not keep an answer in which a unit failed", async () => {
    failing.add("2");
    const answer = await loadAnnouncements(units);
    expect(answer).toMatchObject({ kind: "ready", failed: ["BBBB1001"] });
    expect(cachedAnnouncements(units)).toBeNull();
  });

  it("reports a load in which every unit failed", async () => {
    failing.add("1");
    failing.add("2");
    expect(await loadAnnouncements(units)).toEqual({ kind: "error", message: "Canvas answered 500" });
  });
});

describe("the conversation viewer", () => {
  let page: FakeCanvas;
  let undo: () => void;
  beforeEach(() => {
    page = fakeCanvas({
      "/api/v1/conversations/5": {
        subject: "Lab swap",
        participants: [{ id: 1, name: "Sam" }],
        messages: [
          { id: 9, created_at: "2026-03-08T03:00:00Z", author_id: 1, body: "<p>Can we</p><p><b>swap</b>?</p>", attachments: [{ display_name: "plan.pdf" }] },
          { id: 8, created_at: "2026-03-07T03:00:00Z", author_id: 1, body: "" },
        ],
      },
    });
    undo = installCanvasFeed();
  });
  afterEach(() => {
    undo();
    page.done();
  });

  it("shows the messages as text, reads without marking read on Canvas, and records it seen here", async () => {
    render(
      <FrameHarness data={data()}>
        <MessageReader id="5" onClose={() => {}} />
      </FrameHarness>,
    );
    await screen.findByText("Can we");
    expect(screen.getByText("swap?")).toBeTruthy();
    expect(document.querySelector(".message-reader-body b")).toBeNull();
    expect(screen.getByText("Attached in Canvas: plan.pdf")).toBeTruthy();
    expect(screen.getByText("No text in this one.")).toBeTruthy();
    expect(screen.getByText("Tuvora only reads your messages. Reply in Canvas.")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Lab swap" })).toBeTruthy();
    expect(page.requests.map((r) => [r.path, r.query])).toEqual([["/api/v1/conversations/5", [["auto_mark_as_read", "false"]]]]);
    await waitFor(() => expect(noticesState().read.messages["5"]).toBe("2026-03-08T03:00:00Z"));
  });

  it("shows a failure with Retry", async () => {
    page.route("/api/v1/conversations/5", { status: 500, body: {} });
    render(
      <FrameHarness data={data()}>
        <MessageReader id="5" onClose={() => {}} />
      </FrameHarness>,
    );
    await screen.findByText("The message did not load");
    expect(screen.getByText("Canvas returned 500 for conversations/5. It is still in your Canvas Inbox.")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Retry" })));
    expect(page.requests.length).toBe(2);
  });
});
