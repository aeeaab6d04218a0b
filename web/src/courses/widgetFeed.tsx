import { useEffect, useMemo, useRef, useState } from "react";
import { isDesktopShell, MAC_WIDGETS_EVENT, readSettings, streamOfTitle, useApp, type Assessment, type ClassEvent, type Tone } from "../frame";
import { fs, shellWindow } from "../shell";
import { currentProfile } from "./universities";
import { dayOfDate, statusLine, termList } from "./term";

// The desktop widgets' feed: the next classes of the coming week, the deadlines of the coming three
// weeks, the cards due today and the week label, written as widgets/widget.json in the application
// data folder whenever it changes. The widget program reads that file strictly, so the writer goes
// through a temporary file and a rename: the reader sees the old feed or the new one, whole.

const CLASS_HORIZON_MS = 604_800_000;
const DEADLINE_HORIZON_MS = 1_814_400_000;
const DEADLINE_GRACE_MS = 43_200_000;
const MAX_CLASSES = 6;
const MAX_DEADLINES = 5;
const TITLE_CHARS = 40;
const NAME_CHARS = 60;
export const WRITE_DELAY_MS = 1500;

const COLOURS: Record<Tone, { light: string; dark: string }> = {
  olive: { light: "#4D7812", dark: "#A0DF49" },
  green: { light: "#12781A", dark: "#5AE266" },
  teal: { light: "#12785E", dark: "#52E0BD" },
  cyan: { light: "#166992", dark: "#79C2E7" },
  blue: { light: "#1C1CBA", dark: "#9393EC" },
  violet: { light: "#781CBA", dark: "#C48EEB" },
  magenta: { light: "#A91991", dark: "#EA86D9" },
  rose: { light: "#B11B40", dark: "#EA8AA2" },
};

type Colour = { light: string; dark: string } | null;

export interface FeedClass {
  unit: string;
  title: string;
  where: string | null;
  start: string;
  end: string;
  color: Colour;
}

export interface FeedDeadline {
  unit: string;
  name: string;
  due: string;
  weight: number | null;
  color: Colour;
}

export type Feed =
  | { v: 1; enabled: true; at: string; week: string; classes: FeedClass[]; due: FeedDeadline[]; cards: number }
  | { v: 1; enabled: false; at: string };

// White space collapsed, then cut to n characters with an ellipsis. Characters are counted as code
// points so that a cut never splits a surrogate pair: half an emoji is a lone surrogate, which
// JSON.stringify writes as an escape the widget program's strict reader refuses, losing the feed.
export function clip(text: string, n: number): string {
  const plain = text.replace(/\s+/g, " ").trim();
  const chars = Array.from(plain);
  return chars.length <= n ? plain : chars.slice(0, n - 1).join("") + "…";
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

// How a class reads on the widget: its stream, else its title without the unit code.
export function classTitle(title: string, unit: string): string {
  const stream = streamOfTitle(title);
  if (stream === "lecture") return "Lecture";
  if (stream === "tutorial") return "Tutorial";
  const code = new RegExp(`(?<![A-Za-z0-9_])${escapeRegExp(unit)}(?![A-Za-z0-9_])`, "i");
  const rest = title.replace(code, "").replace(/^[\s,:-]+|[\s,:-]+$/g, "");
  return rest === "" ? "Class" : rest;
}

const iso = (ms: number) => new Date(ms).toISOString();

export interface FeedInputs {
  now: Date;
  events: readonly ClassEvent[];
  assessments: readonly Assessment[];
  tone: (unit: string) => Tone | null;
  week: string;
  cards: number;
}

export function buildFeed({ now, events, assessments, tone, week, cards }: FeedInputs): Feed {
  const t = now.getTime();
  const colour = (unit: string): Colour => {
    const name = tone(unit);
    return name ? COLOURS[name] : null;
  };
  const classes = events
    .flatMap((e) => {
      if (e.allDay === true || typeof e.unit !== "string" || e.unit === "") return [];
      const start = Date.parse(e.start);
      const end = Date.parse(e.end);
      if (!Number.isFinite(start) || !Number.isFinite(end) || end <= t || start - t > CLASS_HORIZON_MS) return [];
      return [{ e, unit: e.unit, start, end }];
    })
    .sort((a, b) => a.start - b.start)
    .slice(0, MAX_CLASSES)
    .map(
      ({ e, unit, start, end }): FeedClass => ({
        unit,
        title: clip(classTitle(e.title, unit), TITLE_CHARS),
        where: typeof e.location === "string" && e.location !== "" ? clip(e.location, TITLE_CHARS) : null,
        start: iso(start),
        end: iso(end),
        color: colour(unit),
      }),
    );
  const due = assessments
    .flatMap((a) => {
      if ((a.status !== "todo" && a.status !== "doing") || !a.due) return [];
      const at = Date.parse(a.due);
      if (!Number.isFinite(at) || at <= t - DEADLINE_GRACE_MS || at - t > DEADLINE_HORIZON_MS) return [];
      return [{ a, at }];
    })
    .sort((x, y) => x.at - y.at || (y.a.weight ?? 0) - (x.a.weight ?? 0))
    .slice(0, MAX_DEADLINES)
    .map(({ a, at }): FeedDeadline => ({ unit: a.unit, name: clip(a.name, NAME_CHARS), due: iso(at), weight: a.weight ?? null, color: colour(a.unit) }));
  return { v: 1, enabled: true, at: iso(t), week, classes, due, cards: Math.max(0, Math.floor(cards)) };
}

const withoutAt = (feed: Feed) => JSON.stringify({ ...feed, at: "" });

// Writes the feed's file through the temporary file and a rename; rejects on any failure.
export async function writeFeedFile(feed: Feed): Promise<void> {
  const dir = await shellWindow.resolveDirectory("AppData", "widgets");
  if (!(await fs.exists(dir))) await fs.mkdir(dir, { recursive: true });
  await fs.writeTextFile(`${dir}/widget.json.tmp`, JSON.stringify(feed) + "\n");
  await fs.rename(`${dir}/widget.json.tmp`, `${dir}/widget.json`);
}

// The cards due today, a hook the revision scheduler installs at start-up (so it is the same hook
// for the life of the page); none until it is installed.
let useCardsDueToday: () => number = () => 0;
export function installCardsDue(useCount: () => number): () => void {
  const before = useCardsDueToday;
  useCardsDueToday = useCount;
  return () => {
    useCardsDueToday = before;
  };
}

export function WidgetFeedWriter({ write = writeFeedFile }: { write?: (feed: Feed) => Promise<void> }) {
  const { today, timetable, assessments, units, unitTone } = useApp();
  const desktop = isDesktopShell();
  const [enabled, setEnabled] = useState<boolean | null>(null);

  useEffect(() => {
    if (!desktop) return;
    let mounted = true;
    const read = () =>
      void readSettings()
        .then((s) => s.macWidgets === "on")
        .catch(() => true)
        .then((on) => {
          if (mounted) setEnabled(on);
        });
    read();
    window.addEventListener(MAC_WIDGETS_EVENT, read);
    return () => {
      mounted = false;
      window.removeEventListener(MAC_WIDGETS_EVENT, read);
    };
  }, [desktop]);

  const hasUnits = units.length > 0;
  const cards = useCardsDueToday();
  const feed = useMemo<Feed | null>(() => {
    if (enabled === null) return null;
    if (!enabled) return { v: 1, enabled: false, at: today.toISOString() };
    if (!hasUnits) return null;
    return buildFeed({
      now: today,
      events: timetable?.events ?? [],
      assessments,
      tone: unitTone,
      week: statusLine(termList(), dayOfDate(today), currentProfile()).label,
      cards,
    });
  }, [enabled, hasUnits, today, timetable, assessments, unitTone, cards]);

  const written = useRef<string | null>(null);
  // Writes run one after another on this chain, so two never interleave on the temporary file.
  const chain = useRef<Promise<void>>(Promise.resolve());
  const writer = useRef(write);
  writer.current = write;
  useEffect(() => {
    if (!desktop || !feed) return;
    const key = withoutAt(feed);
    if (written.current === key) return;
    const timer = setTimeout(() => {
      chain.current = chain.current.then(() =>
        writer.current(feed).then(
          () => {
            written.current = key;
          },
          () => {},
        ),
      );
    }, WRITE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [desktop, feed]);
  return null;
}
