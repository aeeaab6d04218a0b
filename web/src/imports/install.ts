// Where the import shows: Brain's "Import notes" and the setup's notes step.
import { installFramePieces } from "../frame";
import { installBrainPieces } from "../brain";
import { EmbeddedNotesImport, ImportNotesButton } from "./ImportNotesButton";

export function installImports(): void {
  installBrainPieces({ ImportNotes: ImportNotesButton });
  installFramePieces({ NotesImport: EmbeddedNotesImport });
}
