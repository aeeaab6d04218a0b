// Revise's Coverage tab: week by week, what the student has done for a unit, the score and status of
// each week, and the gaps to close first; for all units, a row of week bars each.
import { useEffect, useMemo, useState } from "react";
import { Button, Card, EmptyState, useApp } from "../frame";
import { loadNoteIndex } from "../notes";
import { coverageGaps, noteFacts, unitSummary, unitWeeks, type NoteFacts, type WeekCards, type WeekCoverage } from "./coverage";
import { todayDay } from "./days";
import { loadDeck } from "./deck";
import { onMissesChange, practiceMisses } from "./practice";

const SHOWN_GAPS = 7;

interface UnitFacts {
  notes: NoteFacts[];
  cards: Map<number, WeekCards>;
}

// The notes' and cards' facts of each unit: every note is read once, whatever the number of units.
async function loadFacts(units: readonly string[], today: string): Promise<Map<string, UnitFacts>> {
  const index = await loadNoteIndex();
  const deck = await loadDeck({ units, today }).catch(() => null);
  const out = new Map<string, UnitFacts>(units.map((u) => [u, { notes: [], cards: new Map() }]));
  for (const note of index.notes.values()) {
    const facts = noteFacts(note.path, note.text);
    if (facts) out.get(facts.unit)?.notes.push(facts);
  }
  for (const c of deck?.scheduled ?? []) {
    const unit = out.get((c.unit ?? "").toUpperCase());
    if (c.week === null || !unit) continue;
    const w = unit.cards.get(c.week) ?? { total: 0, due: 0, lapsed: 0 };
    w.total++;
    if (c.sched.due <= today) w.due++;
    if (c.stored.lastGrade !== null && c.stored.lastGrade < 3) w.lapsed++;
    unit.cards.set(c.week, w);
  }
  return out;
}

function WeekBars({ weeks }: { weeks: readonly WeekCoverage[] }) {
  if (weeks.length === 0) return <p className="type-small">No weeks mapped yet</p>;
  return (
    <div className="coverage-bars" role="list">
      {weeks.map((w) => (
        <div key={w.week} role="listitem" className="coverage-bar" data-status={w.status} title={`${w.label}, ${w.status}, ${w.score} of 4`}>
          <span className="coverage-bar-fill" style={{ height: `${w.score === 0 ? 6 : (w.score / 4) * 100}%` }} />
          <span className="type-small">{`W${String(w.week).padStart(2, "0")}`}</span>
        </div>
      ))}
    </div>
  );
}

export function CoverageTab({ unit }: { unit: string | null }) {
  const { units } = useApp();
  const [reload, setReload] = useState(0);
  const [facts, setFacts] = useState<Map<string, UnitFacts> | null>(null);
  // Practice misses change the weeks without a new read of the notes or the deck.
  const [missesSeen, setMissesSeen] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const codes = unit ? [unit.toUpperCase()] : units.map((u) => u.code.toUpperCase());
  const key = codes.join(",");
  useEffect(() => onMissesChange(() => setMissesSeen((n) => n + 1)), []);
  useEffect(() => {
    let alive = true;
    setError(null);
    loadFacts(key ? key.split(",") : [], todayDay())
      .then((d) => alive && setFacts(d))
      .catch((e) => alive && setError(e instanceof Error && e.message ? e.message : "Could not read your notes"));
    return () => {
      alive = false;
    };
  }, [key, reload]);
  const data = useMemo(
    () => (facts ? new Map([...facts].map(([code, f]) => [code, unitWeeks({ notes: f.notes, cards: f.cards, misses: practiceMisses(code) })])) : null),
    // `missesSeen` stands for the misses `practiceMisses` reads.
    [facts, missesSeen],
  );

  if (error)
    return (
      <EmptyState
        title="Your notes could not be read"
        body={error}
        action={
          <Button size="sm" variant="outline" onClick={() => setReload((r) => r + 1)}>
            Retry
          </Button>
        }
      />
    );
  if (!data) return null;

  if (!unit) {
    const all = [...data.values()].flat();
    if (all.length === 0) return <EmptyState title="Coverage appears here once your units and notes are connected" body="Take a set of notes in a unit's Weeks and the map fills in a week at a time." />;
    return (
      <Card title="Coverage by unit" meta="Your notes week by week" className="coverage">
        <div className="coverage-figures">
          <p className="type-small">{`Weeks missing ${all.filter((w) => w.status === "missing").length}`}</p>
          <p className="type-small">{`Cards due ${all.reduce((t, w) => t + w.cardsDue, 0)}`}</p>
        </div>
        {codes.map((code) => (
          <div key={code} className="coverage-unit">
            <p className="type-body-strong">{`${code} ${units.find((u) => u.code.toUpperCase() === code)?.name ?? ""}`.trim()}</p>
            <WeekBars weeks={data.get(code) ?? []} />
          </div>
        ))}
        <p className="type-small">Pick a unit for its week by week table and its gaps.</p>
      </Card>
    );
  }

  const weeks = data.get(unit.toUpperCase()) ?? [];
  if (weeks.length === 0) return <EmptyState title="Coverage appears here once this unit has weeks and notes" />;
  const summary = unitSummary(weeks);
  const gaps = coverageGaps(weeks);
  const ownWords = weeks.reduce((t, w) => t + w.ownWords, 0);
  const cards = weeks.reduce((t, w) => t + w.cards, 0);
  return (
    <Card title="Coverage by week" meta={`Covered so far ${summary.percent}%`} className="coverage">
      <WeekBars weeks={weeks} />
      <div className="coverage-figures">
        <p className="type-small">{`Your notes: ${ownWords} words of your own across ${weeks.filter((w) => w.ownWords > 0).length} weeks`}</p>
        <p className="type-small">{`Cards due: ${summary.cardsDue} of ${cards} in this unit`}</p>
        <p className="type-small">{`Answered wrong: ${weeks.reduce((t, w) => t + w.wrong, 0)}`}</p>
      </div>
      <table className="coverage-table">
        <caption className="type-label">Week by week</caption>
        <thead>
          <tr>
            <th>Week</th>
            <th>Coverage</th>
            <th>Your notes</th>
            <th>Tutorial</th>
            <th>Cards</th>
          </tr>
        </thead>
        <tbody>
          {weeks.map((w) => (
            <tr key={w.week} data-status={w.status}>
              <td>{w.label}</td>
              <td>{`${w.status}, ${w.score} of 4`}</td>
              <td>{w.ownWords ? `${w.ownWords} words` : "Nothing written"}</td>
              <td>{w.attempt ? (w.review ? "Attempted, reviewed" : "Attempted") : "Not yet"}</td>
              <td>{w.cards ? String(w.cards) : "None"}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {gaps.length === 0 ? (
        <EmptyState title="Nothing is missing" body="Every week has your own notes, a tutorial attempt and a flashcard." />
      ) : (
        <ul className="coverage-gaps">
          {gaps.slice(0, SHOWN_GAPS).map((g) => (
            <li key={`${g.kind}-${g.week}`}>
              <span className="type-body-strong">{g.label}</span> <span className="type-small">{`Week ${String(g.week).padStart(2, "0")} · ${g.detail}`}</span>
            </li>
          ))}
          {gaps.length > SHOWN_GAPS && <li className="type-small">{`${gaps.length - SHOWN_GAPS} more`}</li>}
        </ul>
      )}
    </Card>
  );
}
