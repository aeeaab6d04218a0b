import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AppDataProvider, MAC_WIDGETS_EVENT, sampleAppData, type AppData, type Assessment, type ClassEvent } from "../frame";
import { fakeCanvas, type FakeCanvas } from "./testing";
import { buildFeed, classTitle, clip, WidgetFeedWriter, writeFeedFile, WRITE_DELAY_MS, type Feed } from "./widgetFeed";

const NOW = new Date("2026-03-09T10:00:00.000Z");
const at = (ms: number) => new Date(NOW.getTime() + ms).toISOString();
const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

const event = (start: number, end: number, extra: Partial<ClassEvent> = {}): ClassEvent => ({
  id: `e${start}`,
  unit: "FINC3600",
  title: "FINC3600 Lecture A",
  start: at(start),
  end: at(end),
  ...extra,
});
const deadline = (id: string, due: number, extra: Partial<Assessment> = {}): Assessment => ({ id, unit: "FINC3600", name: id, due: at(due), weight: null, status: "todo", ...extra });

const feedOf = (events: ClassEvent[], assessments: Assessment[] = []) =>
  buildFeed({ now: NOW, events, assessments, tone: (u) => (u === "FINC3600" ? "teal" : null), week: "Week 3", cards: 0 }) as Extract<Feed, { enabled: true }>;

describe("the feed", () => {
  it.each([
    ["started 20 minutes ago, ends in 40", -20 * MIN, 40 * MIN, true],
    ["ended a minute ago", -2 * HOUR, -MIN, false],
    ["starts in exactly 7 days", 7 * DAY, 7 * DAY + HOUR, true],
    ["starts a millisecond after 7 days", 7 * DAY + 1, 7 * DAY + HOUR, false],
  ])("a class that %s (written: %s)", (_name, start, end, written) => {
    expect(feedOf([event(start, end)]).classes).toHaveLength(written ? 1 : 0);
  });

  it("keeps the 6 earliest of 8 classes, with colours, places and UTC times", () => {
    const events = [5, 3, 8, 1, 7, 2, 6, 4].map((h) => event(h * HOUR, h * HOUR + HOUR, { location: h === 1 ? `  ${"x".repeat(45)} ` : undefined }));
    const feed = feedOf(events);
    expect(feed.classes.map((c) => c.start)).toEqual([1, 2, 3, 4, 5, 6].map((h) => at(h * HOUR)));
    expect(feed.classes[0]).toMatchObject({ title: "Lecture", where: "x".repeat(39) + "…", color: { light: "#12785E", dark: "#52E0BD" } });
    expect(feed.classes[1]!.where).toBeNull();
  });

  it.each([
    ["due 11 hours ago", -11 * HOUR, "todo", true],
    ["due 13 hours ago", -13 * HOUR, "todo", false],
    ["submitted", DAY, "submitted", false],
    ["due in exactly 21 days", 21 * DAY, "doing", true],
    ["due a millisecond after 21 days", 21 * DAY + 1, "todo", false],
  ] as const)("a deadline %s (written: %s)", (_name, due, status, written) => {
    expect(feedOf([], [deadline("a", due, { status })]).due).toHaveLength(written ? 1 : 0);
  });

  it("orders deadlines due together by weight, a missing weight last", () => {
    const feed = feedOf([], [deadline("none", DAY), deadline("twenty", DAY, { weight: 20 }), deadline("forty", DAY, { weight: 40 }), deadline("early", HOUR)]);
    expect(feed.due.map((d) => d.name)).toEqual(["early", "forty", "twenty", "none"]);
    expect(feed.due[1]).toEqual({ unit: "FINC3600", name: "forty", due: at(DAY), weight: 40, color: { light: "#12785E", dark: "#52E0BD" } });
  });

  it.each([
    ["FINC3600 Lecture A", "Lecture"],
    ["FINC3600: Seminar", "Seminar"],
    ["FINC3600 Lecture and Tutorial", "Lecture and Tutorial"],
    ["finc3600", "Class"],
    ["Workshop 2", "Tutorial"],
  ])("the class %s reads %s", (title, expected) => {
    expect(classTitle(title, "FINC3600")).toBe(expected);
  });

  it("cuts an emoji-ended text by characters, so the widget program's strict reader takes it", () => {
    const name = "a".repeat(38) + "😀" + "b".repeat(10);
    const clipped = clip(name, 40);
    expect(clipped).toBe("a".repeat(38) + "😀…");
    const text = JSON.stringify(feedOf([event(HOUR, 2 * HOUR, { location: name })]));
    expect(text).not.toMatch(/\\ud[89a-f]/i);
    // A strict UTF-8 decoder, as the widget program's reader is, refuses lone surrogates.
    const bytes = new TextEncoder().encode(text);
    expect(JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes)).classes[0].where).toBe(clipped);
  });
});

describe("the writer", () => {
  let page: FakeCanvas | null = null;
  afterEach(() => {
    page?.done();
    page = null;
    vi.useRealTimers();
  });

  const data = (now: Date): AppData => sampleAppData(now);
  const mount = (written: Feed[], now = new Date(2026, 2, 9, 10)) => {
    const write = async (feed: Feed) => void written.push(feed);
    const view = (d: AppData) => (
      <AppDataProvider data={d}>
        <WidgetFeedWriter write={write} />
      </AppDataProvider>
    );
    const r = render(view(data(now)));
    return { rerender: (d: AppData) => r.rerender(view(d)), unmount: r.unmount };
  };
  const settle = async (ms = 0) => {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });
  };

  it("writes 1.5 s after the last change, skips changes of `today` alone, and writes the off form when switched off", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    page = fakeCanvas();
    page.settings.set("macWidgets", "on");
    const written: Feed[] = [];
    const now = new Date(2026, 2, 9, 10);
    const view = mount(written, now);
    // The setting is read first.
    await settle(0);
    await settle(WRITE_DELAY_MS - 1);
    expect(written).toHaveLength(0);
    await settle(1);
    expect(written).toHaveLength(1);
    expect(written[0]).toMatchObject({ v: 1, enabled: true, cards: 0 });
    // A minute on, nothing in the feed changes but `at`.
    const later = sampleAppData(now);
    view.rerender({ ...later, today: new Date(now.getTime() + MIN) });
    await settle(WRITE_DELAY_MS);
    expect(written).toHaveLength(1);

    page.settings.set("macWidgets", "off");
    await act(async () => void window.dispatchEvent(new Event(MAC_WIDGETS_EVENT)));
    await settle(WRITE_DELAY_MS - 1);
    expect(written).toHaveLength(1);
    await settle(1);
    expect(written[1]).toEqual({ v: 1, enabled: false, at: new Date(now.getTime() + MIN).toISOString() });
    view.unmount();
  });

  it("writes the file through a temporary file and a rename in the data folder's widgets folder", async () => {
    page = fakeCanvas();
    const calls: string[] = [];
    page.fake.on("plugin:path|resolve_directory", (a) => `/data/${(a as { path: string }).path}`);
    page.fake.on("plugin:fs|exists", () => false);
    page.fake.on("plugin:fs|mkdir", (a) => void calls.push(`mkdir ${(a as { path: string }).path}`));
    page.fake.on("plugin:fs|write_text_file", (a) => void calls.push(`write ${(a as { path: string; contents: string }).path} ${(a as { contents: string }).contents}`));
    page.fake.on("plugin:fs|rename", (a) => void calls.push(`rename ${(a as { oldPath: string }).oldPath} ${(a as { newPath: string }).newPath}`));
    const feed: Feed = { v: 1, enabled: false, at: NOW.toISOString() };
    await writeFeedFile(feed);
    expect(calls).toEqual([
      "mkdir /data/widgets",
      `write /data/widgets/widget.json.tmp ${JSON.stringify(feed)}\n`,
      "rename /data/widgets/widget.json.tmp /data/widgets/widget.json",
    ]);
  });
});
