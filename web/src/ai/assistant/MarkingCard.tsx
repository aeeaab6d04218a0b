// A marking estimate in the chat: the run while it works, its failure, or the result card with the
// criteria to check first.
import { Link } from "react-router";
import { AlertNotice, routes } from "../../frame";
import { DISCLAIMER, MarkingTotal, numberText, rangeText, ScoreRing, type AggregatedCriterion, type MarkingResult } from "../marking";
import type { MarkEstimate } from "./state";

export const NOT_SAVED = "Not saved. Open the project's Mark tab to keep this run.";
export const MARKER_SILENT = "The marker returned nothing.";

// The three criteria to look at first: low confidence first, then the largest gap, then rubric order.
export function checkFirst(result: Pick<MarkingResult, "criteria">): AggregatedCriterion[] {
  const gap = (c: AggregatedCriterion) => (c.outOf > 0 ? (c.outOf - c.median) / c.outOf : 0);
  return result.criteria
    .map((c, i) => ({ c, i }))
    .sort((a, b) => Number(b.c.lowConfidence) - Number(a.c.lowConfidence) || gap(b.c) - gap(a.c) || a.i - b.i)
    .slice(0, 3)
    .map((x) => x.c);
}

export function MarkingCard({ mark, unit, assessmentId }: { mark: MarkEstimate; unit: string; assessmentId: string | null }) {
  if (mark.state === "working")
    return (
      <p className="type-small wemi-marking" aria-live="polite">
        Marking {mark.target}, three samples…
      </p>
    );
  if (mark.state === "error" || !mark.result) return <AlertNotice title={`Couldn't mark ${mark.target}`} body={mark.error || MARKER_SILENT} />;
  const r = mark.result;
  const hidden = r.scale.hidePoints;
  const { low, high } = r.total;
  return (
    <div className="wemi-mark-card">
      <div className="wemi-mark-head">
        {hidden ? (
          <p className="type-body-strong">Estimated levels, one per criterion</p>
        ) : (
          <ScoreRing result={r} size={96}>
            <span className="type-small-strong">
              {numberText(low)} to {numberText(high)}
            </span>
          </ScoreRing>
        )}
        {!hidden && <MarkingTotal result={r} compact />}
      </div>
      <p className="type-label">Check these first</p>
      <ul className="wemi-mark-first">
        {checkFirst(r).map((c) => (
          <li key={c.id}>
            <span className="marking-dot" data-hollow={c.lowConfidence || undefined} aria-hidden="true" />
            <span className="type-small-strong">{c.name}</span>{" "}
            <span className="type-small">
              {c.level}
              {hidden ? "" : `, ${rangeText(c.low, c.high, c.outOf)}`}
            </span>
          </li>
        ))}
      </ul>
      <p className="type-small">{DISCLAIMER}</p>
      {unit && (
        <Link className="button" data-variant="outline" to={routes.unitAssessments(unit, assessmentId ?? undefined)}>
          Open in project
        </Link>
      )}
      <p className="type-small">{NOT_SAVED}</p>
    </div>
  );
}
