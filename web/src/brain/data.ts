// The notes folder as the Brain page reads it: the note index and every note classified.
import { ARTIFACT_KINDS } from "../ai";
import { libraryNotes, loadNoteIndex, type LibraryNote, type NoteIndex } from "../notes";
import { readRecordingNote } from "../speech";

export interface LibraryData {
  index: NoteIndex;
  notes: LibraryNote[];
}

export async function loadLibrary(): Promise<LibraryData> {
  const index = await loadNoteIndex();
  return { index, notes: libraryNotes(index, { readRecording: readRecordingNote, artifactKinds: ARTIFACT_KINDS }) };
}
