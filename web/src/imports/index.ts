// Imports: files and folders into the notes folder by unit and week, batches from other note apps,
// and flash cards from Anki and Quizlet.
export {
  TREATMENTS,
  ACCEPTED_KINDS,
  BATCH_LIMIT,
  OTHER_APP_LIMIT,
  MAX_FILE_BYTES,
  treatmentOf,
  emptySkipped,
  screenBatch,
  cleanFileName,
  cleanFolders,
  type Treatment,
  type Candidate,
  type ImportEntry,
  type ImportSource,
  type Skipped,
} from "./screen";
export { placeFromPath, placeImport, destination, REFUSED_NAME, IMPORTED_DIR, type ImportContext, type ImportUnit, type Placement, type PathAnalysis, type Choice, type Stream } from "./place";
export { importText, noteFromText, fileImport, runImport, readyToFile, ImportError, GONE, NO_TEXT, type FileResult, type RunItem, type RunOutcome } from "./file";
export { collectFolder, collectFiles, collectDropped } from "./collect";
export { skippedLines, skippedTitle, skippedTotal, summaryLine, importToast } from "./texts";
export { readNotionExport, NotionError, type NotionZip, type NotionBatch } from "./notion";
export { ImportNotes, type ImportNotesProps, type IncomingBatch } from "./ImportNotes";
export { ImportNotesButton, EmbeddedNotesImport, StudyNotesImport } from "./ImportNotesButton";
export { installImports } from "./install";
