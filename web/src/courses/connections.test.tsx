import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { AppDataProvider, connectionIndicator, emptyAppData, timeAgo, type AppData, type LiveState } from "../frame";
import { calendarAdvice, withoutLinks } from "./calendarAdvice";
import { checkFeedLink, FEED_KEY, feedAssessments, feedDeadlines, readFeed } from "./canvasCalendarFeed";
import { CanvasFeedCard } from "./ConnectionCards";
import { attentionFocus, courseConnectionSources, foundLine, sourceOfLabel } from "./connections";
import { arrivals, diagramLayout, tripSeconds, type DiagramState } from "./diagram";
import { fakeCanvas, type FakeCanvas } from "./testing";

const BASE = "https://canvas.example.edu";
const HINT = "In Canvas open Calendar, then Calendar Feed, copy the link it shows, and paste it here.";

describe("the feed link check", () => {
  it.each([
    { link: "webcal://canvas.example.edu/feeds/calendars/user_x.ics", ok: "https://canvas.example.edu/feeds/calendars/user_x.ics" },
    { link: "  https://CANVAS.example.edu/feeds/calendars/user_abc.ICS ", ok: "https://canvas.example.edu/feeds/calendars/user_abc.ICS" },
    { link: "", title: "Paste the feed link first." },
    { link: "not a link", title: "That isn't a link." },
    { link: "https://canvas.other.edu/feeds/calendars/user_x.ics", title: "That link isn't from your Canvas." },
    { link: "http://canvas.example.edu/feeds/calendars/user_x.ics", title: "That link isn't from your Canvas." },
    { link: "https://canvas.example.edu/calendar", title: "That's a Canvas link, but not the calendar feed." },
    { link: "https://canvas.example.edu/feeds/calendars/a/user_x.ics", title: "That's a Canvas link, but not the calendar feed." },
    { link: "https://canvas.example.edu/feeds/calendars/user_x.txt", title: "That's a Canvas link, but not the calendar feed." },
  ])("$link", ({ link, ok, title }) => {
    const checked = checkFeedLink(link, BASE);
    if (ok) expect(checked).toEqual({ ok: true, url: ok });
    else expect(checked).toEqual({ ok: false, fix: { title, body: HINT } });
  });
});

describe("the feed's deadlines", () => {
  const event = (uid: string, title: string, start: string, unit?: string) => ({ uid, title, start, end: start, ...(unit ? { unit } : {}) });
  it("keeps one deadline per assignment, titles without the bracketed course, in due order", () => {
    expect(
      feedDeadlines([
        event("event-assignment-7#0", "Essay [BIOL1001 S2]", "2026-04-02T13:00:00.000Z", "BIOL1001"),
        event("event-assignment-7#r1", "Essay [BIOL1001 S2]", "2026-04-03T13:00:00.000Z", "BIOL1001"),
        event("event-calendar-event-3#0", "Lecture", "2026-03-01T00:00:00.000Z"),
        event("EVENT-ASSIGNMENT-9#0", "[Quiz]", "2026-03-20T00:00:00.000Z"),
      ]),
    ).toEqual([
      { id: "feed:EVENT-ASSIGNMENT-9", title: "[Quiz]", unit: null, due: "2026-03-20T00:00:00.000Z" },
      { id: "feed:event-assignment-7", title: "Essay", unit: "BIOL1001", due: "2026-04-02T13:00:00.000Z" },
    ]);
  });
});

describe("the diagram's arrivals", () => {
  const before = new Map<string, DiagramState>([
    ["Canvas", "off"],
    ["Timetable", "connecting"],
    ["Notes", "connected"],
    ["Claude", "attention"],
  ]);
  it.each([
    { name: "nothing on the first drawing", before: null, now: { Canvas: "connected" }, out: [] },
    { name: "one source turning connected", before, now: { Canvas: "connected", Notes: "connected" }, out: [{ name: "Canvas", delay: 0 }] },
    {
      name: "several, 140 ms apart in the diagram's order",
      before,
      now: { Canvas: "connected", Timetable: "connected", Notes: "connected", Claude: "connected" },
      out: [
        { name: "Canvas", delay: 0 },
        { name: "Timetable", delay: 0.14 },
        { name: "Claude", delay: 0.28 },
      ],
    },
    { name: "not a source that turns to attention", before, now: { Canvas: "attention" }, out: [] },
    { name: "not a source the diagram did not have", before, now: { "Calendar feed": "connected" }, out: [] },
  ] as const)("$name", ({ before: was, now, out }) => {
    const nodes = Object.entries(now).map(([name, state]) => ({ name, state: state as DiagramState }));
    expect(arrivals(was, nodes)).toEqual(out);
  });
});

describe("the feed's deadlines beside Canvas's", () => {
  const record = (ids: string[]) => ({
    url: "https://canvas.example.edu/feeds/calendars/user_x.ics",
    deadlines: ids.map((id) => ({ id, title: id, unit: null, due: "2026-04-02T13:00:00.000Z" })),
    fetchedAt: "2026-04-01T00:00:00.000Z",
    error: null,
  });
  const canvas = (id: string) => ({ id, unit: "BIOL1001", name: id, due: null, weight: null, status: "todo" as const });
  it.each([
    { name: "no feed", feed: null, canvas: [], out: [] },
    { name: "an assignment Canvas lists is left out", feed: ["feed:event-assignment-7", "feed:event-assignment-8"], canvas: ["31:7"], out: ["feed:event-assignment-8"] },
    { name: "the same number in another kind of event stays", feed: ["feed:event-calendar-event-7"], canvas: ["31:7"], out: ["feed:event-calendar-event-7"] },
    { name: "a number that only ends the same stays", feed: ["feed:event-assignment-17"], canvas: ["31:7"], out: ["feed:event-assignment-17"] },
    { name: "one assignment twice in the feed shows once", feed: ["feed:event-assignment-5", "feed:EVENT-ASSIGNMENT-5"], canvas: [], out: ["feed:event-assignment-5"] },
  ])("$name", ({ feed, canvas: ids, out }) => {
    const shown = feedAssessments(feed ? record(feed) : null, ids.map(canvas));
    expect(shown.map((a) => a.id)).toEqual(out);
    for (const a of shown) expect(a).toMatchObject({ status: "todo", weight: null, unit: "" });
  });
});

// Every message the native calendar fetch and the parser give, and the advice each one gets.
const ADVICE: Array<[string, string]> = [
  ["The calendar server returned 404", "The link stopped working."],
  ["The calendar server returned 410", "The link stopped working."],
  ["The calendar server returned 401", "The link stopped working."],
  ["The calendar server returned 403", "The link stopped working."],
  ["That link didn't return a calendar (.ics) file", "That link isn't a calendar."],
  ["That isn't a calendar (.ics) file", "That link isn't a calendar."],
  ["That calendar has no events in it", "That calendar is empty."],
  ["Use an https:// or webcal:// calendar link", "That isn't a calendar link."],
  ["You didn't allow a calendar download from that server", "The download wasn't allowed."],
  ["Too many new calendar servers this session. Restart Tuvora and try again", "Too many new calendar servers this session."],
  ["Too many calendar fetches at once. Wait a few minutes and try again", "Too many refreshes in a row."],
  ["That calendar link is too long", "That link is too long to be a calendar link."],
  ["Couldn't find that calendar's server", "That link doesn't lead anywhere Tuvora can reach."],
  ["That link points at a private network address", "That link doesn't lead anywhere Tuvora can reach."],
  ["The calendar server took too long to respond", "The calendar server didn't answer."],
  ["Couldn't reach the calendar server (connection refused)", "The calendar server didn't answer."],
  ["That calendar is larger than 5 MB", "That calendar is too big to be a timetable."],
  ["Subscribing needs the Tuvora desktop app. You can upload the .ics file instead.", "This needs the Tuvora desktop app."],
  ["The calendar server returned 500", "The calendar server answered with an error."],
  ["Something odd", "Something odd."],
  ["", "The calendar didn't load."],
];

describe("calendar link advice", () => {
  it.each(ADVICE.flatMap(([message, title]) => [[message, title], [message.toUpperCase(), title === "Something odd." ? "SOMETHING ODD." : title], [message.toLowerCase(), title === "Something odd." ? "something odd." : title]]))(
    "%s",
    (message, title) => {
      expect(calendarAdvice(new Error(message), { kind: "feed" }).title).toBe(title);
    },
  );

  it("words the hints for where the link came from", () => {
    expect(calendarAdvice(new Error("The calendar server returned 404"), { kind: "uni", timetableName: "the University timetable" }).body).toBe(
      "In the University timetable open your timetable, copy the calendar link again, and paste it here.",
    );
    expect(calendarAdvice(new Error("That calendar has no events in it"), { kind: "feed" }).body).toBe("Canvas lists nothing due on it yet. Check the link is your own feed.");
    expect(calendarAdvice(new Error("needs the desktop app"), { kind: "feed" }).body).toBe("Open Tuvora on your Mac to connect it.");
    expect(calendarAdvice(new Error("needs the desktop app"), { kind: "google" }).body).toBe("Upload the .ics file instead.");
  });

  it("never repeats a link's secret query", () => {
    expect(withoutLinks("Failed for https://cal.example.test/me.ics?token=s3cret (refused)")).toBe("Failed for cal.example.test (refused)");
    expect(calendarAdvice(new Error("odd webcal://user:pw@cal.example.test/x.ics?token=s3cret"), { kind: "other" }).title).toBe("odd cal.example.test.");
  });
});

const live = (over: Partial<LiveState>): LiveState => ({ ...emptyAppData(new Date()).live, ...over });

describe("the status line", () => {
  it("names Canvas and AI when both need attention", () => {
    const sources = [
      ...courseConnectionSources({ live: live({ state: "error", canvasConfigured: true }), timetable: null }),
      { name: "AI" as const, state: "attention" as const },
    ];
    const indicator = connectionIndicator(sources, live({ state: "error" }), new Date());
    expect(indicator).toEqual({ kind: "attention", text: "Needs attention", tooltip: "Canvas and AI need attention. Open Connections to fix it." });
    expect(attentionFocus(sources)).toBe("canvas");
  });

  it("says the calendar feed needs attention when its last refresh failed", () => {
    localStorage.setItem(FEED_KEY, JSON.stringify({ url: "https://x/feeds/calendars/u.ics", deadlines: [], fetchedAt: "2026-03-01T00:00:00Z", error: { title: "The link stopped working.", body: HINT } }));
    try {
      const sources = courseConnectionSources({ live: live({ state: "live", canvasConfigured: true }), timetable: null });
      expect(sources).toEqual([
        { name: "Canvas", state: "connected" },
        { name: "Timetable", state: "off" },
        { name: "Calendar feed", state: "attention" },
      ]);
      expect(attentionFocus(sources)).toBe("canvas-feed");
    } finally {
      localStorage.removeItem(FEED_KEY);
    }
  });

  it.each([
    [30_000, "just now"],
    [5 * 60_000, "5 min ago"],
    [90 * 60_000, "1 h ago"],
    [25 * 3_600_000, "yesterday"],
    [49 * 3_600_000, "2 days ago"],
  ])("%i ms reads %s", (ms, words) => {
    const now = new Date(2026, 2, 9, 12, 0);
    expect(timeAgo(new Date(now.getTime() - ms), now)).toBe(words);
  });
});

describe("what a timetable found", () => {
  it("counts the busiest week ahead and names the next class", () => {
    const now = new Date(2026, 2, 9, 8, 0);
    const at = (d: number, h: number) => new Date(2026, 2, d, h, 0).toISOString();
    const events = [
      { uid: "a", title: "Lecture", unit: "BIOL1001", start: at(9, 9), end: at(9, 10) },
      { uid: "b", title: "Tutorial", unit: "BIOL1001", start: at(11, 14), end: at(11, 15) },
      { uid: "c", title: "Lab", start: at(20, 9), end: at(20, 10) },
      { uid: "old", title: "Past", start: at(2, 9), end: at(2, 10) },
    ];
    expect(foundLine(events, now)).toBe("2 classes a week · next BIOL1001 Lecture, Mon 09:00");
    expect(foundLine([], now)).toBe("No classes coming up");
  });

  it.each([
    ["Outlook calendar", "outlook"],
    ["Google Calendar", "google"],
    ["iCloud calendar", "icloud"],
    ["Calendar subscription", "other"],
    ["the University timetable", "uni"],
  ])("a timetable labelled %s came from %s", (label, kind) => {
    expect(sourceOfLabel(label)).toBe(kind);
  });
});

describe("the diagram", () => {
  const nodes = ["Canvas", "Timetable", "Calendar feed", "Notes", "Claude"].map((name, i) => ({ name, state: i === 1 ? ("off" as const) : ("connected" as const) }));
  it("splits the sources around the hub from 600 px, and stacks them to one side below", () => {
    const wide = diagramLayout(nodes, 700);
    const hub = wide.boxes.find((b) => b.hub)!;
    expect(wide.wide).toBe(true);
    expect(wide.boxes.filter((b) => !b.hub && b.x < hub.x).map((b) => b.name)).toEqual(["Canvas", "Timetable", "Calendar feed"]);
    const narrow = diagramLayout(nodes, 420);
    const narrowHub = narrow.boxes.find((b) => b.hub)!;
    expect(narrow.wide).toBe(false);
    expect(narrow.boxes.filter((b) => !b.hub).every((b) => b.x < narrowHub.x)).toBe(true);
    // An off source sits 14 px further out than a connected one.
    const canvas = wide.boxes.find((b) => b.name === "Canvas")!;
    const timetable = wide.boxes.find((b) => b.name === "Timetable")!;
    expect(canvas.x - timetable.x).toBe(14);
  });

  it.each([
    [42, 2.6],
    [168, 4],
    [1000, 5.6],
  ])("a %i px line takes %f s", (length, seconds) => {
    expect(tripSeconds(length)).toBeCloseTo(seconds);
  });
});

describe("the Canvas calendar feed card", () => {
  let page: FakeCanvas;
  beforeEach(() => {
    localStorage.clear();
    page = fakeCanvas();
    page.settings.set("canvasBaseUrl", BASE);
  });
  afterEach(() => {
    cleanup();
    page.done();
  });
  const data = (): AppData => emptyAppData(new Date(2026, 2, 9, 10, 0));
  const ICS = [
    "BEGIN:VCALENDAR",
    "BEGIN:VEVENT",
    "UID:event-assignment-41",
    "DTSTART:20260320T130000Z",
    "DTEND:20260320T130000Z",
    "SUMMARY:BIOL1001 Essay [BIOL1001]",
    "END:VEVENT",
    "END:VCALENDAR",
  ].join("\r\n");

  it("connects a feed link, keeps it as https and shows what it found, never the link", async () => {
    const asked: string[] = [];
    page.fake.on("ics_fetch", (args) => {
      asked.push((args as { url: string }).url);
      return { text: ICS, content_type: "text/calendar" };
    });
    render(
      <AppDataProvider data={data()}>
        <CanvasFeedCard />
      </AppDataProvider>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    const field = screen.getByLabelText("Calendar feed link");
    fireEvent.change(field, { target: { value: "webcal://canvas.example.edu/feeds/calendars/user_s3cret.ics" } });
    await waitFor(() => expect(screen.getByRole("button", { name: "Open Canvas calendar" })).toBeTruthy());
    await act(async () => fireEvent.submit(field.closest("form")!));
    await screen.findByText("Connected. Found 1 deadline across 1 unit.");
    expect(asked).toEqual(["https://canvas.example.edu/feeds/calendars/user_s3cret.ics"]);
    expect(readFeed()).toMatchObject({ url: "https://canvas.example.edu/feeds/calendars/user_s3cret.ics", deadlines: [{ id: "feed:event-assignment-41", title: "Essay", unit: "BIOL1001" }], error: null });
    expect(document.body.innerHTML).not.toContain("s3cret");
    expect(screen.getByText("Found 1 deadline across 1 unit")).toBeTruthy();
  });

  it("refuses a link from another host without fetching it", async () => {
    let fetched = 0;
    page.fake.on("ics_fetch", () => {
      fetched++;
      return { text: ICS };
    });
    render(
      <AppDataProvider data={data()}>
        <CanvasFeedCard />
      </AppDataProvider>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    const field = screen.getByLabelText("Calendar feed link");
    await waitFor(() => expect(screen.getByRole("button", { name: "Open Canvas calendar" })).toBeTruthy());
    fireEvent.change(field, { target: { value: "https://evil.example.test/feeds/calendars/user_x.ics" } });
    await act(async () => fireEvent.submit(field.closest("form")!));
    expect(await screen.findByText("That link isn't from your Canvas.")).toBeTruthy();
    expect(fetched).toBe(0);
    expect(readFeed()).toBeNull();
  });
});

