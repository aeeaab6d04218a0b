import { useEffect, useMemo, useState } from "react";
import { useAiBlockReason, blockMessages } from "../ai";
import { Button, Card, Input, isDesktopShell, useApp } from "../frame";
import { UnitField } from "./UnitField";
import { rangeNotesLine, useUnitNotes, WeekPicker } from "./WeekPicker";
import { fileDraft, fileEmptySet, makeStudySet, materialFor, rangeLabel, weekRange, type Draft, type WeekRange } from "./maker";

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

// One step at a time: which one runs, and the failure of the last, said in its own words.
export function useSteps<K extends string>() {
  const [busy, setBusy] = useState<K | null>(null);
  const [error, setError] = useState<string | null>(null);
  const run = async (kind: K, step: () => Promise<void>, failure: (m: string) => string = (m) => m) => {
    setBusy(kind);
    setError(null);
    try {
      await step();
    } catch (e) {
      setError(failure(message(e)));
    } finally {
      setBusy(null);
    }
  };
  return { busy, error, run };
}

// "Make a study set": the assistant's draft from the student's notes of a range of weeks, or an
// empty set to fill by hand.
export function Maker({ unit: chosen, emphasised, onFiled }: { unit: string | null; emphasised: boolean; onFiled: (path: string) => void }) {
  const { units, toast } = useApp();
  const [picked, setUnit] = useState<string | null>(null);
  useEffect(() => {
    if (chosen) setUnit(chosen);
  }, [chosen]);
  // The units arrive after the first render; until the student picks one, the first is meant.
  const unit = picked ?? chosen ?? units[0]?.code ?? null;
  const { notes, notesError, lastWeek, weeks } = useUnitNotes(unit);
  const [range, setRange] = useState<WeekRange | null>(null);
  const [title, setTitle] = useState("");
  const [draft, setDraft] = useState<Draft | null>(null);
  const { busy, error, run } = useSteps<"writing" | "filing" | "adding">();
  const blocked = useAiBlockReason({ unit });
  const shownRange = range ?? weekRange(lastWeek - 3, lastWeek);
  const material = useMemo(() => (notes ? materialFor(notes, shownRange) : []), [notes, shownRange]);
  const placeholder = unit ? `${unit} ${rangeLabel(shownRange)}` : "Study set";
  const setTitleText = title.trim() || placeholder;

  const write = () =>
    run("writing", async () => {
      const made = await makeStudySet({ unit, title: setTitleText, material, cards: 12, questions: 0 });
      if (made) setDraft(made);
    });
  const startEmpty = () =>
    run(
      "filing",
      async () => {
        const { path } = await fileEmptySet(unit, setTitleText);
        toast("Study set filed");
        onFiled(path);
      },
      (m) => `That did not save. ${m}`,
    );
  const add = async () => {
    if (!draft) return;
    await run("adding", async () => {
      const { path } = await fileDraft(draft);
      setDraft(null);
      toast("Study set filed");
      onFiled(path);
    });
  };

  if (draft) return <DraftCard draft={draft} busy={busy === "adding"} error={error} onChange={setDraft} onAdd={() => void add()} onDiscard={() => setDraft(null)} />;

  const aiUsable = isDesktopShell() && blocked === null && material.length > 0;
  const line = !units.length ? "No units yet" : rangeNotesLine(notes, shownRange);
  return (
    <Card title="Make a study set" meta={`Into ${unit ?? ""}/Revise`} tier={emphasised ? "feature" : "standard"} className="revise-maker">
      {units.length > 1 && (
        <UnitField
          label="Unit"
          value={unit}
          onChange={(u) => {
            setUnit(u);
            setRange(null);
          }}
        />
      )}
      <div className="revise-field">
        <span className="type-small">From your notes for</span>
        <WeekPicker weeks={weeks} range={shownRange} notes={notes} lastWeek={lastWeek} onRange={setRange} />
      </div>
      <label className="revise-field">
        <span className="type-small">Title</span>
        <Input value={title} placeholder={placeholder} onChange={(e) => setTitle(e.target.value)} />
      </label>
      <p className="type-small">
        {notesError ? `Your notes could not be read. ${notesError}` : line}
        {blocked === "unit-off" ? `. ${blockMessages["unit-off"]}` : ""}
      </p>
      {error && <p className="type-small revise-error">{error}</p>}
      <div className="revise-drawer-actions">
        <Button variant="primary" disabled={!aiUsable || busy !== null} onClick={() => void write()}>
          {busy === "writing" ? "Writing cards" : "Write cards from my notes"}
        </Button>
        <Button disabled={busy !== null} onClick={() => void startEmpty()}>
          {busy === "filing" ? "Filing" : blocked === "no-ai-mode" ? "New set" : "Start an empty set"}
        </Button>
      </div>
    </Card>
  );
}

// The assistant's draft: each card kept or dropped, then the kept ones added to Revise.
export function DraftCard({ draft, busy, error, onChange, onAdd, onDiscard }: { draft: Draft; busy: boolean; error: string | null; onChange: (d: Draft) => void; onAdd: () => void; onDiscard: () => void }) {
  const kept = draft.keep.filter(Boolean).length;
  return (
    <Card title="Draft study set" meta="Draft, not filed" className="revise-maker">
      <p className="type-body-strong">{draft.set.title}</p>
      <p className="type-small">From {draft.set.sources.join(", ")}</p>
      <ol className="revise-drawer-cards">
        {draft.set.cards.map((c, i) => (
          <li key={i} className="revise-drawer-card">
            <label className="revise-keep">
              <input
                type="checkbox"
                checked={draft.keep[i]}
                aria-label={draft.keep[i] ? `Keeping card ${i + 1}` : `Dropping card ${i + 1}`}
                onChange={() => onChange({ ...draft, keep: draft.keep.map((k, j) => (j === i ? !k : k)) })}
              />
              <span className="type-body-strong">{c.front}</span>
            </label>
            <p className="type-body revise-back">{c.back}</p>
          </li>
        ))}
      </ol>
      {error && <p className="type-small revise-error">{error}</p>}
      <div className="revise-drawer-actions">
        <Button variant="primary" disabled={busy} onClick={onAdd}>
          {busy ? "Adding" : kept === 1 ? "Add 1 card to Revise" : `Add ${kept} cards to Revise`}
        </Button>
        <Button variant="ghost" onClick={onDiscard}>
          Discard
        </Button>
      </div>
      <p className="type-small">Nothing is written until you press Add. The cards you keep join your deck.</p>
    </Card>
  );
}
