import { X } from "lucide-react";
import { useMemo, useState } from "react";
import { Button, Card, EmptyState, IconButton, platformWording, Stat, StatRow, Table, TableBody, TableCell, TableHead, TableHeader, TableRow, useApp } from "../frame";
import { formatNumber } from "./assessments";
import { headline, hurdleOf, numericMark, plan, saveHurdle, type BandState } from "./marks";
import { useHeld, useHurdles, useProfile } from "./state";
import { gradeCode, gradeNameOfMark } from "./universities";
import "./courses.css";

const one = (n: number) => n.toFixed(1);
const count = (n: number) => `${n} assessment${n === 1 ? "" : "s"}`;

function bandCell(b: BandState, solving: string | null, d: number): [string, string] {
  switch (b.state) {
    case "needed":
      return [String(b.need), solving ? `on ${solving}` : "across what is left"];
    case "secured":
      return ["Secured", d > 0 ? "Already secured" : "Reached"];
    case "missed":
      return ["Missed", "Not reached"];
    case "out-of-reach":
      return ["Out of reach", "Out of reach"];
  }
}

// "Where you stand" on a unit's page: what is banked, what is still to come, and what each grade
// band needs on the rest, with the marks not yet opened left out.
export function WhereYouStand({ unit }: { unit: string }) {
  const app = useApp();
  const held = useHeld(app);
  const stored = useHurdles();
  const profile = useProfile();
  const [slider, setSlider] = useState<number | undefined>(undefined);
  const [adding, setAdding] = useState<{ id: string; minimum: string } | null>(null);
  const mine = useMemo(() => app.assessments.filter((a) => a.unit === unit), [app.assessments, unit]);
  const p = useMemo(() => plan(mine, held, stored, profile.scheme, slider), [mine, held, stored, profile, slider]);
  const typed = app.units.find((u) => u.code === unit)?.manual ?? false;

  if (mine.length === 0)
    return (
      <Card title="Where you stand" aria-label="Where you stand" className="marks-card">
        <EmptyState
          title="No assessments yet"
          body={
            typed
              ? "The planner works out what you need once this unit has assessments. Add them in Deadlines."
              : "The planner works out what you need once Canvas lists this unit's assessments."
          }
        />
      </Card>
    );
  if (p.total === 0)
    return (
      <Card title="Where you stand" aria-label="Where you stand" className="marks-card">
        <EmptyState
          title="No weights for this unit yet"
          body="Canvas has not given these assessments a weight, so there is nothing to plan on. They appear here once the unit sets them, or you can set them from the unit outline."
        />
      </Card>
    );

  const solving = p.solveFor ? p.solveFor.name : null;
  const still = mine.filter((a) => !a.excluded && (a.weight ?? 0) > 0 && (held.has(a.id) || numericMark(a.mark) === null)).length;
  const line = headline(p, profile.scheme);
  const missed = p.hurdles.some((h) => h.state === "missed");
  const candidates = mine.filter((a) => hurdleOf(a, stored) === null);
  const rows = [...mine].sort((a, b) => {
    const ta = a.due ? new Date(a.due).getTime() : Number.POSITIVE_INFINITY;
    const tb = b.due ? new Date(b.due).getTime() : Number.POSITIVE_INFINITY;
    return ta - tb || a.name.localeCompare(b.name);
  });
  const noWeight = p.unweighted.length;
  const excluded = mine.filter((a) => a.excluded).length;

  return (
    <Card
      title="Where you stand"
      aria-label="Where you stand"
      meta={p.marked > 0 ? `${formatNumber(p.marked)}% marked, ${one(p.banked)} banked` : "Nothing marked yet"}
      className="marks-card"
      footer={
        <p className="type-small">
          {platformWording("Worked out on this Mac from the weights on Canvas, and yours where you have set them. Not an official result.")}
          {noWeight > 0 && ` ${noWeight} with no weight left out.`}
          {excluded > 0 && ` ${excluded} you said does not count.`}
        </p>
      }
    >
      {line && <p className="type-body-strong stand-headline">{line}</p>}
      <StatRow>
        <Stat
          label={p.marked > 0 ? `Average on the ${formatNumber(p.marked)}% marked` : "Average so far"}
          value={p.average !== null ? one(p.average) : "No marks yet"}
          sub={p.average !== null ? gradeNameOfMark(p.average, profile.scheme) : undefined}
        />
        <Stat
          label={p.remaining > 0 ? `If you average ${p.expected} on the rest` : "Final mark"}
          value={p.projected !== null ? one(p.projected) : "n/a"}
          sub={p.projected !== null ? gradeNameOfMark(p.projected, profile.scheme) : undefined}
        />
        <Stat label="Still to come" value={`${formatNumber(p.remaining)}%`} sub={count(still)} />
      </StatRow>
      {p.remaining > 0 && (
        <section className="stand-section" aria-label="What each band needs">
          <h3 className="type-label">What each band needs</h3>
          <ul className="stand-bands">
            {p.bands.map((b) => {
              const [value, detail] = bandCell(b, solving, p.solveWeight);
              return (
                <li key={b.code} className="stand-band" data-state={b.state}>
                  <span className="type-small">{`${b.name}, ${b.floor} and up`}</span>
                  <span className="type-body-strong num">{value}</span>
                  <span className="type-small stand-detail">{detail}</span>
                </li>
              );
            })}
          </ul>
          {p.otherWeight > 0 && (
            <label className="whatif-row stand-slider">
              <span className="type-small whatif-label">{`Expecting ${p.expected} on the ${formatNumber(p.otherWeight)}% still to come before ${solving ?? "the end"}`}</span>
              <input type="range" className="marks-slider" min={40} max={100} step={1} value={p.expected} onChange={(e) => setSlider(Number(e.target.value))} />
              <Button variant="ghost" size="sm" onClick={() => setSlider(undefined)}>
                Use my average
              </Button>
            </label>
          )}
        </section>
      )}
      <section className="stand-section" aria-label="Hurdles">
        <h3 className="type-label">Hurdles</h3>
        {p.hurdles.length === 0 && !adding && (
          <p className="type-small">None recorded. If the unit outline sets a minimum on a task, add it and the planner holds you to it.</p>
        )}
        <ul className="stand-hurdles">
          {p.hurdles.map((h) => (
            <li key={h.id} className="stand-hurdle" data-state={h.state}>
              <span className="type-body">{h.name}</span>
              <span className="type-small">{`at least ${h.minimum}`}</span>
              <span className="type-small">{h.state === "met" ? "Met" : h.state === "missed" ? "Missed" : "Not sat yet"}</span>
              {stored[h.id] !== undefined && (
                <IconButton label={`Remove the hurdle on ${h.name}`} variant="ghost" size="sm" onClick={() => saveHurdle(h.id, null)}>
                  <X size={14} aria-hidden="true" />
                </IconButton>
              )}
            </li>
          ))}
        </ul>
        {missed && <p className="type-small stand-miss">A hurdle was missed. Check the unit outline for what that means for this unit, and ask the coordinator.</p>}
        {adding ? (
          <form
            className="stand-add"
            onSubmit={(e) => {
              e.preventDefault();
              const minimum = Number(adding.minimum);
              if (adding.id === "" || !Number.isFinite(minimum)) return;
              saveHurdle(adding.id, minimum);
              setAdding(null);
            }}
          >
            <select className="input" aria-label="Assessment" value={adding.id} onChange={(e) => setAdding({ ...adding, id: e.target.value })}>
              {candidates.map((a) => (
                <option key={a.id} value={a.id}>
                  {a.name}
                </option>
              ))}
            </select>
            <label className="stand-min">
              <span className="type-label">At least</span>
              <input className="input" type="number" min={0} max={100} value={adding.minimum} onChange={(e) => setAdding({ ...adding, minimum: e.target.value })} />
            </label>
            <Button type="submit" variant="outline" size="sm">
              Save hurdle
            </Button>
            <Button variant="ghost" size="sm" onClick={() => setAdding(null)}>
              Cancel
            </Button>
          </form>
        ) : (
          candidates.length > 0 && (
            <Button variant="ghost" size="sm" onClick={() => setAdding({ id: candidates[0]!.id, minimum: "40" })}>
              Add a hurdle
            </Button>
          )
        )}
      </section>
      <Table aria-label="Marks" className="stand-table">
        <TableHeader>
          <TableRow>
            <TableHead>Assessment</TableHead>
            <TableHead>Weight</TableHead>
            <TableHead>Mark</TableHead>
            <TableHead>Counts for</TableHead>
          </TableRow>
        </TableHeader>
        <TableBody>
          {rows.map((a) => {
            const isHeld = held.has(a.id);
            const mark = isHeld ? null : numericMark(a.mark);
            const weight = typeof a.weight === "number" && a.weight > 0 ? a.weight : null;
            return (
              <TableRow key={a.id}>
                <TableCell>{a.name}</TableCell>
                <TableCell className="num">{weight !== null ? `${formatNumber(weight)}%` : "No weight"}</TableCell>
                <TableCell className="num">
                  {isHeld ? (
                    "New mark"
                  ) : mark !== null ? (
                    <span className="stand-mark" data-grade={gradeCode(mark, profile.scheme)}>
                      {one(mark)}
                    </span>
                  ) : typeof a.mark === "string" && a.mark !== "" ? (
                    a.mark
                  ) : (
                    "Not marked"
                  )}
                </TableCell>
                <TableCell className="num">{mark !== null && weight !== null ? `${one((mark * weight) / 100)} of ${formatNumber(weight)}` : ""}</TableCell>
              </TableRow>
            );
          })}
        </TableBody>
      </Table>
    </Card>
  );
}
