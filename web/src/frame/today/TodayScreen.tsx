import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Hand } from "lucide-react";
import { useSearchParams } from "react-router";
import { useApp, useFrameSlots } from "../data";
import { localDay } from "../dates";
import { ErrorBoundary } from "../ErrorBoundary";
import { WIDE_QUERY } from "../layout";
import { heldAssessments, shownDigest, useDigest, refreshNotices, syncAssessments, useNotices } from "../notices";
import { useFeatures, type FeatureModule } from "../routes";
import { readLocal, writeLocal } from "../storage";
import { termServices } from "../term";
import { Button, Skeleton } from "../ui";
import { AnnouncementReader } from "./AnnouncementReader";
import { semesterFigures } from "./figures";
import { effectiveEntries, featureCardId, isCustomised, packRows, type KnownEntry } from "./layout";
import { layoutActions, loadLayout, useLayoutState } from "./layoutStore";
import { fullMonth, fullWeekday, nextThing, openAssessmentsInOrder, statement, type NextThing } from "./nextThing";
import { useTodayPieces, type Starter, type TermWeek } from "./todayPieces";
import { ChangedSection, DueSection, NextUpSection, SemesterSection } from "./sections";
import "./today.css";

// The first page of the main window: a greeting, one sentence on what matters next, Wemi's
// starters and the week of the term, the neighbours' notices, and the sections the student can
// reorder and hide.

export interface TodaySection extends KnownEntry {
  span: number;
  order: number;
}

export const BASE_SECTIONS: readonly TodaySection[] = [
  { id: "next-up", name: "Next up", span: 7, order: 10 },
  { id: "semester", name: "This semester", span: 5, order: 20 },
  { id: "due", name: "Due in the next 7 days", span: 12, order: 30 },
  { id: "changed", name: "What changed", span: 12, order: 40 },
];

export function knownSections(features: readonly FeatureModule[]): TodaySection[] {
  const contributed = features
    .filter((f) => f.todayCard)
    .map((f) => ({ id: featureCardId(f.id), name: f.label, span: 6, order: f.todayCard!.order }));
  return [...BASE_SECTIONS, ...contributed].sort((a, b) => a.order - b.order);
}

export const WAVE_KEY = "tuvora-wave-day";

// The hand waves on the first visit of a calendar day only.
function useWave(now: Date): boolean {
  const [wave] = useState(() => readLocal(WAVE_KEY) !== localDay(now));
  useEffect(() => {
    writeLocal(WAVE_KEY, localDay(now));
  }, [now]);
  return wave;
}

function useWide(): boolean {
  const query = () => typeof window.matchMedia === "function" && window.matchMedia(WIDE_QUERY).matches;
  const [wide, setWide] = useState(query);
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const m = window.matchMedia(WIDE_QUERY);
    const on = () => setWide(m.matches);
    m.addEventListener?.("change", on);
    return () => m.removeEventListener?.("change", on);
  }, []);
  return wide;
}

export function starters(options: { dueThisWeek: boolean; week: number | null; hasChanges: boolean }): Starter[] {
  const out: Starter[] = [
    options.dueThisWeek
      ? { label: "What's due this week", text: "What's due this week, what is each worth, and which should I start first?" }
      : { label: "What's due next", text: "What's due next across my units, and what is each worth?" },
  ];
  if (options.week !== null) out.push({ label: `Summarise week ${options.week}`, text: `Summarise week ${options.week} of each of my units in five points each` });
  out.push({ label: "Plan my study", text: "Plan my study for the rest of this week around my classes and deadlines" });
  if (options.hasChanges) out.push({ label: "What did I miss", text: "What did I miss? Go through my recent Canvas announcements and anything that moved." });
  return out;
}

// The teaching week from the term rules: "Week 5 of 13" with the line under it.
export function termWeek(now: Date): TermWeek | null {
  const term = termServices().now(now);
  const match = term ? /^Week (\d+) of (\d+)$/.exec(term.label) : null;
  return match ? { week: Number(match[1]), total: Number(match[2]), detail: term!.detail } : null;
}

function Placeholder() {
  return (
    <div className="today-screen" aria-busy="true" aria-label="Loading Today">
      <Skeleton className="today-ph-hero" />
      <Skeleton className="today-ph-statement" />
      <div className="today-grid">
        <Skeleton className="today-ph-card today-span-7" />
        <Skeleton className="today-ph-card today-span-5" />
        <Skeleton className="today-ph-card today-span-12" />
        <Skeleton className="today-ph-card today-span-12" />
      </div>
    </div>
  );
}

function Statement({ next, hasAnything, now }: { next: NextThing; hasAnything: boolean; now: Date }) {
  const s = statement(next, hasAnything, now);
  return (
    <h2 className="today-statement type-display" data-urgent={s.urgent ? "" : undefined} data-tour="today-statement">
      {s.subject ? (
        <>
          <span className="today-statement-subject">{s.subject}</span> {s.rest}.
        </>
      ) : (
        `${s.rest}.`
      )}
    </h2>
  );
}

export function TodayScreen() {
  const app = useApp();
  const { today: now, live, assessments, timetable, units, past } = app;
  const slots = useFrameSlots();
  const pieces = useTodayPieces();
  const features = useFeatures();
  const layout = useLayoutState();
  const digest = useDigest();
  const notices = useNotices();
  const [editing, setEditing] = useState(false);
  const [params, setParams] = useSearchParams();
  const wave = useWave(now);
  const wide = useWide();
  const focusAfter = useRef<{ id: string; control: "earlier" | "later" | "hide" | "undo" | "section" } | null>(null);
  const page = useRef<HTMLDivElement>(null);

  useEffect(() => {
    void loadLayout();
  }, []);

  useEffect(() => {
    // A new sync time is what starts a refresh; the rest of the data rides along.
    void refreshNotices(app);
  }, [live.state, live.syncedAt, live.canvasConfigured]);

  const known = useMemo(() => knownSections(features), [features]);
  const entries = effectiveEntries(layout.layout.cards, known);
  const visible = entries.filter((e) => !e.hidden);
  const hidden = entries.filter((e) => e.hidden);
  const packed = packRows(visible.map((e) => ({ id: e.id, span: known.find((k) => k.id === e.id)!.span })));
  const customised = isCustomised(layout.layout.cards, known);

  const hiddenNotices = useMemo(() => new Set(notices.hidden), [notices.hidden]);
  const shown = shownDigest(digest, hiddenNotices);
  const syncRecords = useMemo(() => syncAssessments(app), [app]);
  const held = useMemo(() => heldAssessments(digest, syncRecords), [digest, syncRecords]);
  const figures = useMemo(() => semesterFigures(units, assessments, past, held), [units, assessments, past, held]);
  const events = timetable?.events ?? [];
  const next = nextThing(events, assessments, now);
  const hasAnything = events.length > 0 || assessments.length > 0;
  const week = pieces.termWeek ? pieces.termWeek(now) : termWeek(now);
  const dueThisWeek = openAssessmentsInOrder(assessments, now).some((a) => {
    const t = new Date(a.due!).getTime();
    return t >= now.getTime() && t <= now.getTime() + 7 * 86_400_000;
  });

  // Focus follows the control that moved or came back.
  useEffect(() => {
    const want = focusAfter.current;
    if (!want || !page.current) return;
    focusAfter.current = null;
    const root = page.current;
    const section = [...root.querySelectorAll<HTMLElement>("[data-section]")].find((el) => el.dataset.section === want.id);
    const pick = (control: string) => section?.querySelector<HTMLButtonElement>(`[data-control="${control}"]:not(:disabled)`);
    const target =
      want.control === "undo"
        ? root.querySelector<HTMLButtonElement>('[data-control="undo"]')
        : want.control === "earlier"
          ? (pick("earlier") ?? pick("later"))
          : want.control === "later"
            ? (pick("later") ?? pick("earlier"))
            : (pick("hide") ?? section);
    target?.focus();
  }, [layout]);

  const read = params.get("read");
  const message = params.get("message");
  useEffect(() => {
    if (read !== null && message !== null) {
      setParams(
        (p) => {
          p.delete("message");
          return p;
        },
        { replace: true },
      );
    }
  }, [read, message, setParams]);
  const closeParam = (key: string) =>
    setParams(
      (p) => {
        p.delete(key);
        return p;
      },
      { replace: true },
    );

  if (live.state === "syncing") return <Placeholder />;

  const firstName = (slots.account?.name ?? live.me?.name ?? "").trim().split(/\s+/)[0] ?? "";
  const dateLine = ` · ${fullWeekday(now)} ${now.getDate()} ${fullMonth(now)}`;
  const name = (id: string) => known.find((k) => k.id === id)?.name ?? id;

  const move = (id: string, by: 1 | -1) => {
    focusAfter.current = { id, control: by < 0 ? "earlier" : "later" };
    layoutActions.moveBy("cards", known, id, by);
  };
  const hide = (id: string) => {
    focusAfter.current = { id, control: "undo" };
    layoutActions.setHidden("cards", known, id, true);
  };
  const show = (id: string) => {
    focusAfter.current = { id, control: "hide" };
    layoutActions.setHidden("cards", known, id, false);
  };
  const undo = () => {
    if (layout.undo) focusAfter.current = { id: layout.undo.id, control: "hide" };
    layoutActions.undoHide(known);
  };

  const render: Record<string, ReactNode> = {
    "next-up": <NextUpSection next={next} />,
    semester: <SemesterSection figures={figures} />,
    due: <DueSection />,
    changed: <ChangedSection digest={shown} />,
  };
  for (const f of features) if (f.todayCard) render[featureCardId(f.id)] = <f.todayCard.Component />;

  return (
    <div className="today-screen" ref={page}>
      <section className="today-hero" aria-label="Today" data-tour="today-hero">
        <h1 className="type-title today-greeting">
          {firstName ? `Hi, ${firstName}` : "Hi"}{" "}
          <span className="today-wave" data-wave={wave ? "" : undefined} aria-hidden="true">
            <Hand size="0.9em" strokeWidth={1.75} />
          </span>
          <span className="today-date">{dateLine}</span>
        </h1>
        <div className="today-hero-actions">
          {pieces.AddDeadlineButton && <pieces.AddDeadlineButton />}
          <Button
            variant={editing ? "primary" : "outline"}
            size="sm"
            aria-pressed={editing}
            onClick={() => {
              if (editing) layoutActions.dismissUndo();
              setEditing(!editing);
            }}
          >
            {editing ? "Done" : "Edit layout"}
          </Button>
        </div>
      </section>

      <Statement next={next} hasAnything={hasAnything} now={now} />

      {(() => {
        const showStarters = !slots.noAi && pieces.StarterChips;
        const showWeek = wide && week;
        if (!showStarters && !showWeek) return null;
        const Chips = pieces.StarterChips!;
        return (
          <div className="today-starters-row">
            {showStarters && (
              <div className="today-starters" data-tour="today-starters">
                <Chips starters={starters({ dueThisWeek, week: week?.week ?? null, hasChanges: shown.items.length > 0 })} />
              </div>
            )}
            {showWeek && (
              <section className="card today-week" aria-label="Week of semester" data-tour="today-week">
                <p className="type-label">Week of semester</p>
                <p className="type-stat num">{`Week ${week.week} of ${week.total}`}</p>
                {week.detail && <p className="type-small">{week.detail}</p>}
              </section>
            )}
          </div>
        );
      })()}

      {pieces.notices && pieces.notices.length > 0 && (
        <div className="today-notices" data-tour="today-notices">
          {pieces.notices.map(({ key, Component }) => (
            <ErrorBoundary key={key} label="Notice">
              <Component />
            </ErrorBoundary>
          ))}
        </div>
      )}

      {editing && (
        <div className="today-edit-bar" role="group" aria-label="Edit layout">
          <p className="type-small">Move a section earlier or later, or hide the ones you do not use. Nothing is deleted.</p>
          {layout.undo && (
            <span className="today-undo">
              <span className="type-small">{`${layout.undo.name} hidden`}</span>
              <Button variant="ghost" size="sm" data-control="undo" onClick={undo}>
                Undo
              </Button>
            </span>
          )}
          <Button
            variant="ghost"
            size="sm"
            disabled={!customised}
            onClick={() => {
              layoutActions.reset();
            }}
          >
            Reset
          </Button>
        </div>
      )}

      <div role="status" aria-live="polite" className="sr-only" data-testid="today-live">
        {layout.message ?? ""}
      </div>

      {packed.length === 0 ? (
        <p className="type-body today-all-hidden">Every section is hidden. Edit layout brings them back.</p>
      ) : (
        <div className="today-grid">
          {packed.map(({ id, span }, i) => {
            const sectionName = name(id);
            return (
              <section
                key={id}
                className={`card today-section today-span-${span}`}
                aria-labelledby={`today-section-${id}`}
                data-section={id}
                data-tour={`today-${id}`}
                tabIndex={-1}
              >
                <ErrorBoundary label={sectionName}>
                  {render[id]}
                </ErrorBoundary>
                {editing && (
                  <div className="today-section-controls">
                    <Button variant="ghost" size="sm" data-control="earlier" disabled={i === 0} onClick={() => move(id, -1)}>
                      {`Move ${sectionName} earlier`}
                    </Button>
                    <Button variant="ghost" size="sm" data-control="later" disabled={i === packed.length - 1} onClick={() => move(id, 1)}>
                      {`Move ${sectionName} later`}
                    </Button>
                    <Button variant="ghost" size="sm" data-control="hide" aria-label={`Hide ${sectionName}`} onClick={() => hide(id)}>
                      Hide
                    </Button>
                  </div>
                )}
              </section>
            );
          })}
        </div>
      )}

      {editing && hidden.length > 0 && (
        <div className="today-hidden" role="group" aria-labelledby="today-hidden-heading">
          <h2 id="today-hidden-heading" className="type-label">
            Hidden
          </h2>
          {hidden.map((e) => (
            <Button key={e.id} variant="outline" size="sm" onClick={() => show(e.id)}>
              {`Show ${name(e.id)}`}
            </Button>
          ))}
        </div>
      )}

      {read !== null && <AnnouncementReader read={read} onClose={() => closeParam("read")} />}
      {message !== null && read === null && pieces.MessageReader && <pieces.MessageReader id={message} onClose={() => closeParam("message")} />}
    </div>
  );
}
