import { installBrainPieces } from "../brain";
import { NewNoteAction, SortActions } from "./LibraryActions";
import { NoteReader } from "./NoteReader";

// Gives the Brain library its reader pane and the note actions; answers a function that takes them back.
export function installReader(): () => void {
  return installBrainPieces({
    Reader: NoteReader,
    libraryActions: [
      { key: "new-note", order: 10, Component: NewNoteAction },
      { key: "sort", order: 15, Component: SortActions },
    ],
  });
}
