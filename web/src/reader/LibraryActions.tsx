// The library's note actions: "New note", "Sort my notes" with its dialog, and "Undo last sort".
import { useEffect, useMemo, useState } from "react";
import { useSearchParams } from "react-router";
import type { LibraryActionProps } from "../brain";
import { Button, courseServices, EmptyState, Field, FormDialog, InlineConfirm, Input, SkeletonCard, useApp } from "../frame";
import { isLooseNotePath, libraryNotes, loadNoteIndex, readLooseNotes, type ShelfKey } from "../notes";
import { readRecordingNote, recordingNotePath, recordingState, type RecordingKind } from "../speech";
import { createNote, INCOGNITO_LOCK, NOTHING_WORKED, noteNameProblem } from "./editor";
import { lastSort, proposeSorts, runSort, undoLastSort, undoQuestion, UNDO_DETAIL, type Proposal, type SortEntry } from "./sort";

const message = (e: unknown) => (e instanceof Error && e.message ? e.message : NOTHING_WORKED);

function useOpenNote(): [string | null, (path: string | null) => void] {
  const [params, setParams] = useSearchParams();
  const set = (path: string | null) =>
    setParams(
      (p) => {
        const next = new URLSearchParams(p);
        if (path === null) next.delete("note");
        else next.set("note", path);
        return next;
      },
      { replace: true },
    );
  return [params.get("note"), set];
}

const unitOf = (shelf: ShelfKey) => (shelf.kind === "unit" ? shelf.unit : null);

export function NewNoteAction({ shelf, incognito, reload }: LibraryActionProps) {
  const { toast } = useApp();
  const [, open] = useOpenNote();
  const [showing, setShowing] = useState(false);
  const [name, setName] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const unit = unitOf(shelf);
  const submit = async () => {
    const checked = noteNameProblem(name);
    if ("problem" in checked) return setError(checked.problem);
    setBusy(true);
    try {
      const made = await createNote(checked.name, unit);
      toast(`Created ${made.name}`);
      setShowing(false);
      setName("");
      reload();
      open(made.path);
    } catch (e) {
      setError(message(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <>
      <Button size="sm" variant="outline" disabled={incognito} title={incognito ? INCOGNITO_LOCK : undefined} onClick={() => setShowing(true)}>
        New note
      </Button>
      <FormDialog
        open={showing}
        onClose={() => setShowing(false)}
        title="New note"
        description={unit ? `Made in ${courseServices().displayCode(unit)}'s notes.` : undefined}
        submitLabel="Create note"
        busy={busy}
        disabled={name.trim() === ""}
        onSubmit={() => void submit()}
      >
        <Field label="Note name" error={error ?? undefined}>
          <Input value={name} placeholder="Reading list for week 9" onChange={(e) => (setName(e.target.value), setError(null))} />
        </Field>
      </FormDialog>
    </>
  );
}

function SortDialog({ close, done }: { close: () => void; done: (moves: { from: string; to: string }[]) => void }) {
  const { units, toast } = useApp();
  const [proposals, setProposals] = useState<Proposal[] | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    (async () => {
      const index = await loadNoteIndex();
      const notes = libraryNotes(index, { readRecording: readRecordingNote });
      const live = recordingState.getState();
      const loose = readLooseNotes();
      return proposeSorts(notes, {
        index,
        units: units.length > 0 ? units : null,
        tracked: (path) => isLooseNotePath(path, loose),
        recording: live.status !== "idle" && live.notePath ? { path: live.notePath } : null,
        readRecording: readRecordingNote,
        recordingPath: (kind, unit, week, title, started) => recordingNotePath(kind as RecordingKind, unit, week, title, started),
        teachingWeekOf: (date) => courseServices().teachingWeekOf(date),
      });
    })()
      .then((p) => {
        if (!live) return;
        setProposals(p);
        setTicked(new Set(p.filter((x) => x.strong && x.to).map((x) => x.from)));
      })
      .catch((e: unknown) => live && setFailed(message(e)));
    return () => {
      live = false;
    };
  }, [units]);
  const chosen = (proposals ?? []).filter((p) => p.to && ticked.has(p.from));
  const weak = (proposals ?? []).filter((p) => p.to && !p.strong).length;
  const move = async () => {
    setBusy(true);
    try {
      const result = await runSort(chosen.map((p) => ({ from: p.from, to: p.to! })));
      if (result.toast) toast(result.toast);
      if (result.problem) setProblem(result.problem);
      else close();
      done(result.done);
    } catch (e) {
      setProblem(message(e));
    } finally {
      setBusy(false);
    }
  };
  const description =
    "Where Tuvora would put each note in To sort. Nothing moves until you press Move." +
    (weak > 0 ? ` ${weak === 1 ? "1 guess is" : `${weak} guesses are`} left unticked for you to check.` : "");
  return (
    <FormDialog
      open
      onClose={close}
      title="Sort my notes"
      description={description}
      submitLabel={chosen.length === 1 ? "Move 1 note" : `Move ${chosen.length} notes`}
      busy={busy}
      disabled={chosen.length === 0}
      initialFocus="title"
      onSubmit={() => void move()}
    >
      {problem && <p className="type-small reader-problem">{problem}</p>}
      {failed ? (
        <EmptyState title="The notes did not load" body={failed} />
      ) : !proposals ? (
        <SkeletonCard rows={3} label="Loading" />
      ) : proposals.length === 0 ? (
        <EmptyState title="Nothing to sort" body="Every note has a home. New notes with no unit show up in To sort." />
      ) : (
        <ul className="sort-proposals">
          {proposals.map((p) => (
            <li key={p.from} className="sort-proposal">
              <input
                type="checkbox"
                aria-label={`Move ${p.title}`}
                disabled={!p.to}
                checked={ticked.has(p.from) && !!p.to}
                onChange={(e) =>
                  setTicked((t) => {
                    const next = new Set(t);
                    if (e.target.checked) next.add(p.from);
                    else next.delete(p.from);
                    return next;
                  })
                }
              />
              <div>
                <p className="type-body-strong">{p.title}</p>
                <p className="type-small reader-muted">{p.from}</p>
                <p className="type-small">{p.to ? `to ${p.to}` : p.stays ? "Stays where it is" : "Can't tell"}</p>
                <p className="type-small reader-muted">{p.why}</p>
              </div>
            </li>
          ))}
        </ul>
      )}
    </FormDialog>
  );
}

const sortShelf = (shelf: ShelfKey) => shelf.kind === "shelf" && (shelf.name === "sort" || shelf.name === "all");

export function SortActions({ shelf, notes, incognito, reload }: LibraryActionProps) {
  const { toast } = useApp();
  const [openPath, open] = useOpenNote();
  const [log, setLog] = useState<SortEntry | null>(null);
  const [sorting, setSorting] = useState(false);
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [version, setVersion] = useState(0);
  const toSort = useMemo(() => notes.filter((n) => n.shelf === "sort").length, [notes]);
  useEffect(() => {
    let live = true;
    lastSort()
      .then((e) => live && setLog(e))
      .catch(() => live && setLog(null));
    return () => {
      live = false;
    };
    // The shelf's notes are a new list on every render; the log is read again when the count changes.
  }, [version, notes.length]);
  if (!sortShelf(shelf)) return null;
  const onSortShelf = shelf.kind === "shelf" && shelf.name === "sort";
  const follow = (moves: { from: string; to: string }[]) => {
    const moved = moves.find((m) => m.from === openPath);
    if (moved) open(moved.to);
    setVersion((v) => v + 1);
    reload();
  };
  const undo = async () => {
    setBusy(true);
    try {
      const result = await undoLastSort();
      if (result) {
        toast(result.toast);
        follow(result.restored);
      }
      setAsking(false);
    } catch (e) {
      toast(message(e));
    } finally {
      setBusy(false);
    }
  };
  const lockTitle = incognito ? INCOGNITO_LOCK : undefined;
  return (
    <>
      {(onSortShelf || toSort > 0) && (
        <Button size="sm" variant="outline" disabled={incognito || toSort === 0} title={lockTitle} onClick={() => setSorting(true)}>
          Sort my notes
        </Button>
      )}
      {log && (
        <Button size="sm" variant="outline" disabled={incognito} title={lockTitle} onClick={() => setAsking(true)}>
          Undo last sort
        </Button>
      )}
      {sorting && <SortDialog close={() => setSorting(false)} done={follow} />}
      {asking && log && (
        <div className="sort-undo">
          <InlineConfirm question={undoQuestion(log)} detail={UNDO_DETAIL} confirmLabel="Put back" keepLabel="Leave them" destructive={false} busy={busy} onConfirm={() => void undo()} onKeep={() => setAsking(false)} />
        </div>
      )}
    </>
  );
}
