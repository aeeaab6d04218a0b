import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import {
  Button,
  ConnectionRow,
  copyText,
  InlineConfirm,
  openExternal,
  platformWording,
  SetupForm,
  timeAgo,
  useApp,
  type ConnectionFix,
  type ConnectionState,
} from "../frame";
import { calendarAdvice, type CalendarSourceKind } from "./calendarAdvice";
import { CalendarError, fromFile } from "./calendar";
import { useCanvasBase } from "./CanvasConnect";
import { connectFeed, feedSnapshot, refreshFeed, removeFeed, subscribeFeed } from "./canvasCalendarFeed";
import { CanvasFix, type Fix } from "./canvasConnection";
import { MAX_ICS_BYTES } from "./TimetableImport";
import { currentTimetable, watchTimetable } from "./timetable";
import { currentUniversity } from "./universities";
import { foundLine, SOURCE_NAMES, sourceOfLabel, timetableName, type TimetableSourceKind } from "./connections";
import "./courses.css";

// The cards of Settings › Connections that the courses own besides Canvas: the timetable and the
// Canvas calendar feed, each saying whether it works, what it found, what leaves this computer and
// how to fix a problem. The setup embeds the same cards. Links are secrets of the student's: forms
// start empty and a card names a source by its host at most.

const plural = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;
const fixView = (fix: Fix | null): ConnectionFix | null => (fix ? { title: platformWording(fix.title), body: platformWording(fix.body) } : null);
const failed = (e: unknown): Fix => {
  if (e instanceof CanvasFix) return e.fix;
  const message = e instanceof Error ? e.message.trim() : "";
  return { title: message ? (/[.!?]$/.test(message) ? message : `${message}.`) : "That didn't work.", body: "Try again." };
};

// One action at a time per card: a second press while one runs does nothing.
export function useOneAtATime() {
  const running = useRef(false);
  const [busy, setBusy] = useState<string | null>(null);
  const run = async (name: string, work: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(name);
    try {
      await work();
    } finally {
      running.current = false;
      setBusy(null);
    }
  };
  return { busy, run };
}

// The how-to steps: a heading, the numbered steps and a button that opens the https link in the
// browser, or copies it when the browser cannot be opened.
export function HowToSteps({ heading = "How to get it", steps, link }: { heading?: string; steps: readonly string[]; link?: { label: string; url: string } | null }) {
  const [line, setLine] = useState<string | null>(null);
  const open = async (url: string) => {
    setLine(null);
    try {
      await openExternal(url);
    } catch {
      setLine(
        (await copyText(url))
          ? "Tuvora couldn't open it, so the link is copied. Paste it into your browser."
          : "Tuvora couldn't open it. Open your browser and follow the steps above.",
      );
    }
  };
  return (
    <div className="howto-steps">
      <h4 className="type-body-strong">{heading}</h4>
      <ol className="type-small howto-steps-list">
        {steps.map((s) => (
          <li key={s}>{platformWording(s)}</li>
        ))}
      </ol>
      {link && /^https:\/\//i.test(link.url) && (
        <Button variant="secondary" size="sm" onClick={() => void open(link.url)}>
          {link.label}
        </Button>
      )}
      {line && <p className="type-small">{line}</p>}
    </div>
  );
}

// The Canvas calendar feed.

const FEED_STEPS = ["Sign in to Canvas.", "Open Calendar.", "Press Calendar Feed, under the list of calendars.", "Copy the link it shows. It ends in .ics."];

export const useFeed = () => useSyncExternalStore(subscribeFeed, feedSnapshot, feedSnapshot);

export function CanvasFeedCard({ focusFix = false }: { focusFix?: boolean }) {
  const record = useFeed();
  const base = useCanvasBase();
  const { busy, run } = useOneAtATime();
  const [formOpen, setFormOpen] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [link, setLink] = useState("");
  const [actionFix, setActionFix] = useState<Fix | null>(null);
  const [passed, setPassed] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const now = new Date();
  const fix = actionFix ?? record?.error ?? null;
  const state: ConnectionState = !record ? "off" : fix ? "attention" : "connected";
  const units = new Set((record?.deadlines ?? []).flatMap((d) => (d.unit ? [d.unit] : []))).size;
  const found = record
    ? units > 0
      ? `Found ${plural(record.deadlines.length, "deadline")} across ${plural(units, "unit")}`
      : `Found ${plural(record.deadlines.length, "deadline")}`
    : undefined;
  useEffect(() => {
    if (focusFix && fix) root.current?.scrollIntoView?.({ block: "center" });
  }, [focusFix, fix]);

  const openForm = () => {
    setLink("");
    setConfirming(false);
    setFormOpen(true);
  };
  const connect = () =>
    void run("connect", async () => {
      setActionFix(null);
      setPassed(null);
      try {
        const r = await connectFeed(link, base);
        setLink("");
        setFormOpen(false);
        const u = new Set(r.deadlines.flatMap((d) => (d.unit ? [d.unit] : []))).size;
        setPassed(`Connected. Found ${plural(r.deadlines.length, "deadline")}${u > 0 ? ` across ${plural(u, "unit")}` : ""}.`);
      } catch (e) {
        setActionFix(failed(e));
      }
    });
  const refresh = () =>
    void run("refresh", async () => {
      setActionFix(null);
      setPassed(null);
      try {
        await refreshFeed();
      } catch (e) {
        setActionFix(failed(e));
      }
    });

  return (
    <div ref={root} className="connection-card-holder" data-card="canvas-feed">
      <ConnectionRow
        name="Canvas calendar feed"
        service="canvas-feed"
        letter="F"
        state={state}
        detail={record && !fix ? `refreshed ${timeAgo(new Date(record.fetchedAt), now)}` : undefined}
        brings="Deadlines only, no token needed. A backup if Canvas tokens are switched off."
        figures={found}
        leaves={platformWording("Only the feed link, straight from this Mac to Canvas. It carries no token of yours.")}
        busy={busy === "connect"}
        fix={formOpen ? null : fixView(fix)}
        passed={passed}
        actions={
          <>
            {record && (
              <Button variant="secondary" size="sm" disabled={busy !== null} onClick={refresh}>
                {busy === "refresh" ? "Refreshing" : "Refresh"}
              </Button>
            )}
            {!record && !formOpen && (
              <Button variant="primary" size="sm" onClick={openForm}>
                Connect
              </Button>
            )}
            {record && fix && !formOpen && (
              <Button variant="primary" size="sm" onClick={openForm}>
                Fix
              </Button>
            )}
          </>
        }
        menu={
          record
            ? [
                { label: "Replace link", onSelect: openForm },
                { label: "Remove feed", destructive: true, onSelect: () => setConfirming(true) },
              ]
            : undefined
        }
        form={
          formOpen ? (
            <div className="connection-form">
              {actionFix && (
                <div className="connection-form-fix" role="alert">
                  <p className="type-body-strong">{platformWording(actionFix.title)}</p>
                  <p className="type-small">{platformWording(actionFix.body)}</p>
                </div>
              )}
              <SetupForm
                label="Calendar feed link"
                name="canvas-feed-link"
                placeholder="Paste the Calendar Feed link"
                value={link}
                onChange={setLink}
                onSubmit={connect}
                onCancel={() => {
                  setFormOpen(false);
                  setLink("");
                  setActionFix(null);
                }}
                submitLabel="Connect"
                busy={busy === "connect"}
              />
              <HowToSteps steps={FEED_STEPS} link={{ label: "Open Canvas calendar", url: `${base.replace(/\/$/, "")}/calendar` }} />
            </div>
          ) : confirming ? (
            <InlineConfirm
              question="Remove the calendar feed?"
              detail={platformWording("The link and the deadlines it found are removed from this Mac. Canvas itself is not changed.")}
              confirmLabel="Remove"
              onConfirm={() => {
                setConfirming(false);
                setPassed(null);
                setActionFix(null);
                removeFeed();
              }}
              onKeep={() => setConfirming(false)}
            />
          ) : null
        }
      />
    </div>
  );
}

// The timetable.

const STEPS: Record<Exclude<TimetableSourceKind, "uni">, readonly string[]> = {
  outlook: [
    "Open Outlook on the web, then Calendar.",
    "Open Settings, then Shared calendars.",
    "Under Publish a calendar, pick your calendar and press Publish.",
    "Copy the ICS link, not the HTML one.",
  ],
  google: [
    "Open Google Calendar on the web, then Settings.",
    "Under Settings for my calendars, choose the calendar.",
    "In Integrate calendar, copy the Secret address in iCal format.",
    "Paste it here and press Connect.",
  ],
  icloud: [
    "In Calendar on your Mac, Control-click the calendar in the sidebar and choose Share Calendar.",
    "Tick Public Calendar.",
    "Copy the link it shows. It starts with webcal://.",
    "Paste it here and press Connect.",
  ],
  other: [
    "Find the calendar's subscription link: look for Subscribe, iCal, ICS or webcal.",
    "Copy that link, not the address of the page.",
    "Paste it here and press Connect.",
    "Tuvora reads it again each time it opens, so changes come through.",
  ],
};
const UNI_STEPS = [
  "Sign in to your university's timetable.",
  "Find the option to subscribe, sync or export to a calendar app.",
  "Copy the calendar link it gives you, not the page address. It starts with webcal:// or https://.",
  "Paste it here and press Connect.",
];

function stepsOf(kind: TimetableSourceKind): readonly string[] {
  if (kind !== "uni") return STEPS[kind];
  return currentUniversity().timetable?.steps ?? UNI_STEPS;
}

const PICKS: ReadonlyArray<{ kind: TimetableSourceKind; label: () => string }> = [
  { kind: "uni", label: () => currentUniversity().timetable?.name ?? "Uni timetable" },
  { kind: "outlook", label: () => "Outlook" },
  { kind: "google", label: () => "Google" },
  { kind: "icloud", label: () => "iCloud" },
  { kind: "other", label: () => "Any link" },
];

const adviceKind = (kind: TimetableSourceKind): CalendarSourceKind => kind;

export function TimetableCard({ focusFix = false }: { focusFix?: boolean }) {
  const app = useApp();
  const { busy, run } = useOneAtATime();
  const [formOpen, setFormOpen] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [link, setLink] = useState("");
  const [actionFix, setActionFix] = useState<Fix | null>(null);
  const [passed, setPassed] = useState<string | null>(null);
  const picker = useRef<HTMLInputElement>(null);
  const root = useRef<HTMLDivElement>(null);
  const timetable = useSyncExternalStore(watchTimetable, currentTimetable, currentTimetable);
  const stored = timetable ? sourceOfLabel(timetable.source.label) : null;
  const [kind, setKind] = useState<TimetableSourceKind>(stored ?? "uni");
  const now = app.today;
  const name = timetableName();
  const context = { kind: adviceKind(stored ?? kind), timetableName: currentUniversity().timetable?.name ?? null };
  const providerFix = timetable && app.live.timetableError ? calendarAdvice(new Error(app.live.timetableError), context) : null;
  const fix = actionFix ?? providerFix;
  const state: ConnectionState = !timetable ? "off" : fix ? "attention" : "connected";
  const subscription = timetable?.source.kind === "subscription";
  const detail = timetable && !fix ? (subscription ? `refreshed ${timeAgo(new Date(timetable.source.importedAt), now)}` : "from a file") : undefined;
  const found = timetable
    ? `${fix ? `Last good copy ${timeAgo(new Date(timetable.source.importedAt), now)}. ` : ""}${foundLine(timetable.events, now)}`
    : undefined;
  const brings =
    stored && stored !== "uni"
      ? `Your classes and events, from your ${stored === "other" ? "calendar" : SOURCE_NAMES[stored]}.`
      : `Your classes, rooms and times from ${name}.`;
  const leaves = timetable && !subscription ? "Nothing leaves this Mac. The file was read here." : "Only the link you paste, straight from this Mac to your timetable, to refresh it when Tuvora opens.";
  useEffect(() => {
    if (focusFix && fix) root.current?.scrollIntoView?.({ block: "center" });
  }, [focusFix, fix]);

  const labelOf = (k: TimetableSourceKind) => (k === "uni" ? (currentUniversity().timetable ? name.replace(/^the /, "The ") : "Uni timetable") : SOURCE_NAMES[k]);
  const openForm = () => {
    setLink("");
    setConfirming(false);
    setActionFix(null);
    setFormOpen(true);
  };
  const subscribe = () =>
    void run("connect", async () => {
      setActionFix(null);
      setPassed(null);
      const trimmed = link.trim();
      if (trimmed === "") {
        const uni = currentUniversity().timetable;
        setActionFix({ title: "Paste the calendar link first.", body: kind === "uni" && uni?.missing ? uni.missing : stepsOf(kind).slice(0, 3).join(" ") });
        return;
      }
      try {
        const t = await app.subscribeTimetable(trimmed, labelOf(kind));
        setLink("");
        setFormOpen(false);
        setPassed(`Added. ${foundLine(t.events, new Date())}.`);
      } catch (e) {
        setActionFix(calendarAdvice(e, { kind: adviceKind(kind), timetableName: currentUniversity().timetable?.name ?? null }));
      }
    });
  const refresh = () =>
    void run("refresh", async () => {
      if (!timetable?.source.url) return;
      setActionFix(null);
      setPassed(null);
      try {
        await app.subscribeTimetable(timetable.source.url, timetable.source.label);
      } catch (e) {
        setActionFix(calendarAdvice(e, context));
      }
    });
  const readFile = (file: File | undefined) =>
    void run("file", async () => {
      if (!file) return;
      setActionFix(null);
      setPassed(null);
      try {
        if (file.size > MAX_ICS_BYTES) throw new CalendarError("That calendar is larger than 5 MB");
        const t = fromFile(await file.text(), labelOf(kind));
        app.setTimetable(t);
        setFormOpen(false);
        setPassed(`Added from the file. ${foundLine(t.events, new Date())}.`);
      } catch (e) {
        if (e instanceof CalendarError) setActionFix(calendarAdvice(e, { kind: adviceKind(kind), timetableName: currentUniversity().timetable?.name ?? null }));
        else setActionFix({ title: "Tuvora couldn't read that file.", body: kind === "outlook" ? "Choose the .ics file Outlook gave you." : "Choose an .ics calendar file." });
      } finally {
        if (picker.current) picker.current.value = "";
      }
    });

  const uni = currentUniversity().timetable;
  return (
    <div ref={root} className="connection-card-holder" data-card="timetable">
      <ConnectionRow
        name="Timetable"
        service="timetable"
        letter="T"
        state={state}
        detail={detail}
        brings={brings}
        figures={found}
        leaves={platformWording(leaves)}
        busy={busy === "connect"}
        fix={formOpen ? null : fixView(fix)}
        passed={passed}
        actions={
          <>
            {timetable && subscription && (
              <Button variant="secondary" size="sm" disabled={busy !== null} onClick={refresh}>
                {busy === "refresh" ? "Refreshing" : "Refresh"}
              </Button>
            )}
            {timetable && !subscription && !formOpen && (
              <Button variant="secondary" size="sm" onClick={openForm}>
                Replace
              </Button>
            )}
            {!timetable && !formOpen && (
              <Button variant="primary" size="sm" onClick={openForm}>
                Connect
              </Button>
            )}
            {timetable && fix && !formOpen && (
              <Button variant="primary" size="sm" onClick={openForm}>
                Fix
              </Button>
            )}
          </>
        }
        menu={
          timetable
            ? [
                { label: subscription ? "Replace link" : "Replace", onSelect: openForm },
                { label: "Remove timetable", destructive: true, onSelect: () => setConfirming(true) },
              ]
            : undefined
        }
        form={
          formOpen ? (
            <div className="connection-form">
              {actionFix && (
                <div className="connection-form-fix" role="alert">
                  <p className="type-body-strong">{platformWording(actionFix.title)}</p>
                  <p className="type-small">{platformWording(actionFix.body)}</p>
                </div>
              )}
              <label className="type-label connection-form-pick">
                Where from
                <select className="input" name="timetable-source" value={kind} onChange={(e) => setKind(e.target.value as TimetableSourceKind)}>
                  {PICKS.map((p) => (
                    <option key={p.kind} value={p.kind}>
                      {p.label()}
                    </option>
                  ))}
                </select>
              </label>
              <SetupForm
                label="Calendar link"
                name="timetable-link"
                placeholder="webcal:// or https://"
                value={link}
                onChange={setLink}
                onSubmit={subscribe}
                onCancel={() => {
                  setFormOpen(false);
                  setLink("");
                  setActionFix(null);
                }}
                submitLabel="Connect"
                busy={busy === "connect"}
                extra={
                  <Button variant="outline" size="sm" onClick={() => picker.current?.click()}>
                    Upload .ics file
                  </Button>
                }
              />
              <input ref={picker} type="file" accept=".ics,text/calendar" hidden onChange={(e) => readFile(e.target.files?.[0])} />
              <HowToSteps steps={stepsOf(kind)} link={kind === "uni" && uni?.url ? { label: `Open ${uni.name.replace(/^the /, "")}`, url: uni.url } : null} />
              {timetable && <p className="type-small">Tuvora keeps one timetable, so this replaces the one you have.</p>}
            </div>
          ) : confirming ? (
            <InlineConfirm
              question="Remove your timetable?"
              detail="Your classes leave the calendar and Today until you add a timetable again. Nothing else changes."
              confirmLabel="Remove"
              onConfirm={() => {
                setConfirming(false);
                setPassed(null);
                setActionFix(null);
                app.setTimetable(null);
              }}
              onKeep={() => setConfirming(false)}
            />
          ) : null
        }
      />
    </div>
  );
}
