import { Pencil } from "lucide-react";
import { useMemo, useState } from "react";
import { Button, Card, EmptyState, IconButton, platformWording, Stat, StatRow, useApp, type PastUnit } from "../frame";
import { editScoresSentence, formatNumber } from "./assessments";
import { ImportDialog } from "./ImportDialog";
import { averagesOf, expectedFor, projectedAverage, scoresOf, termGroups, unitProgress, whatIfSentence, withoutHeld, type WhatIfUnit } from "./marks";
import { ResultDialog } from "./ResultDialog";
import { useAverages, useHeld, usePast, useProfile } from "./state";
import { gradeBand, gradeCode, gradeName, gradeNameOfMark, resultsPortalName, type Scheme } from "./universities";
import "./courses.css";

// The cards of the units list: the averages ("Marks"), the semester's "What if" and the finished
// units. Everything is worked out here from what Canvas has released, leaving out the marks the
// student has not opened yet.

const one = (n: number) => n.toFixed(1);

function semesterDetail(value: number, scheme: Scheme): string {
  const band = gradeBand(value, scheme);
  const name = band?.name ?? scheme.fail.name;
  const above = scheme.bands.find((b) => b.floor > value);
  return above ? `${name} · ${one(above.floor - value)} below ${above.name}` : name;
}

export function MarksCard() {
  const { app, past, profile, averages: a, degree } = useAverages();
  if (!a.semester && !degree) return null;
  const edits = editScoresSentence(app.units);
  return (
    <Card
      title="Marks"
      aria-label="Marks"
      meta="6 credit points assumed per unit"
      className="marks-card"
      footer={
        <p className="type-small">
          {platformWording("Worked out on this Mac from what Canvas has released. Not an official result.")}
          {edits && ` ${edits}`}
        </p>
      }
    >
      <StatRow>
        <Stat
          label="This semester"
          value={a.semester ? one(a.semester.value) : "n/a"}
          sub={a.semester ? semesterDetail(a.semester.value, profile.scheme) : "No marks released yet"}
        />
        <Stat label="Degree WAM" value={degree ? one(degree.value) : "n/a"} sub={degree ? `${formatNumber(degree.credit)} credit points counted` : "Import your past results"} />
        {a.gpa && <Stat label="Degree GPA" value={a.gpa.value.toFixed(2)} sub={`Out of ${a.gpa.max}, ${formatNumber(a.gpa.credit)} credit points counted`} />}
        <Stat label="Finished units" value={String(past.length)} sub={a.finished ? `${one(a.finished.value)} across them` : "Nothing recorded yet"} />
      </StatRow>
    </Card>
  );
}

export function WhatIfCard() {
  const app = useApp();
  const held = useHeld(app);
  const profile = useProfile();
  const [sliders, setSliders] = useState<Record<string, number>>({});
  const [target, setTarget] = useState(75);
  const units: WhatIfUnit[] = useMemo(() => {
    const seen = withoutHeld(app.assessments, held);
    const scores = scoresOf(app.units, app.assessments, held);
    return app.units.map((u, i) => ({ code: u.code, progress: unitProgress(seen.filter((x) => x.unit === u.code)), score: scores[i]!.score }));
  }, [app.units, app.assessments, held]);
  if (units.length === 0) return null;
  const projected = projectedAverage(units, sliders);
  const n = units.length;
  return (
    <Card
      title="What if"
      aria-label="What if"
      meta="This semester"
      className="marks-card"
      footer={<p className="type-small">Weights come from Canvas, or from you where you have set them. A unit with no weights counts as fully unmarked.</p>}
    >
      <div className="whatif-units">
        {units.map((u) => {
          const p = u.progress;
          const label =
            p.marked > 0 ? `${Math.round(p.marked)}% marked, ${one(p.banked)} banked, ${Math.round(p.remaining)}% to go` : "nothing marked yet";
          const value = expectedFor(u, sliders[u.code]);
          return (
            <label key={u.code} className="whatif-row">
              <span className="whatif-code type-body-strong">{app.units.find((x) => x.code === u.code)?.label || u.code}</span>
              <span className="type-small whatif-label">{label}</span>
              <input
                type="range"
                className="marks-slider"
                min={40}
                max={100}
                step={1}
                value={value}
                aria-label={`Expected mark for ${u.code}`}
                onChange={(e) => setSliders((s) => ({ ...s, [u.code]: Number(e.target.value) }))}
              />
              <span className="whatif-value num">{value}</span>
            </label>
          );
        })}
      </div>
      <div className="whatif-summary">
        <label className="whatif-target">
          <span className="type-label">Target average</span>
          <input
            type="number"
            className="input whatif-target-input"
            min={0}
            max={100}
            value={target}
            onChange={(e) => {
              const v = Number(e.target.value);
              if (Number.isFinite(v)) setTarget(Math.min(100, Math.max(0, v)));
            }}
          />
        </label>
        {projected !== null && (
          <Stat label="Projected average" value={one(projected)} sub={`Across these ${n} unit${n === 1 ? "" : "s"}, ${gradeNameOfMark(projected, profile.scheme)}`} />
        )}
      </div>
      <p className="type-body whatif-sentence">{whatIfSentence(units, target)}</p>
    </Card>
  );
}

type Editing = { unit: PastUnit | null; term: string } | null;

export function FinishedUnitsCard() {
  const app = useApp();
  const past = usePast(app);
  const profile = useProfile();
  const [editing, setEditing] = useState<Editing>(null);
  const [importing, setImporting] = useState(false);
  const all = averagesOf([], [], past, new Set(), profile.scheme).finished;
  const groups = termGroups(past);
  const credit = past.reduce((s, p) => s + p.credit, 0);
  const dialogs = (
    <>
      <ResultDialog editing={editing} onClose={() => setEditing(null)} />
      <ImportDialog open={importing} onClose={() => setImporting(false)} />
    </>
  );
  if (past.length === 0)
    return (
      <Card title="Finished units" aria-label="Finished units" className="marks-card">
        <EmptyState
          title="No finished units yet"
          body={platformWording(
            `Paste your results from ${resultsPortalName()}, or add a unit at a time. They stay on this Mac and are what a degree WAM is made of.`,
          )}
          action={
            <div className="finished-actions">
              <Button variant="outline" size="sm" onClick={() => setImporting(true)}>
                Import results
              </Button>
              <Button variant="ghost" size="sm" onClick={() => setEditing({ unit: null, term: "" })}>
                Add
              </Button>
            </div>
          }
        />
        {dialogs}
      </Card>
    );
  return (
    <Card
      title="Finished units"
      aria-label="Finished units"
      meta={`${all ? one(all.value) : "n/a"} WAM · ${formatNumber(credit)} credit points`}
      className="marks-card"
      action={
        <div className="finished-actions">
          <Button variant="ghost" size="sm" onClick={() => setImporting(true)}>
            Import
          </Button>
          <Button variant="ghost" size="sm" onClick={() => setEditing({ unit: null, term: "" })}>
            Add
          </Button>
        </div>
      }
      footer={<p className="type-small">{platformWording("Yours, kept on this Mac. Level weighting 1, the University default.")}</p>}
    >
      {groups.map((g) => (
        <section key={g.term} className="finished-group" aria-label={g.term || "No semester"}>
          <header className="finished-group-head">
            <h3 className="type-label">{g.term || "No semester"}</h3>
            <span className="type-small num">{g.wam ? `${one(g.wam.value)} WAM` : ""}</span>
            <Button variant="ghost" size="sm" onClick={() => setEditing({ unit: null, term: g.term })}>
              Add
            </Button>
          </header>
          <ul className="finished-rows">
            {g.units.map((p) => (
              <li key={p.id} className="finished-row">
                <span className="finished-code type-body-strong">{p.code}</span>
                <span className="finished-name type-body">{p.name}</span>
                <span className="type-small num">{formatNumber(p.credit)} cp</span>
                <span className="finished-mark num">{formatNumber(p.mark)}</span>
                <span className="finished-grade type-small" title={gradeName(gradeCode(p.mark, profile.scheme), profile.scheme)}>
                  {gradeCode(p.mark, profile.scheme)}
                </span>
                <IconButton label={`Edit ${p.code}`} variant="ghost" size="sm" onClick={() => setEditing({ unit: p, term: p.term })}>
                  <Pencil size={14} aria-hidden="true" />
                </IconButton>
              </li>
            ))}
          </ul>
        </section>
      ))}
      {dialogs}
    </Card>
  );
}
