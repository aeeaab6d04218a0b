import { useEffect, useMemo, useState } from "react";
import { useNavigate } from "react-router";
import { Button, copyText, Field, Input, localDay, platformWording, routes, shortDate, useApp } from "../frame";
import { formatPercent } from "./assessments";
import {
  buildPlan,
  clearUnitDetails,
  comingExams,
  examDateText,
  planMarkdown,
  readExamDates,
  saveExamDates,
  SOURCE_LABELS,
  weeksCovered,
  type ComingExam,
  type PlanBlock,
} from "./exams";
import "./courses.css";
import { termList } from "./term";
import { allBlocks, BLOCKS_EVENT, readSkipped, replaceExamPlan, type UnitBlock } from "./studyBlocks";
import { calendarText, saveCalendar } from "./timetable";
import { displayNameOfKey } from "./units";
import { currentProfile } from "./universities";

// The Exam plan tab of Revise: the coming exams with their details, and spaced study blocks up to
// each ticked exam. The blocks go on the study calendar through the study-block store, which
// replaces the future plan blocks of the exams handed to it.

const SHOWN_AT_FIRST = 5;

function timetableName(): string {
  return currentProfile().rules.examTimetable ?? "your exam timetable";
}

const pad = (n: number) => String(n).padStart(2, "0");
const localWhen = (d: Date | null) => (d ? `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}` : "");

export function ExamDetailsDrawer({ exam, onClose, onSaved }: { exam: ComingExam; onClose: () => void; onSaved: () => void }) {
  const app = useApp();
  const a = exam.assessment;
  const [editing, setEditing] = useState(false);
  const [form, setForm] = useState({ when: exam.dated ? localWhen(exam.at) : "", venue: exam.venue, seat: exam.seat, conditions: exam.conditions });
  const set = (key: keyof typeof form) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [key]: e.target.value }));
  const save = () => {
    saveExamDates(a.id, { when: form.when || null, venue: form.venue, seat: form.seat, conditions: form.conditions });
    app.toast(platformWording("Exam details saved on this Mac"));
    setEditing(false);
    onSaved();
  };
  const clear = () => {
    saveExamDates(a.id, { when: null, venue: "", seat: "", conditions: "" });
    if (exam.viaUnit) clearUnitDetails(a.unit);
    app.toast("Your details are cleared. The exam is back to Canvas and your timetable");
    onSaved();
    onClose();
  };
  const notSet = (v: string) => v || "Not set";
  return (
    <aside className="deadlines-drawer" aria-label="Exam details">
      <header>
        <p className="type-small">
          {displayNameOfKey(a.unit)} · {SOURCE_LABELS[exam.source]}
        </p>
        <h2 className="type-heading">{a.name}</h2>
        <Button variant="ghost" size="sm" onClick={onClose}>
          Close
        </Button>
      </header>
      {!editing ? (
        <>
          <dl className="deadlines-facts">
            <dt>When</dt>
            <dd>{examDateText(exam, app.today)}</dd>
            <dt>Weight</dt>
            <dd className="num">{a.weight === null ? "Not set" : formatPercent(a.weight)}</dd>
            <dt>Venue</dt>
            <dd>{notSet(exam.venue)}</dd>
            <dt>Seat</dt>
            <dd>{notSet(exam.seat)}</dd>
            <dt>Conditions</dt>
            <dd>{notSet(exam.conditions)}</dd>
          </dl>
          <p className="type-small">Venue and seat come from {timetableName()}, not Canvas. Edit them here once they are out.</p>
          <div className="deadlines-drawer-actions">
            <Button variant="outline" size="sm" onClick={() => setEditing(true)}>
              Edit
            </Button>
          </div>
        </>
      ) : (
        <form
          className="exam-details-form"
          onSubmit={(e) => {
            e.preventDefault();
            save();
          }}
        >
          <Field label="Date and time">
            <Input name="when" type="datetime-local" value={form.when} onChange={set("when")} />
          </Field>
          <Field label="Venue" hint="Hall or room">
            <Input name="venue" value={form.venue} onChange={set("venue")} autoComplete="off" />
          </Field>
          <Field label="Seat" hint="Seat number">
            <Input name="seat" value={form.seat} onChange={set("seat")} autoComplete="off" />
          </Field>
          <Field label="Conditions" hint="Open or closed book, time allowed">
            <Input name="conditions" value={form.conditions} onChange={set("conditions")} autoComplete="off" />
          </Field>
          <p className="type-small">{platformWording(`Type the date and room from ${timetableName()} and the plan moves to the real day. Kept on this Mac.`)}</p>
          <div className="deadlines-drawer-actions">
            <Button type="submit" size="sm">
              Save details
            </Button>
            {(exam.source === "manual" || exam.viaUnit) && (
              <Button variant="destructive" size="sm" onClick={clear}>
                Clear
              </Button>
            )}
            <Button variant="ghost" size="sm" onClick={() => setEditing(false)}>
              Cancel
            </Button>
          </div>
        </form>
      )}
    </aside>
  );
}

function summaryOf(blocks: readonly PlanBlock[], skipped: ReadonlySet<string>, ticked: number): string {
  const kept = blocks.filter((b) => !skipped.has(b.id));
  if (blocks.length === 0) return ticked > 0 ? "There is no room left before these exams for a study block." : "Tick an exam to see its plan.";
  if (kept.length === 0) return "Every block is skipped, so nothing goes on your calendar";
  const minutes = kept.reduce((s, b) => s + (Number(b.end.slice(0, 2)) * 60 + Number(b.end.slice(3)) - Number(b.start.slice(0, 2)) * 60 - Number(b.start.slice(3))), 0);
  const hours = Math.round((minutes / 60) * 10) / 10;
  const day = (d: string) => shortDate(new Date(`${d}T00:00`));
  const skippedN = blocks.length - kept.length;
  return `${kept.length} ${kept.length === 1 ? "block" : "blocks"}, ${hours} ${hours === 1 ? "hour" : "hours"} from ${day(kept[0]!.date)} to ${day(kept[kept.length - 1]!.date)}, around your classes${skippedN > 0 ? `, ${skippedN} skipped` : ""}`;
}

// The exam ids with plan blocks on the study calendar from today on.
function savedExams(stored: readonly UnitBlock[], today: string): Set<string> {
  return new Set(stored.filter(({ block: b }) => b.source === "exam" && b.assessmentId && b.date >= today).map(({ block: b }) => b.assessmentId!));
}

const sameBlocks = (a: readonly PlanBlock[], b: readonly UnitBlock[]) =>
  a.length === b.length && a.every((x, i) => x.id === b[i]!.block.id && x.date === b[i]!.block.date && x.start === b[i]!.block.start && x.end === b[i]!.block.end);

export function ExamPlanTab({ unit }: { unit: string | null }) {
  const app = useApp();
  const navigate = useNavigate();
  const [version, setVersion] = useState(0);
  const [stored, setStored] = useState(() => allBlocks());
  const today = localDay(app.today);
  const [ticked, setTicked] = useState<ReadonlySet<string>>(() => savedExams(stored, today));
  const [skipped, setSkipped] = useState<ReadonlySet<string>>(() => new Set(readSkipped()));
  useEffect(() => {
    const reload = () => setStored(allBlocks());
    window.addEventListener(BLOCKS_EVENT, reload);
    window.addEventListener("storage", reload);
    return () => {
      window.removeEventListener(BLOCKS_EVENT, reload);
      window.removeEventListener("storage", reload);
    };
  }, []);
  const saved = useMemo(() => savedExams(stored, today), [stored, today]);
  const [all, setAll] = useState(false);
  const [open, setOpen] = useState<string | null>(null);
  const events = useMemo(() => app.timetable?.events ?? [], [app.timetable]);
  const exams = useMemo(
    () => comingExams({ assessments: app.assessments, events, now: app.today, terms: termList(), dates: readExamDates() }).filter((e) => !unit || e.assessment.unit === unit),
    // The details store is read again after each save.
    [app.assessments, events, app.today, unit, version],
  );
  const blocks = useMemo(() => {
    const chosen = exams.filter((e) => e.at && ticked.has(e.assessment.id));
    const terms = termList();
    // The plan is rebuilt around every other block kept, leaving out the plan blocks it replaces.
    const around = stored
      .filter(({ block: b }) => !(b.source === "exam" && b.assessmentId && (ticked.has(b.assessmentId) || saved.has(b.assessmentId)) && b.date > today))
      .map(({ unit: u, block: b }): PlanBlock => ({ id: b.id, unit: u, assessmentId: b.assessmentId ?? "", source: b.source, date: b.date, start: b.start, end: b.end, title: b.title, why: b.why, week: b.week, kind: "review" }));
    return buildPlan(
      chosen.map((e) => ({ id: e.assessment.id, unit: e.assessment.unit, name: e.assessment.name, at: e.at!, weight: e.assessment.weight, dated: e.dated, weeks: weeksCovered(terms, e.at!) })),
      app.today,
      events,
      around,
    );
  }, [exams, ticked, app.today, events, stored, saved, today]);
  const kept = blocks.filter((b) => !skipped.has(b.id));
  const shown = all ? blocks : blocks.slice(0, SHOWN_AT_FIRST);
  const opened = exams.find((e) => e.assessment.id === open) ?? null;
  const toggle = <T,>(set: ReadonlySet<T>, v: T) => {
    const next = new Set(set);
    if (next.has(v)) next.delete(v);
    else next.add(v);
    return next;
  };
  const handed = [...new Set([...ticked, ...saved])];
  const storedFuture = stored.filter(({ block: b }) => b.source === "exam" && b.assessmentId && handed.includes(b.assessmentId) && b.date > today);
  const unchanged = saved.size > 0 && sameBlocks(kept.filter((b) => b.date > today), storedFuture);
  const addToCalendar = () => {
    const belongs = (id: string) => handed.some((e) => id.startsWith(`exam:${e}:`));
    replaceExamPlan(
      handed,
      kept.map((b) => ({ ...b, source: "exam" as const, kind: "review" as const })),
      today,
      [...skipped].filter(belongs),
    );
    setStored(allBlocks());
    app.toast(kept.length === 0 ? "Exam plan taken off your calendar" : `${kept.length} study ${kept.length === 1 ? "block" : "blocks"} on your calendar`);
  };
  const copy = async () => app.toast((await copyText(planMarkdown(kept))) ? "Plan copied as markdown" : "The plan could not be copied to the clipboard");
  const exportPlan = async () => {
    const text = calendarText("Exam plan", kept.map((b) => ({ unit: b.unit, block: { id: b.id, date: b.date, start: b.start, end: b.end, title: b.title, goal: "", why: b.why } })), new Date());
    const outcome = await saveCalendar("Exam plan", text, "exam-plan.ics");
    if (outcome === "saved") app.toast("Saved exam-plan.ics. Open it to add the blocks to your phone's calendar");
    else if (outcome === "copied") app.toast("The file could not be saved, so the calendar text is on your clipboard");
    else if (outcome === "failed") app.toast("That file could not be saved. Copy the plan instead");
  };

  return (
    <div className="deadlines-page exam-plan-page">
      <section className="exam-plan deadlines-main" aria-label="Exam plan">
        <header>
          <h2 className="type-heading">Exam plan</h2>
          <p className="type-small">Spaced study blocks up to each exam</p>
        </header>
        {exams.length === 0 ? (
          <div>
            <p className="type-body-strong">No exams to plan for yet</p>
            <p className="type-body">An assessment called an exam or a final appears here once Canvas lists it, or once you add it in Deadlines.</p>
            <Button variant="outline" size="sm" onClick={() => navigate(routes.deadlines())}>
              Open Deadlines
            </Button>
          </div>
        ) : (
          <>
            <ul className="exam-plan-exams">
              {exams.map((e) => (
                <li key={e.assessment.id}>
                  <label>
                    <input type="checkbox" disabled={!e.at} checked={ticked.has(e.assessment.id)} onChange={() => setTicked((t) => toggle(t, e.assessment.id))} />{" "}
                    <span className="type-body-strong">
                      {displayNameOfKey(e.assessment.unit)} {e.assessment.name}
                    </span>
                  </label>{" "}
                  <span className="type-small">{examDateText(e, app.today)}</span>{" "}
                  <button type="button" className="link-button type-small" onClick={() => setOpen(e.assessment.id)}>
                    {e.dated ? "Details" : "Set date"}
                  </button>
                </li>
              ))}
            </ul>
            <p className="type-small exam-plan-summary">{summaryOf(blocks, skipped, ticked.size)}</p>
            {blocks.length > 0 && (
              <ol className="exam-plan-blocks">
                {shown.map((b) => (
                  <li key={b.id} data-skipped={skipped.has(b.id) ? "" : undefined}>
                    <span className="num type-small">
                      {shortDate(new Date(`${b.date}T00:00`))}, {b.start} to {b.end}
                    </span>{" "}
                    <span className="type-body-strong">{b.title}</span> <span className="type-small">{b.why}</span>{" "}
                    <button type="button" className="link-button type-small" onClick={() => setSkipped((s) => toggle(s, b.id))}>
                      {skipped.has(b.id) ? "Keep" : "Skip"}
                    </button>
                  </li>
                ))}
              </ol>
            )}
            {/* A plan on the calendar can be taken off again by unticking its exam. */}
            {(blocks.length > 0 || saved.size > 0) && (
              <div className="deadlines-drawer-actions">
                {blocks.length > SHOWN_AT_FIRST && (
                  <Button variant="ghost" size="sm" onClick={() => setAll(!all)}>
                    {all ? "Show fewer" : `Show all ${blocks.length}`}
                  </Button>
                )}
                {skipped.size > 0 && (
                  <Button variant="ghost" size="sm" onClick={() => setSkipped(new Set())}>
                    Keep all
                  </Button>
                )}
                <Button size="sm" disabled={unchanged} onClick={addToCalendar}>
                  {unchanged ? "On your calendar" : saved.size > 0 ? "Update calendar" : "Add to calendar"}
                </Button>
                {blocks.length > 0 && (
                  <>
                    <Button variant="outline" size="sm" onClick={() => void copy()}>
                      Copy plan as markdown
                    </Button>
                    <Button variant="outline" size="sm" onClick={() => void exportPlan()}>
                      Export for your phone
                    </Button>
                  </>
                )}
              </div>
            )}
          </>
        )}
        <p className="type-small">Blocks are placed around your classes and your other study blocks, and nothing is written until you press Add to calendar.</p>
        <Button variant="ghost" size="sm" onClick={() => navigate(routes.calendar())}>
          Open calendar
        </Button>
      </section>
      {opened && <ExamDetailsDrawer key={opened.assessment.id} exam={opened} onClose={() => setOpen(null)} onSaved={() => setVersion((v) => v + 1)} />}
    </div>
  );
}
