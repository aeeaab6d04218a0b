// Brain's "Import notes": the button and the dialog it opens.
import { useState } from "react";
import { Button, FormDialog } from "../frame";
import { ImportNotes } from "./ImportNotes";

export function ImportNotesButton({ disabled, title }: { disabled: boolean; title?: string }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button size="sm" variant="outline" disabled={disabled} title={title} onClick={() => setOpen(true)}>
        Import notes
      </Button>
      <FormDialog open={open && !disabled} onClose={() => setOpen(false)} title="Import notes" submitLabel="Done" cancelLabel="Close" onSubmit={() => setOpen(false)} initialFocus="title">
        <ImportNotes onClose={() => setOpen(false)} />
      </FormDialog>
    </>
  );
}

// The setup's notes step shows the import in place.
export function EmbeddedNotesImport() {
  return <ImportNotes embedded />;
}

// The Study hub's stage: the import in place, preset to the unit studied (each file's week and
// stream still come from its name and folders).
export function StudyNotesImport({ unit }: { unit: string }) {
  return <ImportNotes embedded presetUnit={unit} />;
}
