// A marking run's result as the student reads it: every criterion with what is missing and what the
// marker found, the estimated total with its score ring, and the reminder, every time, that it is an
// estimate and no mark.
import { useState, type ReactNode } from "react";
import { Button } from "../../frame";
import { bandRange, currentProfile } from "../../courses";
import { aboutContent, REASON_CONTENT, REASON_DISAGREED, REASON_NO_QUOTE, type AggregatedCriterion } from "./engine";
import type { MarkingResult, ScoreScale } from "./markWork";
import "./marking.css";

export const DISCLAIMER = "Estimated by Wemi against the rubric. It is not a mark, it is not from your marker, and it carries no weight.";
export const TRIAL_NOTE = "Marked with the quick model on Tuvora access, so treat the range as wider.";
export const SAME_TOTAL = "Every sample gave the same total. That is agreement, not accuracy.";

// A number rounded to one decimal, without trailing zeros.
export const numberText = (n: number) => String(Math.round(n * 10) / 10);
export const rangeText = (low: number, high: number, outOf: number) => `${numberText(low)} to ${numberText(high)} of ${numberText(outOf)}`;
export const share = (v: number, outOf: number) => (outOf > 0 ? Math.min(100, Math.max(0, (v / outOf) * 100)) : 0);
const gap = (c: AggregatedCriterion) => (c.outOf > 0 ? (c.outOf - c.median) / c.outOf : 0);

// The grade bands the low and high ends reach; none without points.
export function bandNames(low: number, high: number, outOf: number): string | null {
  if (outOf <= 0) return null;
  return bandRange(share(low, outOf), share(high, outOf));
}

export function scaleSentence(scale: ScoreScale): string | null {
  const parts: string[] = [];
  if (scale.gradingType === "pass_fail") parts.push("Canvas grades it pass or fail.");
  else if (scale.gradingType === "not_graded") parts.push("Canvas does not grade it.");
  else if (scale.pointsPossible !== undefined) {
    const shown = { percent: ", shown as a percentage", letter_grade: ", shown as a letter grade", gpa_scale: ", shown on a GPA scale" }[scale.gradingType ?? ""] ?? "";
    parts.push(`Canvas grades it out of ${numberText(scale.pointsPossible)} ${scale.pointsPossible === 1 ? "point" : "points"}${shown}.`);
  }
  if (scale.unitWeight !== undefined) parts.push(`Worth ${numberText(scale.unitWeight)}% of the unit.`);
  return parts.length > 0 ? parts.join(" ") : null;
}

// Why a criterion's estimate needs the student's own check. The content test is the marking run's
// own (name and description), carried in the criterion's reasons, so a low-confidence dot always
// has its reason beside it.
export function reasonsToCheck(c: AggregatedCriterion): string[] {
  const out: string[] = [];
  if (c.agreement < 2 / 3 - 1e-9) out.push(REASON_DISAGREED);
  if (!c.evidence.some((e) => e.verified)) out.push(REASON_NO_QUOTE);
  if ((c.reasons ?? []).includes(REASON_CONTENT) || aboutContent({ name: c.name })) out.push(REASON_CONTENT);
  return out;
}

// The criteria in the order the full view shows them: by gap, largest first, in rubric order when
// points are hidden or gaps tie.
export function criteriaOrder(result: Pick<MarkingResult, "criteria" | "scale">): AggregatedCriterion[] {
  if (result.scale.hidePoints) return [...result.criteria];
  return result.criteria.map((c, i) => ({ c, i })).sort((a, b) => gap(b.c) - gap(a.c) || a.i - b.i).map((x) => x.c);
}

const R = 48;
const CIRC = 2 * Math.PI * R;
const arc = (from: number, to: number) => ({ strokeDasharray: `${(CIRC * (to - from)) / 100} ${CIRC}`, strokeDashoffset: `${(-CIRC * from) / 100}` });

export function ScoreRing({ result, size = 176, children }: { result: Pick<MarkingResult, "total" | "scale">; size?: number; children?: ReactNode }) {
  const { low, high, outOf } = result.total;
  const lo = share(low, outOf);
  const hi = share(high, outOf);
  const floors = result.scale.percentConvertible ? currentProfile().scheme.bands.map((b) => b.floor).filter((f) => f > 0 && f < 100) : [];
  return (
    <div className="score-ring" style={{ width: size, height: size }}>
      <svg viewBox="0 0 132 132" width={size} height={size} role="img" aria-label={`Estimated ${rangeText(low, high, outOf)}`}>
        <defs>
          <pattern id="score-hatch" width="4" height="4" patternUnits="userSpaceOnUse" patternTransform="rotate(45)">
            <line x1="0" y1="0" x2="0" y2="4" stroke="var(--chart-3)" strokeWidth="2.2" />
          </pattern>
        </defs>
        <g transform="rotate(-90 66 66)">
          <circle cx="66" cy="66" r={R} fill="none" stroke="var(--chart-4)" strokeWidth="12" />
          {hi - lo > 0 && <circle data-part="span" cx="66" cy="66" r={R} fill="none" stroke="url(#score-hatch)" strokeWidth="12" style={arc(lo, hi)} />}
          {lo > 0 && <circle data-part="low" cx="66" cy="66" r={R} fill="none" stroke="var(--chart-1)" strokeWidth="12" style={arc(0, lo)} />}
          {floors.map((f) => {
            const a = (f / 100) * 2 * Math.PI;
            return <line key={f} data-part="tick" x1={66 + 56 * Math.cos(a)} y1={66 + 56 * Math.sin(a)} x2={66 + 61 * Math.cos(a)} y2={66 + 61 * Math.sin(a)} stroke="var(--chart-3)" strokeWidth="1.5" />;
          })}
        </g>
      </svg>
      {children && <div className="score-ring-middle">{children}</div>}
    </div>
  );
}

export function MarkingTotal({ result, compact = false }: { result: MarkingResult; compact?: boolean }) {
  const { low, high, outOf } = result.total;
  const bands = result.scale.percentConvertible ? bandNames(low, high, outOf) : null;
  const sentence = compact ? null : scaleSentence(result.scale);
  return (
    <div className="marking-total">
      <p className={compact ? "type-body-strong" : "type-title"}>Estimated {rangeText(low, high, outOf)}</p>
      {bands && <p className="type-body">{bands}</p>}
      {low === high && result.samples > 1 && <p className="type-small">{SAME_TOTAL}</p>}
      {sentence && <p className="type-small">{sentence}</p>}
      {result.route === "trial" && <p className="type-small">{TRIAL_NOTE}</p>}
      {!compact && (
        <p className="type-small">
          From {result.samples} {result.samples === 1 ? "sample" : "samples"}
          {result.model ? ` on ${result.model}` : ""}.
        </p>
      )}
    </div>
  );
}

function BandBar({ c }: { c: AggregatedCriterion }) {
  const lo = share(c.low, c.outOf);
  const hi = share(c.high, c.outOf);
  return (
    <svg className="band-bar" viewBox="0 0 100 12" preserveAspectRatio="none" aria-hidden="true">
      <rect y="3" width="100" height="6" fill="var(--chart-4)" />
      <rect y="3" width={share(c.median, c.outOf)} height="6" fill="var(--chart-1)" />
      <line x1={lo} x2={hi} y1="6" y2="6" stroke="var(--chart-3)" strokeWidth="2" />
      <line x1={lo} x2={lo} y1="0" y2="12" stroke="var(--chart-3)" strokeWidth="2" />
      <line x1={hi} x2={hi} y1="0" y2="12" stroke="var(--chart-3)" strokeWidth="2" />
    </svg>
  );
}

function CriterionItem({ c, samples, band }: { c: AggregatedCriterion; samples: number; band: boolean }) {
  const [open, setOpen] = useState(false);
  const reasons = reasonsToCheck(c);
  const verified = c.evidence.filter((e) => e.verified);
  const chose = Math.round(c.agreement * samples);
  return (
    <li className="marking-criterion">
      <div className="marking-criterion-head">
        <h4 className="type-body-strong">{c.name}</h4>
        <span className="type-small">
          {c.level}
          {band ? `, ${rangeText(c.low, c.high, c.outOf)}` : ""}
        </span>
      </div>
      {c.missing && <p className="type-small">{c.missing}</p>}
      {c.nextLevel && <p className="type-small">For the next level: {c.nextLevel}</p>}
      {band && <BandBar c={c} />}
      <p className="type-small marking-status">
        <span className="marking-dot" data-hollow={c.lowConfidence || undefined} aria-hidden="true" />
        {c.lowConfidence ? "Check this yourself. " : ""}
        {chose} of {samples} {samples === 1 ? "sample" : "samples"} chose {c.level}.{" "}
        <button type="button" className="link-button" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
          {open ? "Hide what it found" : "What it found in your work"}
        </button>
      </p>
      {open && (
        <div className="marking-found">
          {reasons.length > 0 && (
            <ul>
              {reasons.map((r) => (
                <li key={r}>{r}</li>
              ))}
            </ul>
          )}
          <p className="type-label">Found in your work</p>
          {verified.length > 0 ? (
            <ul className="marking-quotes">
              {verified.map((e) => (
                <li key={e.quote}>
                  <blockquote>{e.quote}</blockquote>
                </li>
              ))}
            </ul>
          ) : (
            <p className="type-small">No quote the marker gave could be found in the work, so none is shown.</p>
          )}
        </div>
      )}
    </li>
  );
}

export function MarkingResultView({ result, defaultBand = false }: { result: MarkingResult; defaultBand?: boolean }) {
  const [band, setBand] = useState(defaultBand);
  const hidden = result.scale.hidePoints;
  const { low, high, outOf } = result.total;
  const bands = result.scale.percentConvertible ? bandNames(low, high, outOf) : null;
  return (
    <div className="marking-result">
      <h3 className="type-heading">{hidden ? "By criterion" : "What is missing, biggest gap first"}</h3>
      <ul className="marking-criteria">
        {criteriaOrder(result).map((c) => (
          <CriterionItem key={c.id} c={c} samples={result.samples} band={band && !hidden} />
        ))}
      </ul>
      <Button variant="ghost" size="sm" aria-expanded={band} onClick={() => setBand((b) => !b)}>
        {band ? "Hide the estimated band" : hidden ? "Show the estimated levels" : "Show the estimated band"}
      </Button>
      {band && hidden && (
        <div className="marking-levels">
          <p className="type-body-strong">Estimated levels</p>
          <p className="type-small">This rubric hides its points, so the estimate is given as a level per criterion and no total.</p>
          {result.route === "trial" && <p className="type-small">{TRIAL_NOTE}</p>}
        </div>
      )}
      {band && !hidden && (
        <div className="marking-summary">
          <ScoreRing result={result}>
            <span className="type-small">Estimated</span>
            <span className="type-title">
              {numberText(low)} to {numberText(high)}
            </span>
            <span className="type-small">of {numberText(outOf)}</span>
            {bands && <span className="type-small score-ring-bands">{bands}</span>}
          </ScoreRing>
          <MarkingTotal result={result} />
        </div>
      )}
      <p className="type-small marking-disclaimer">{DISCLAIMER}</p>
    </div>
  );
}
