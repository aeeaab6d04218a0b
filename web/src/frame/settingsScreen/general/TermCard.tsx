import { useEffect, useState, type KeyboardEvent } from "react";
import { shortDate } from "../../dates";
import { formOfTerm, mondayOf, parseDay, sameTerm, termOfForm, termServices, type StudentTerm, type TermForm } from "../../term";
import { Button, Card } from "../../ui";
import { SettingsRow } from "../SettingsRow";
import { useConfirm } from "../confirm";

const SOURCE_SENTENCES = {
  student: () => "These come from the term you set below.",
  timetable: () => "Worked out from the first and last class in your timetable, so check it. Set the term below to correct it.",
  calendar: (university: string, label: string | null) =>
    `These are ${university}'s published dates for ${label ?? "this term"}. A term you set below applies to the days they do not cover.`,
} as const;

function rightNow(now: Date, stored: StudentTerm | null): string {
  const rules = termServices();
  const university = rules.universityShort();
  const here = rules.now(now);
  if (!here) {
    if (!stored && !rules.hasPublishedTerms())
      return `Tuvora has no term dates for ${university}. Set when Week 1 starts below and it counts the weeks, or add your timetable on the Calendar and it will make a guess.`;
    return "Semester over.";
  }
  const line = here.detail ? `${here.label}. ${here.detail}.` : `${here.label}.`;
  return `${line} ${SOURCE_SENTENCES[here.source](university, here.termLabel)}`;
}

// The student's own term dates. Dates save as they change; the number fields save when they are
// left or on Return, and only those explicit saves show what is wrong with the form.
export function TermCard() {
  const confirm = useConfirm();
  const rules = termServices();
  const [stored, setStored] = useState<StudentTerm | null>(() => rules.read());
  const [form, setForm] = useState<TermForm>(() => formOfTerm(rules.read()));
  const [error, setError] = useState<string | null>(null);

  useEffect(
    () =>
      termServices().subscribe(() => {
        const now = termServices().read();
        setStored(now);
        setForm(formOfTerm(now));
      }),
    [],
  );

  const put = (term: StudentTerm | null) => {
    termServices().save(term);
    setStored(termServices().read());
  };

  const save = (next: TermForm, explicit: boolean) => {
    if (next.start.trim() === "" && next.weeks.trim() === "") {
      setError(null);
      return;
    }
    const fault = termServices().validate(next);
    if (fault) {
      if (explicit) setError(fault);
      return;
    }
    setError(null);
    const term = termOfForm(next);
    const before = termServices().read();
    if (!term || sameTerm(term, before)) return;
    put(term);
    confirm("Term saved", () => put(before));
  };

  const changeDate = (field: "start" | "examStart" | "examEnd", value: string) => {
    const next = { ...form, [field]: value };
    setForm(next);
    save(next, false);
  };
  const changeNumber = (field: "weeks" | "breakAfter" | "breakWeeks", value: string) => setForm({ ...form, [field]: value });
  const onReturn = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      save(form, true);
    }
  };
  const numberProps = (field: "weeks" | "breakAfter" | "breakWeeks") => ({
    type: "number" as const,
    inputMode: "numeric" as const,
    className: "input settings-number",
    value: form[field],
    onChange: (e: { target: { value: string } }) => changeNumber(field, e.target.value),
    onBlur: () => save(form, true),
    onKeyDown: onReturn,
  });

  const remove = () => {
    const before = termServices().read();
    put(null);
    setForm(formOfTerm(null));
    setError(null);
    confirm("Term removed", () => put(before));
  };

  const start = parseDay(form.start);
  const university = rules.universityShort();
  const published = rules.hasPublishedTerms();
  const breakLength = form.breakWeeks.trim() === "" || form.breakWeeks.trim() === "1" ? "week" : "weeks";

  return (
    <Card title="Term" className="settings-card">
      <SettingsRow label="Right now" description={rightNow(new Date(), stored)} />
      <SettingsRow
        label="Week 1 starts"
        description={start && start.getDay() !== 1 ? `Week 1 starts on the Monday, ${shortDate(mondayOf(start))}.` : "The first day of your first teaching week."}
        control={({ controlId }) => (
          <input id={controlId} type="date" className="input settings-date" value={form.start} onChange={(e) => changeDate("start", e.target.value)} />
        )}
      />
      <SettingsRow
        label="Teaching weeks"
        description="How many weeks you are taught, not counting a break. Up to 20."
        control={({ controlId }) => <input id={controlId} min={1} max={20} {...numberProps("weeks")} />}
      />
      <SettingsRow
        label="Break in the middle"
        description="The teaching week it follows and how long it runs. Leave it empty if your term goes straight through."
        control={() => (
          <span className="settings-inline">
            <span className="type-small">after week</span>
            <input aria-label="Break after week" min={1} {...numberProps("breakAfter")} />
            <span className="type-small">for</span>
            <input aria-label="Break length in weeks" min={1} max={4} disabled={form.breakAfter.trim() === ""} {...numberProps("breakWeeks")} />
            <span className="type-small">{breakLength}</span>
          </span>
        )}
      />
      <SettingsRow
        label="Exam period"
        description="Optional. With it, the top bar counts down to exams and says when they end."
        control={() => (
          <span className="settings-inline">
            <input type="date" aria-label="Exam period start" className="input settings-date" value={form.examStart} onChange={(e) => changeDate("examStart", e.target.value)} />
            <span className="type-small">to</span>
            <input type="date" aria-label="Exam period end" className="input settings-date" value={form.examEnd} onChange={(e) => changeDate("examEnd", e.target.value)} />
          </span>
        )}
      />
      {(stored !== null || error !== null || published) && (
        <div className="settings-row settings-term-footer">
          {stored !== null && (
            <Button variant="outline" size="sm" onClick={remove}>
              Remove my term
            </Button>
          )}
          {error !== null ? (
            <p className="type-small settings-error" role="alert">
              {error}
            </p>
          ) : published ? (
            <p className="type-small">{`${university}'s own dates stay in charge wherever they apply.`}</p>
          ) : null}
        </div>
      )}
    </Card>
  );
}
