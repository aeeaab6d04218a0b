import { useEffect, useMemo, useState } from "react";
import { Button } from "../frame";
import { highestWeek } from "./filing";
import { unitNotes, weekRange, type UnitNote, type WeekRange } from "./maker";

const words = (text: string) => text.split(/\s+/).filter(Boolean).length;
const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

// The unit's own notes, read again when the unit changes, and the weeks to offer: up to the latest
// week with notes, within the term.
export function useUnitNotes(unit: string | null) {
  const [notes, setNotes] = useState<UnitNote[] | null>(null);
  const [notesError, setNotesError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    setNotes(null);
    if (!unit) return;
    unitNotes(unit)
      .then((n) => live && (setNotes(n), setNotesError(null)))
      .catch((e) => live && setNotesError(message(e)));
    return () => {
      live = false;
    };
  }, [unit]);
  const lastWeek = notes?.length ? Math.max(...notes.map((n) => n.week)) : 1;
  const weeks = Array.from({ length: Math.min(highestWeek(), Math.max(lastWeek, 1)) }, (_, i) => i + 1);
  return { notes, notesError, lastWeek, weeks };
}

// What the range's notes hold, as the line under the weeks.
export function rangeNotesLine(notes: readonly UnitNote[] | null, range: WeekRange): string {
  const inRange = (notes ?? []).filter((n) => n.week >= range.from && n.week <= range.to);
  return inRange.length
    ? `${inRange.length} ${inRange.length === 1 ? "note" : "notes"}, ${inRange.reduce((t, n) => t + words(n.text), 0)} words of your own`
    : "No notes of your own in these weeks yet";
}

// The weeks to draw on: one press picks a week, a second the other end of the range; each week says
// whether the student's notes for it are full, thin or missing.
export function WeekPicker({ weeks, range, notes, lastWeek, onRange }: { weeks: number[]; range: WeekRange; notes: readonly UnitNote[] | null; lastWeek: number; onRange: (range: WeekRange) => void }) {
  const [firstEnd, setFirstEnd] = useState<number | null>(null);
  // Counted once per set of notes, not on every render of the form around the picker.
  const wroteByWeek = useMemo(() => {
    const out = new Map<number, number>();
    for (const n of notes ?? []) out.set(n.week, (out.get(n.week) ?? 0) + words(n.text));
    return out;
  }, [notes]);
  const pick = (w: number) => {
    if (firstEnd === null) {
      setFirstEnd(w);
      onRange(weekRange(w, w));
    } else {
      onRange(weekRange(firstEnd, w));
      setFirstEnd(null);
    }
  };
  return (
    <>
      <div className="revise-weeks" role="group" aria-label="Weeks">
        {weeks.map((w) => {
          const wrote = wroteByWeek.get(w) ?? 0;
          return (
            <button key={w} type="button" className="revise-week" aria-pressed={w >= range.from && w <= range.to} title={wrote >= 120 ? "Notes" : wrote ? "Thin" : "None"} onClick={() => pick(w)}>
              {w}
            </button>
          );
        })}
        <Button size="sm" variant="ghost" onClick={() => (onRange(weekRange(1, lastWeek)), setFirstEnd(null))}>
          Whole unit
        </Button>
      </div>
      {firstEnd !== null && <p className="type-small">Now pick the other end of the range</p>}
    </>
  );
}
