// "Add a recording" on the notes library's Recordings and Meetings shelves: the button opens the form
// under the shelf's tools (as a meeting on the Meetings shelf); a saved note reloads the shelf.
import { useState } from "react";
import { Button } from "../frame";
import type { ShelfKey } from "../notes";
import { AddRecordingForm } from "./AddRecordingForm";
import "./recordings.css";

export const INCOGNITO_TITLE = "Incognito is on, so notes can't be changed.";
export interface AddRecordingActionProps {
  shelf: ShelfKey;
  incognito: boolean;
  reload: () => void;
}

export function AddRecordingAction({ shelf, incognito, reload }: AddRecordingActionProps) {
  const [open, setOpen] = useState(false);
  if (shelf.kind !== "shelf" || (shelf.name !== "recordings" && shelf.name !== "meetings")) return null;
  return (
    <>
      <Button size="sm" variant="outline" disabled={incognito} title={incognito ? INCOGNITO_TITLE : undefined} aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        Add a recording
      </Button>
      {open && !incognito && (
        <div className="library-add-recording">
          <AddRecordingForm
            initialKind={shelf.name === "meetings" ? "meeting" : "lecture"}
            onDone={() => {
              setOpen(false);
              reload();
            }}
            onCancel={() => setOpen(false)}
          />
        </div>
      )}
    </>
  );
}
