// The quick note line: typed text filed as a loose note of a unit (or of no unit), the first line
// being the title. Hosts place it where a student jots something down.
import { useState, type KeyboardEvent } from "react";
import { BusyButton, Field } from "../frame";
import { NOT_WRITTEN, newLooseNoteId, saveLooseNote, type LooseNote } from "./loose";
import { splitNote } from "./units";

export function QuickNoteLine({ unit, onSaved }: { unit: string | null; onSaved?: (note: LooseNote) => void }) {
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const [said, setSaid] = useState<{ text: string; bad: boolean } | null>(null);
  const { title } = splitNote(text);
  const save = async () => {
    const split = splitNote(text);
    if (split.title === "" || busy) return;
    setBusy(true);
    const now = Date.now();
    try {
      const { note, error } = await saveLooseNote({ id: newLooseNoteId(now), unit, title: split.title, text: split.text, createdAt: now, updatedAt: now, path: null }, now);
      setSaid(error ? { text: error || NOT_WRITTEN, bad: true } : { text: note.path ? `Filed in ${note.path}` : `${note.title}: saved`, bad: false });
      setText("");
      onSaved?.(note);
    } finally {
      setBusy(false);
    }
  };
  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void save();
    }
  };
  return (
    <div className="quick-note">
      <Field label="Quick note" hint={unit ? `Filed under ${unit}. The first line is the title.` : "The first line is the title. Pick a unit above to file it under one."}>
        <textarea
          className="input"
          rows={2}
          value={text}
          placeholder={unit ? `Something from ${unit}. Enter files it.` : "Type a note. Enter files it, shift Enter starts a line."}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKey}
        />
      </Field>
      <BusyButton size="sm" busy={busy} busyLabel="Filing" disabled={title === ""} onClick={() => void save()}>
        Save note
      </BusyButton>
      {said && (
        <p role={said.bad ? "alert" : "status"} className="type-small">
          {said.text}
        </p>
      )}
    </div>
  );
}
