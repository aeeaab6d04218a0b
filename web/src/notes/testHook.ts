// Test builds of the program (the ones that answer the test-only command below) put the notes
// layer's operations on the window, so that end-to-end tests can drive the ones no screen offers
// yet. A released program never does.
import { invoke, isDesktop } from "../shell";
import { extractText } from "./extract";
import { chooseNotesFolder, ensureNotesFolder, moveNotesFile, writeNote, writeNotesFile } from "./files";
import { notesRoot } from "./folder";
import { loadNoteIndex } from "./noteIndex";
import { searchNotes } from "./queries";

declare global {
  interface Window {
    __tuvoraNotes?: Record<string, (...args: never[]) => unknown>;
  }
}

export async function exposeForTests(): Promise<void> {
  if (!isDesktop()) return;
  try {
    await invoke("test_caller");
  } catch {
    return;
  }
  window.__tuvoraNotes = {
    notesRoot,
    ensureNotesFolder,
    chooseNotesFolder,
    moveNotesFile,
    writeNote,
    writeNotesFile: (rel: string, bytes: number[]) => writeNotesFile(rel, new Uint8Array(bytes)),
    searchNotes,
    loadNoteIndex,
    extractText: (path: string, options?: { cache?: boolean; maxChars?: number }) => extractText(path, options),
  };
}
