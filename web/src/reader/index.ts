// The note reader and its small editor (new, rename, delete, show in the file manager), and Sort my
// notes with its undo, as the Brain library shows them.
export { installReader } from "./install";
export { NoteReader } from "./NoteReader";
export { NewNoteAction, SortActions } from "./LibraryActions";
export {
  noteNameProblem,
  noteLock,
  createNote,
  renameNote,
  deleteNoteAndAudio,
  renameWarnings,
  deleteDetail,
  INCOGNITO_LOCK,
  type LockContext,
} from "./editor";
export { proposeSorts, runSort, lastSort, undoLastSort, unitNamedIn, type Proposal, type SortEntry } from "./sort";
