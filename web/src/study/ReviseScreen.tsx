import { useCallback, useEffect, useMemo, useState } from "react";
import { useSearchParams } from "react-router";
import { Button, Card, EmptyState, PageHeader, platformWording, Skeleton, Table, TableBody, TableCell, TableHead, TableHeader, TableRow, ToggleChip, useApp } from "../frame";
import { daysBetween, todayDay } from "./days";
import { loadDeck, startCards, type Deck } from "./deck";
import { deleteSet, onSourcesChange, saveSet } from "./filing";
import { useRevisePieces } from "./pieces";
import { Maker } from "./Maker";
import { ReviewSession } from "./ReviewSession";
import { countsPerUnit, examLines, minutesLabel, queueMinutes } from "./scheduler";
import { SetDrawer } from "./SetDrawer";
import { isEmptySet, withoutFronts } from "./sets";
import { onStoreChange } from "./store";
import "./revise.css";

type TabId = "cards" | "practice" | "plan" | "coverage";
const TAB_LABELS: Record<TabId, string> = { cards: "Cards", practice: "Practice", plan: "Exam plan", coverage: "Coverage" };

export function relativeDay(day: string, today: string): string {
  const n = daysBetween(today, day);
  if (n === 0) return "today";
  if (n === 1) return "tomorrow";
  if (n === -1) return "yesterday";
  return n > 0 ? `in ${n} days` : `${-n} days ago`;
}

export function useDeck(unit: string | null): { deck: Deck | null; error: string | null; reload: () => void } {
  const [deck, setDeck] = useState<Deck | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [tick, setTick] = useState(0);
  const reload = useCallback(() => setTick((t) => t + 1), []);
  useEffect(() => {
    const offs = [onStoreChange(reload), onSourcesChange(reload)];
    return () => offs.forEach((off) => off());
  }, [reload]);
  useEffect(() => {
    let live = true;
    loadDeck({ units: unit ? [unit] : undefined })
      .then((d) => {
        if (!live) return;
        setDeck(d);
        setError(null);
      })
      .catch(() => live && setError("Could not read your study sets"));
    return () => {
      live = false;
    };
  }, [unit, tick]);
  return { deck, error, reload };
}

export function ReviseScreen() {
  const { units } = useApp();
  const [params, setParams] = useSearchParams();
  const codes = units.map((u) => u.code);
  const asked = (params.get("unit") ?? "").toUpperCase();
  const unit = codes.includes(asked) ? asked : null;
  const pieces = useRevisePieces();
  const tabs: TabId[] = ["cards", ...(pieces.PracticeTab ? ["practice" as const] : []), ...(pieces.PlanTab ? ["plan" as const] : []), ...(pieces.CoverageTab ? ["coverage" as const] : [])];
  const askedTab = params.get("tab") as TabId | null;
  const tab: TabId = askedTab && tabs.includes(askedTab) ? askedTab : "cards";
  const reviewing = params.get("review") === "1";
  const { deck, error, reload } = useDeck(unit);
  const [shown, setShown] = useState<Set<TabId>>(() => new Set([tab]));
  useEffect(() => setShown((s) => (s.has(tab) ? s : new Set([...s, tab]))), [tab]);

  const change = (set: Record<string, string | null>) => {
    const next = new URLSearchParams(params);
    for (const [k, v] of Object.entries(set)) {
      if (v === null) next.delete(k);
      else next.set(k, v);
    }
    setParams(next);
  };
  const clearSelections = { set: null, exam: null, week: null };
  const due = deck?.queue.length ?? 0;
  const meta = !deck ? undefined : due ? `${due} ${due === 1 ? "card due" : "cards due"} · ${minutesLabel(queueMinutes(deck.queue))}` : "Nothing due today";

  if (reviewing)
    return (
      <div className="revise-page">
        <PageHeader title="Revise" meta={unit ? `Reviewing ${unit}` : "Reviewing every unit"} />
        <ReviewSession deck={deck} onStop={() => change({ review: null })} />
      </div>
    );

  return (
    <div className="revise-page">
      <PageHeader title="Revise" meta={meta} />
      {codes.length > 1 && (
        <div className="revise-chips" role="group" aria-label="Unit">
          <ToggleChip on={unit === null} onClick={() => change({ unit: null })}>
            All units
          </ToggleChip>
          {codes.map((c) => (
            <ToggleChip key={c} on={unit === c} onClick={() => change({ unit: c })}>
              {c}
            </ToggleChip>
          ))}
        </div>
      )}
      {tabs.length > 1 && (
        <div className="revise-tabs" role="tablist">
          {tabs.map((t) => (
            <button key={t} role="tab" type="button" aria-selected={t === tab} className="revise-tab" onClick={() => change({ tab: t === "cards" ? null : t, ...clearSelections })}>
              {TAB_LABELS[t]}
            </button>
          ))}
        </div>
      )}
      <div hidden={tab !== "cards"}>
        <CardsTab deck={deck} error={error} reload={reload} unit={unit} onReview={() => change({ review: "1", ...clearSelections })} onOpen={(path) => change({ set: path })} />
      </div>
      {pieces.PracticeTab && shown.has("practice") && (
        <div hidden={tab !== "practice"}>
          <pieces.PracticeTab unit={unit} />
        </div>
      )}
      {pieces.PlanTab && shown.has("plan") && (
        <div hidden={tab !== "plan"}>
          <pieces.PlanTab unit={unit} />
        </div>
      )}
      {pieces.CoverageTab && shown.has("coverage") && (
        <div hidden={tab !== "coverage"}>
          <pieces.CoverageTab unit={unit} />
        </div>
      )}
      {params.get("set") && deck && <SetDrawer path={params.get("set") as string} deck={deck} onClose={() => change({ set: null })} />}
    </div>
  );
}

function CardsTab({ deck, error, reload, unit, onReview, onOpen }: { deck: Deck | null; error: string | null; reload: () => void; unit: string | null; onReview: () => void; onOpen: (path: string) => void }) {
  const { toast } = useApp();
  const pieces = useRevisePieces();
  const today = todayDay();
  const exams = useMemo(() => (deck ? examLines(deck.scheduled, pieces.examDays?.() ?? new Map(), today) : []), [deck, pieces, today]);
  if (error && !deck)
    return (
      <Card title="Your study sets could not be read">
        <Button onClick={reload}>Retry</Button>
      </Card>
    );
  if (!deck) return <Skeleton className="revise-summary-loading" />;
  const due = deck.queue.length;
  const next = deck.scheduled.map((c) => c.sched.due).filter((d) => d > today).sort()[0] ?? null;
  const total = deck.scheduled.length;
  const approve = (keys: string[]) => {
    startCards(keys);
    toast(keys.length === 1 ? "Card added to your deck" : `${keys.length} cards added to your deck`);
  };
  const drop = async (cards: Deck["pending"]) => {
    try {
      const byPath = new Map<string, string[]>();
      for (const c of cards) byPath.set(c.setPath, [...(byPath.get(c.setPath) ?? []), c.front]);
      for (const [path, fronts] of byPath) {
        const set = deck.sets.find((s) => s.path === path);
        if (!set) continue;
        const left = withoutFronts(set, fronts);
        if (isEmptySet(left)) await deleteSet(path);
        else await saveSet(left);
      }
      toast(cards.length === 1 ? "Card dropped" : `${cards.length} cards dropped`);
    } catch (e) {
      toast(`That did not save: ${e instanceof Error ? e.message : String(e)}`);
    }
  };
  const pendingSets = new Set(deck.pending.map((c) => c.setPath));
  return (
    <div className="revise-cards">
      <Card tier={due ? "hero" : "standard"} className="revise-summary">
        {due ? (
          <>
            <p className="type-stat num" data-testid="revise-due">
              {due}
            </p>
            <p className="type-body">{due === 1 ? "card due today" : "cards due today"}</p>
            <p className="type-small">{countsPerUnit(deck.queue).map((u) => `${u.unit ?? "Other"} ${u.due}`).join(" · ")}</p>
          </>
        ) : (
          <>
            <p className="type-heading">{total ? "Nothing due today" : "No cards yet"}</p>
            <p className="type-small">
              {total
                ? next
                  ? `${total} cards in your deck. The next come back ${relativeDay(next, today)}.`
                  : `${total} cards in your deck.`
                : "Make a study set from your notes below, or press Make in a class. Cards join your deck once you approve them."}
            </p>
          </>
        )}
        <Button variant={due ? "primary" : "default"} onClick={onReview}>
          Start review
        </Button>
      </Card>
      {exams.length > 0 && (
        <Card title="Exams coming up">
          <ul className="revise-list">
            {exams.map((l) => (
              <li key={l.unit}>
                <strong>{l.unit}</strong> {l.text}
              </li>
            ))}
          </ul>
        </Card>
      )}
      {deck.pending.length > 0 && (
        <Card
          title="Cards to approve"
          meta={pendingSets.size === 1 ? `${deck.pending.length} from ${deck.pending[0].setTitle}` : `${deck.pending.length} from ${pendingSets.size} sets`}
          action={<Button onClick={() => approve(deck.pending.map((c) => c.key))}>Approve all {deck.pending.length}</Button>}
        >
          <p className="type-small">Written by Wemi from your notes. They join your deck when you approve them.</p>
          <ul className="revise-list">
            {deck.pending.map((c) => (
              <li key={c.key} className="revise-pending">
                <span>{c.front}</span>
                <Button size="sm" onClick={() => approve([c.key])}>
                  Approve
                </Button>
                <Button size="sm" variant="ghost" onClick={() => void drop([c])}>
                  Drop
                </Button>
              </li>
            ))}
          </ul>
        </Card>
      )}
      <SetsTable deck={deck} today={today} onOpen={onOpen} />
      <Maker unit={unit} emphasised={due === 0} onFiled={onOpen} />
    </div>
  );
}

function SetsTable({ deck, today, onOpen }: { deck: Deck; today: string; onOpen: (path: string) => void }) {
  const sets = deck.sets.filter((s) => s.path);
  const dueBySet = new Map<string, number>();
  for (const c of deck.queue) dueBySet.set(c.setPath, (dueBySet.get(c.setPath) ?? 0) + 1);
  return (
    <Card title="Study sets" meta={String(sets.length)}>
      {sets.length === 0 ? (
        <EmptyState title="No study sets yet" body="Make one from your notes below, or press Make in a class." />
      ) : (
        <>
          <Table>
            <TableHeader>
              <TableRow>
                <TableHead>Unit</TableHead>
                <TableHead>Set</TableHead>
                <TableHead>Cards</TableHead>
                <TableHead>Due</TableHead>
                <TableHead>Made</TableHead>
              </TableRow>
            </TableHeader>
            <TableBody>
              {sets.map((s) => (
                <TableRow key={s.path}>
                  <TableCell>{s.unit ?? "None"}</TableCell>
                  <TableCell>
                    <button type="button" className="revise-set-link" onClick={() => onOpen(s.path)}>
                      {s.title}
                    </button>
                  </TableCell>
                  <TableCell className="num">{s.cards.length}</TableCell>
                  <TableCell className="num">{dueBySet.get(s.path) ?? 0}</TableCell>
                  <TableCell>{s.created ? relativeDay(s.created, today) : ""}</TableCell>
                </TableRow>
              ))}
            </TableBody>
          </Table>
          <p className="type-small">{platformWording("Each set is a markdown file in its unit's Revise folder. Schedules are kept on this Mac.")}</p>
        </>
      )}
    </Card>
  );
}
