import { useEffect, useMemo, useState } from "react";
import { Button, InlineConfirm, Input, Scrim, useApp } from "../frame";
import { todayDay } from "./days";
import { forgetKeys, loadDeck, startCards, type Deck } from "./deck";
import { exportForAnki } from "./anki";
import { deleteSet, saveSet } from "./filing";
import { useRevisePieces } from "./pieces";
import { cardKey, keysToForget, pullForward, stateLabel } from "./scheduler";
import { countLabel, frontKey, type Card, type StudySet } from "./sets";

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

// One study set: its cards with their states, edited in place and saved whole.
export function SetDrawer({ path, deck, onClose }: { path: string; deck: Deck; onClose: () => void }) {
  const { toast } = useApp();
  const pieces = useRevisePieces();
  const saved = deck.sets.find((s) => s.path === path) ?? null;
  const [draft, setDraft] = useState<StudySet | null>(saved);
  const [dirty, setDirty] = useState(false);
  const [editing, setEditing] = useState<number | null>(null);
  const [adding, setAdding] = useState<Card>({ front: "", back: "" });
  const [confirming, setConfirming] = useState(false);
  const [marks, setMarks] = useState<Record<number, "got" | "missed">>({});
  const [shownAnswers, setShownAnswers] = useState<Set<number>>(new Set());
  useEffect(() => {
    if (!dirty) setDraft(saved);
  }, [saved, dirty]);
  const today = todayDay();
  const savedFronts = useMemo(() => new Set((saved?.cards ?? []).map((c) => frontKey(c.front))), [saved]);
  const byKey = useMemo(() => new Map([...deck.scheduled, ...deck.pending].map((c) => [c.key, c])), [deck]);
  if (!draft) return null;
  const exam = draft.unit ? pieces.examDays?.().get(draft.unit.toUpperCase()) : undefined;

  const update = (next: StudySet) => {
    setDraft(next);
    setDirty(true);
  };
  const status = (c: Card): string => {
    if (!saved) return "Not filed yet";
    const key = cardKey(draft.unit, c.front);
    const known = byKey.get(key);
    if (deck.pending.some((p) => p.key === key) && savedFronts.has(frontKey(c.front))) return "Waiting for your approval";
    if (known && deck.scheduled.includes(known)) return stateLabel(exam ? pullForward(known.stored, key, exam, today) : known.sched, today);
    return "New, due today";
  };
  const save = async () => {
    try {
      await saveSet(draft);
      startCards(draft.cards.filter((c) => !savedFronts.has(frontKey(c.front))).map((c) => cardKey(draft.unit, c.front)));
      setDirty(false);
      toast("Study set saved");
    } catch (e) {
      toast(`That did not save: ${message(e)}`);
    }
  };
  const remove = async () => {
    try {
      await deleteSet(path);
      const remaining = await loadDeck();
      forgetKeys(keysToForget(draft, remaining));
      onClose();
      toast("Study set deleted");
    } catch (e) {
      toast(`That did not delete: ${message(e)}`);
    }
  };
  const exportIt = async () => {
    const outcome = await exportForAnki(draft);
    if (outcome === "saved") toast("Saved for Anki");
    else if (outcome === "failed") toast("That file could not be saved");
  };
  const marked = Object.keys(marks).length;
  const missed = Object.values(marks).filter((m) => m === "missed").length;

  return (
    <>
      <Scrim open onClose={onClose} />
      <aside className="revise-drawer" role="dialog" aria-label="Study set">
        <header className="revise-drawer-head">
          <div>
            <p className="type-small">
              {draft.unit ?? "None"} · {countLabel(draft) || "0 cards"}
            </p>
            <h2 className="type-title">{draft.title}</h2>
          </div>
          <Button size="sm" variant="ghost" onClick={onClose}>
            Close
          </Button>
        </header>
        {draft.sources.length > 0 && <p className="type-small">From {draft.sources.join(", ")}</p>}
        {draft.summary && <p className="type-body revise-summary-text">{draft.summary}</p>}
        <ol className="revise-drawer-cards">
          {draft.cards.map((c, i) => (
            <li key={i} className="revise-drawer-card">
              {editing === i ? (
                <>
                  <Input aria-label="Question" value={c.front} onChange={(e) => update({ ...draft, cards: draft.cards.map((x, j) => (j === i ? { ...x, front: e.target.value } : x)) })} />
                  <textarea className="input revise-answer" aria-label="Answer" value={c.back} onChange={(e) => update({ ...draft, cards: draft.cards.map((x, j) => (j === i ? { ...x, back: e.target.value } : x)) })} />
                  <Button size="sm" onClick={() => setEditing(null)}>
                    Done
                  </Button>
                </>
              ) : (
                <>
                  <p className="type-body-strong">{c.front}</p>
                  <p className="type-body revise-back">{c.back}</p>
                  <p className="type-small">{status(c)}</p>
                  <Button size="sm" variant="ghost" onClick={() => setEditing(i)}>
                    Edit
                  </Button>
                  <Button size="sm" variant="ghost" onClick={() => update({ ...draft, cards: draft.cards.filter((_, j) => j !== i) })}>
                    Delete
                  </Button>
                </>
              )}
            </li>
          ))}
        </ol>
        <div className="revise-add">
          <p className="type-body-strong">Add a card</p>
          <Input placeholder="The question, on one line" aria-label="The question, on one line" value={adding.front} onChange={(e) => setAdding({ ...adding, front: e.target.value })} />
          <textarea className="input revise-answer" placeholder="The answer" aria-label="The answer" value={adding.back} onChange={(e) => setAdding({ ...adding, back: e.target.value })} />
          <Button
            size="sm"
            disabled={!adding.front.trim() || !adding.back.trim()}
            onClick={() => {
              update({ ...draft, cards: [...draft.cards, { front: adding.front.replace(/\s+/g, " ").trim(), back: adding.back.trim() }] });
              setAdding({ front: "", back: "" });
            }}
          >
            Add card
          </Button>
        </div>
        {draft.questions.length > 0 && (
          <section className="revise-questions">
            <p className="type-body-strong">Practice questions</p>
            <p className="type-small">{marked ? `${marked} of ${draft.questions.length} marked, ${missed} missed` : `${draft.questions.length} to try`}</p>
            <ol>
              {draft.questions.map((q, i) => (
                <li key={i}>
                  <p className="type-body">{q.prompt}</p>
                  {shownAnswers.has(i) ? (
                    <>
                      <p className="type-body revise-back">{q.answer || "This question has no answer written down."}</p>
                      <Button size="sm" onClick={() => setMarks({ ...marks, [i]: "got" })}>
                        Got it
                      </Button>
                      <Button size="sm" onClick={() => setMarks({ ...marks, [i]: "missed" })}>
                        Missed it
                      </Button>
                    </>
                  ) : (
                    <Button size="sm" onClick={() => setShownAnswers(new Set([...shownAnswers, i]))}>
                      Show answer
                    </Button>
                  )}
                </li>
              ))}
            </ol>
          </section>
        )}
        <footer className="revise-drawer-actions">
          {dirty && (
            <Button variant="primary" onClick={() => void save()}>
              Save
            </Button>
          )}
          {draft.cards.length > 0 && <Button onClick={() => void exportIt()}>Export for Anki</Button>}
          {confirming ? (
            <InlineConfirm
              question={`Delete ${draft.cards.length ? `${countLabel({ cards: draft.cards, questions: [] })} and ` : ""}the file?`}
              confirmLabel="Delete"
              keepLabel="Cancel"
              onConfirm={() => void remove()}
              onKeep={() => setConfirming(false)}
            />
          ) : (
            <Button variant="destructive" onClick={() => setConfirming(true)}>
              Delete set
            </Button>
          )}
        </footer>
      </aside>
    </>
  );
}
