// What the AI layer uses of the notes folder. The notes feature puts its layer in place with
// `installAiNotes`; until then there is no notes folder, so workspace writes fail with the notes
// layer's own sentence (and the AI-use log falls back to the application data folder).

export const NO_NOTES_FOLDER = "No notes folder yet. Choose one in Settings";
export const NOT_IN_NOTES = "That path is not inside your notes folder";

export interface NotesSummary {
  name: string;
  notes: number;
  warning?: string;
}

export interface AiNotes {
  summary(): Promise<NotesSummary | null>;
  // Paths are relative to the notes folder. A missing file reads as null.
  readText(path: string): Promise<string | null>;
  writeText(path: string, text: string): Promise<void>;
  // The assessment workspaces of a unit: each folder relative to the notes folder, with the Canvas
  // ids it was made for.
  workspaces?(unit: string): Promise<NotesWorkspace[]>;
}

export interface NotesWorkspace {
  dir: string;
  canvasId: string | null;
  canvasCourseId: string | null;
}

// The workspace of an assessment among its unit's workspaces, found by Canvas id: an id of the form
// "{course}:{assignment}" needs both to match, a plain id the assignment alone. An assessment typed in
// by hand has no Canvas id and so no workspace.
export function findWorkspace(assessmentId: string, listed: readonly NotesWorkspace[]): string | null {
  const pair = /^(\d+):(\d+)$/.exec(assessmentId.trim());
  const course = pair ? pair[1] : null;
  const assignment = pair ? pair[2] : /^\d+$/.test(assessmentId.trim()) ? assessmentId.trim() : null;
  if (assignment === null) return null;
  const hit = listed.find((w) => w.canvasId === assignment && (course === null || w.canvasCourseId === null || w.canvasCourseId === course));
  return hit?.dir ?? null;
}

// The workspace folder of an assessment, or null without one (or without a notes folder). A `listed`
// map shared across calls lists each unit's workspaces once.
export async function workspaceOf(
  assessment: { id: string; unit: string },
  listed: Map<string, Promise<NotesWorkspace[]>> = new Map(),
): Promise<string | null> {
  const notes = layer;
  if (!notes.workspaces) return null;
  const unit = assessment.unit.trim().toUpperCase();
  let list = listed.get(unit);
  if (!list) {
    list = notes.workspaces(assessment.unit).catch(() => []);
    listed.set(unit, list);
  }
  return findWorkspace(assessment.id, await list);
}

// A failure of the notes folder itself (no folder, or a path outside it), as opposed to a failed read
// or write.
export class NotesFolderError extends Error {}

const NONE: AiNotes = {
  summary: async () => null,
  readText: async () => null,
  writeText: async () => {
    throw new NotesFolderError(NO_NOTES_FOLDER);
  },
};

let layer: AiNotes = NONE;

export function aiNotes(): AiNotes {
  return layer;
}

export function installAiNotes(notes: AiNotes): () => void {
  const before = layer;
  layer = notes;
  return () => {
    layer = before;
  };
}

// A relative notes-folder path, normalised; refused when empty, absolute, "." or holding ".." or a
// control character.
export function notesPath(path: string): string {
  if (/[\u0000-\u001f\u007f]/.test(path) || path.startsWith("/")) throw new NotesFolderError(NOT_IN_NOTES);
  const parts = path.split("/").filter((p) => p !== "" && p !== ".");
  if (parts.length === 0 || parts.includes("..")) throw new NotesFolderError(NOT_IN_NOTES);
  return parts.join("/");
}
