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
  // The workspace folder of an assessment, relative to the notes folder, or null without one.
  workspaceOf?(assessment: { id: string; unit: string; name: string }): Promise<string | null>;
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
