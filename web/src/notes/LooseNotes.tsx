// "Notes without a week" and the note editor: a unit's loose notes with a search, a blank note, and
// the editor that files a note into the unit's Notes folder. Hosts place them beside the unit's weeks.
import { Trash2 } from "lucide-react";
import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { isDesktop } from "../shell";
import { Button, ChipGroup, courseServices, EmptyState, Field, FormDialog, IconButton, Input, SearchField, shortDate, ToggleChip, TONES, UnitCodeChip, useApp, watchLocal } from "../frame";
import { notesRoot } from "./folder";
import {
  LOOSE_NOTES_EVENT,
  LOOSE_NOTES_KEY,
  looseNoteOnDisk,
  looseNotesOf,
  looseNoteSize,
  newLooseNoteId,
  NOT_WRITTEN,
  readLooseNotes,
  removeLooseNote,
  saveLooseNote,
  type LooseNote,
  type SavedLooseNote,
} from "./loose";
import "./looseNotes.css";

const UNTITLED = "Untitled note";
const failure = (e: unknown) => (e instanceof Error && e.message ? e.message : typeof e === "string" && e ? e : "That didn't work. Try again.");

// What a save says: where the note went, or why it stayed in the app.
export function savedReport({ note, error }: SavedLooseNote): string {
  if (error !== null) return error || NOT_WRITTEN;
  return note.path ? `Filed in ${note.path}` : `${note.title || UNTITLED}: saved`;
}

// The store as it stands, read again whenever this window or another one changes it.
function subscribe(listener: () => void): () => void {
  window.addEventListener(LOOSE_NOTES_EVENT, listener);
  const stop = watchLocal(LOOSE_NOTES_KEY, listener);
  return () => {
    window.removeEventListener(LOOSE_NOTES_EVENT, listener);
    stop();
  };
}
let snapshot: { raw: string | null; notes: Record<string, LooseNote> } | null = null;
function currentNotes(): Record<string, LooseNote> {
  const raw = localStorage.getItem(LOOSE_NOTES_KEY);
  if (snapshot === null || raw !== snapshot.raw) snapshot = { raw, notes: readLooseNotes() };
  return snapshot.notes;
}
const useLooseNotes = () => useSyncExternalStore(subscribe, currentNotes, currentNotes);

// Whether there is a notes folder to write to, once known (null while it is looked up).
function useHasNotesFolder(): boolean | null {
  const [has, setHas] = useState<boolean | null>(isDesktop() ? null : false);
  useEffect(() => {
    if (!isDesktop()) return;
    let live = true;
    notesRoot()
      .then((root) => live && setHas(root !== null))
      .catch(() => live && setHas(false));
    return () => {
      live = false;
    };
  }, []);
  return has;
}

export interface LooseNoteEditorProps {
  note: LooseNote;
  // The units offered as chips; the note's own unit is always among them.
  units: readonly string[];
  onClose: () => void;
  onSaved?: (saved: SavedLooseNote) => void;
}

export function LooseNoteEditor({ note, units, onClose, onSaved }: LooseNoteEditorProps) {
  const [title, setTitle] = useState(note.title);
  const [unit, setUnit] = useState(note.unit);
  const [text, setText] = useState(note.text);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const hasFolder = useHasNotesFolder();
  const changed = title !== note.title || unit !== note.unit || text !== note.text;
  const empty = title.trim() === "" && text.trim() === "";
  const chips = useMemo(() => [...new Set([...units, ...(note.unit ? [note.unit] : [])])], [units, note.unit]);
  const submit = async () => {
    if (!changed) return onClose();
    setBusy(true);
    setProblem(null);
    try {
      const saved = await saveLooseNote({ ...note, title: title.trim(), unit, text: text.trimEnd() });
      onSaved?.(saved);
      onClose();
    } catch (e) {
      setProblem(failure(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <FormDialog
      open
      onClose={onClose}
      title="Note"
      submitLabel={busy ? "Filing" : changed ? "Save and close" : "Close"}
      busy={busy}
      disabled={empty}
      footerStart={changed ? <span className="type-small loose-muted">Unsaved</span> : null}
      onSubmit={() => void submit()}
    >
      <Field label="Title">
        <Input value={title} placeholder={UNTITLED} onChange={(e) => setTitle(e.target.value)} />
      </Field>
      {chips.length > 0 && (
        <ChipGroup label="Unit" className="loose-units">
          {chips.map((code) => (
            <ToggleChip key={code} on={unit === code} onClick={() => setUnit((u) => (u === code ? null : code))}>
              {courseServices().displayCode(code)}
            </ToggleChip>
          ))}
        </ChipGroup>
      )}
      <Field label="Text" hint="Markdown. Headings, lists and [[wikilinks]] all work.">
        <textarea className="input loose-text" rows={12} value={text} onChange={(e) => setText(e.target.value)} />
      </Field>
      {empty && <p className="type-small loose-muted">Give it a title or some text and it will be filed.</p>}
      {hasFolder === false && isDesktop() && (
        <p className="type-small loose-muted">Kept in the app. Choose your notes folder in Settings and save again to write it to disk.</p>
      )}
      {problem && (
        <p role="alert" className="type-small loose-problem">
          {problem}
        </p>
      )}
    </FormDialog>
  );
}

export interface LooseNotesListProps {
  // The unit whose notes are listed; null lists the notes of no unit, undefined every loose note.
  unit?: string | null;
}

export function LooseNotesList({ unit }: LooseNotesListProps) {
  const { units, toast, unitTone } = useApp();
  const notes = useLooseNotes();
  const [query, setQuery] = useState("");
  const [editing, setEditing] = useState<LooseNote | null>(null);
  const [removing, setRemoving] = useState<string | null>(null);
  const desktop = isDesktop();
  const all = useMemo(() => looseNotesOf(unit, "", notes), [unit, notes]);
  const shown = useMemo(() => looseNotesOf(unit, query, notes), [unit, query, notes]);
  const codes = useMemo(() => units.map((u) => u.code), [units]);

  const blank = () => {
    const now = Date.now();
    setEditing({ id: newLooseNoteId(now), unit: unit ?? null, title: "", text: "", createdAt: now, updatedAt: now, path: null });
  };
  // The editor starts from the file as it reads now, so edits made outside the app are not lost.
  const open = (note: LooseNote) => {
    void looseNoteOnDisk(note).then(setEditing, () => setEditing(note));
  };
  const remove = async (note: LooseNote) => {
    setRemoving(note.id);
    try {
      await removeLooseNote(note.id);
      const name = note.title || UNTITLED;
      toast(`${name}: deleted`, () => void saveLooseNote({ ...note, path: null }).then((saved) => toast(savedReport(saved))));
    } catch (e) {
      toast(failure(e));
    } finally {
      setRemoving(null);
    }
  };

  return (
    <section className="loose-notes" aria-label="Notes without a week">
      <div className="loose-head">
        <h3 className="type-section">Notes without a week</h3>
        <Button size="sm" variant="outline" onClick={blank}>
          Blank note
        </Button>
      </div>
      <SearchField value={query} onChange={setQuery} onClear={() => setQuery("")} label="Search notes" placeholder="Search these notes" />
      {all.length === 0 ? (
        <EmptyState title="No loose notes yet" body="Anything that is not a lecture or a tutorial goes here: what the tutor said, a reading, a plan for the group." />
      ) : shown.length === 0 ? (
        <EmptyState title="Nothing matches" body="No note here has those words in its title or body." />
      ) : (
        <ul className="loose-list">
          {shown.map((n) => (
            <li key={n.id} className="loose-row">
              <button type="button" className="loose-open" onClick={() => open(n)}>
                {n.unit && <UnitCodeChip tone={unitTone(n.unit) ?? TONES[0]} code={n.unit} display={courseServices().displayCode} />}
                <span className="type-body-strong loose-title">{n.title || UNTITLED}</span>
                <span className="type-small loose-muted num">
                  {`${looseNoteSize(n.text)} · ${shortDate(new Date(n.updatedAt))}${desktop && !n.path ? " · not filed yet" : ""}`}
                </span>
              </button>
              <IconButton label={`Delete ${n.title || UNTITLED}`} disabled={removing === n.id} onClick={() => void remove(n)}>
                <Trash2 size={16} />
              </IconButton>
            </li>
          ))}
        </ul>
      )}
      {!desktop && (
        <p className="type-small loose-muted">In the desktop app these are written into your notes folder as ordinary markdown files. Here they are kept in this browser.</p>
      )}
      {editing && <LooseNoteEditor key={editing.id} note={editing} units={codes} onClose={() => setEditing(null)} onSaved={(saved) => toast(savedReport(saved))} />}
    </section>
  );
}
