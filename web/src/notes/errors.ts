// The notes layer's refusals: their messages are sentences shown to the student as they stand.
// Failures of the file system itself pass through as the plug-in words them.

export class NotesError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "NotesError";
  }
}

// Refusals of the unit folders and assessment workspaces.
export class WorkspaceError extends NotesError {
  constructor(message: string) {
    super(message);
    this.name = "WorkspaceError";
  }
}

export const DESKTOP_ONLY_MESSAGE = "Your notes are only available in the Tuvora desktop app";
export const NO_NOTES_FOLDER_MESSAGE = "No notes folder yet. Choose one in Settings";
export const noNotesFolderMessage = NO_NOTES_FOLDER_MESSAGE;

export const errorMessage = (e: unknown): string => (e instanceof Error ? e.message : String(e));
