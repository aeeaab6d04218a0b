import { useState } from "react";
import { Button } from "../frame";
import { weekRange, type UnitNote, type WeekRange } from "./maker";

const words = (text: string) => text.split(/\s+/).filter(Boolean).length;

// The weeks to draw on: one press picks a week, a second the other end of the range; each week says
// whether the student's notes for it are full, thin or missing.
export function WeekPicker({ weeks, range, notes, lastWeek, onRange }: { weeks: number[]; range: WeekRange; notes: readonly UnitNote[] | null; lastWeek: number; onRange: (range: WeekRange) => void }) {
  const [firstEnd, setFirstEnd] = useState<number | null>(null);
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
          const wrote = (notes ?? []).filter((n) => n.week === w).reduce((t, n) => t + words(n.text), 0);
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
