// Where the import shows: Brain's "Import notes", the setup's notes step and the Study hub's
// Import notes stage.
import { installFramePieces } from "../frame";
import { installBrainPieces } from "../brain";
import { installStudyPieces } from "../study";
import { EmbeddedNotesImport, ImportNotesButton, StudyNotesImport } from "./ImportNotesButton";

export function installImports(): void {
  installBrainPieces({ ImportNotes: ImportNotesButton });
  installFramePieces({ NotesImport: EmbeddedNotesImport });
  installStudyPieces({ stages: { dump: StudyNotesImport } });
}
