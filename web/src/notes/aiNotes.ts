// The notes folder as the AI layer sees it: the AI-use log and statement files in assessment
// workspaces, the folder's summary for the status record and each unit's workspaces. A refusal of the
// folder itself (none chosen, a path outside it, no desktop application) is passed on as the AI
// layer's notes-folder error, which makes the AI-use log fall back to the application data folder;
// any other failure passes through as it is.
import { NotesFolderError, type AiNotes } from "../ai";
import { fs } from "../shell";
import { DESKTOP_ONLY_MESSAGE, NO_NOTES_FOLDER_MESSAGE, NotesError } from "./errors";
import { notesRoot, requireDesktop } from "./folder";
import { saveNote } from "./files";
import { notesSummary } from "./noteIndex";
import { confineRel, joinPath, OUTSIDE_MESSAGE } from "./paths";
import { listWorkspaces } from "./workspaces";

const FOLDER_REFUSALS = new Set([NO_NOTES_FOLDER_MESSAGE, OUTSIDE_MESSAGE, DESKTOP_ONLY_MESSAGE]);

async function asFolderError<T>(work: () => Promise<T>): Promise<T> {
  try {
    return await work();
  } catch (e) {
    if (e instanceof NotesError && FOLDER_REFUSALS.has(e.message)) throw new NotesFolderError(e.message);
    throw e;
  }
}

// A missing file (or a missing notes folder) reads as null; a file that exists but cannot be read is
// a failure, so that a log is never started afresh over one that is still there.
async function readText(rel: string): Promise<string | null> {
  requireDesktop();
  const path = confineRel(rel, "note");
  const root = await notesRoot();
  if (!root) return null;
  const full = joinPath(root, path);
  if (!(await fs.exists(full))) return null;
  return fs.readTextFile(full);
}

export function notesForAi(): AiNotes {
  return {
    summary: () => notesSummary().catch(() => null),
    readText: (path) => asFolderError(() => readText(path)),
    writeText: (path, text) => asFolderError(async () => void (await saveNote(path, text))),
    workspaces: (unit) =>
      asFolderError(async () => (await listWorkspaces(unit)).map(({ dir, canvasId, canvasCourseId }) => ({ dir, canvasId, canvasCourseId }))),
  };
}
