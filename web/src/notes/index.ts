// The notes folder: which folder it is, the note index and its queries, writing and moving files,
// unit folders and front matter, and assessment workspaces. Every read and write of the notes
// folder by the interface goes through here.
export { NotesError, WorkspaceError, DESKTOP_ONLY_MESSAGE, NO_NOTES_FOLDER_MESSAGE, noNotesFolderMessage } from "./errors";
export {
  configuredNotesFolder,
  notesRoot,
  studentTimeZone,
  NOTES_FOLDER_EVENT,
  INBOX_NOTE,
  APP_DIR,
  CHATS_DIR,
  MEMORY_DIR,
  WEMI_DIR,
} from "./folder";
export { normalisePath, joinPath, confineNotePath, freeNotesName, KIND_ENDINGS, type PathKind } from "./paths";
export { splitFrontMatter, noteTitle, noteTags, wikilinks, plainText } from "./markdown";
export {
  loadNoteIndex,
  invalidateNoteIndex,
  notesSummary,
  resolveWikilink,
  parseInclude,
  MAX_NOTE_BYTES,
  SKIPPED_FOLDERS,
  type NoteIndex,
  type NoteRecord,
} from "./noteIndex";
export {
  readIndexedNote,
  listIndexedNotes,
  searchNotes,
  searchIndex,
  captureToInbox,
  search_notes,
  read_note,
  type IndexedNote,
  type NoteSearchHit,
} from "./queries";
export {
  writeNote,
  saveNote,
  deleteNote,
  noteExists,
  writeNotesFile,
  writeNewNotesFile,
  notesFileExists,
  readNotesFile,
  moveNotesFile,
  writeNotesAudio,
  notesAudioExists,
  readNotesAudio,
  removeNotesAudio,
  readAppFile,
  writeAppFile,
  chooseNotesFolder,
  ensureNotesFolder,
} from "./files";
export { notesFolderPlace, placeLabel, PLACE_CHOICES, PLACE_EXPLANATION, PLACE_ADVICE, type NotesFolderPlace, type NotesPlace, type NotesCloud } from "./place";
export { readFrontmatter, setFrontmatterKey, frontMatterBlock } from "./frontmatter";
export {
  UNIT_NOTE,
  LECTURES_DIR,
  TUTORIALS_DIR,
  ASSIGNMENTS_DIR,
  EXAM_DIR,
  NOTES_DIR,
  AI_GENERATED_BY,
  NEVER_UNIT_FOLDERS,
  sanitiseSegment,
  unitFolder,
  weekFolder,
  studentDate,
  ensureUnitLayout,
  createSession,
  writeSessionText,
  setSessionFrontmatter,
  listUnitOriginals,
  absoluteVaultPath,
  quietly,
  type ListedFile,
  type SessionKind,
} from "./units";
export {
  ASSIGNMENT_NOTE,
  WORKSPACE_STATE,
  WORKSPACE_DIRS,
  MAX_ADD_BYTES,
  MARKER_UNIVERSITY,
  installWorkspaceServices,
  createAssignmentWorkspace,
  listWorkspaces,
  readWorkspace,
  readRubric,
  writeWorkspaceRubric,
  listWorkspaceFiles,
  addFileToWorkspace,
  watchWorkspace,
  workspaceBatchMatters,
  writeWorkspaceState,
  writeDraft,
  snapshotDraft,
  saveMarkingRun,
  parseMarkingRun,
  countWords,
  type WorkspaceRef,
  type WorkspaceSummary,
  type WorkspaceDetails,
  type WorkspaceAssessment,
  type WorkspaceServices,
  type Rubric,
  type RubricCriterion,
  type RubricBand,
  type MarkingRun,
  type MarkingRunEntry,
  type SnapshotEntry,
} from "./workspaces";
export { parseWorkspaceState, EMPTY_STATE, MAX_BRAINSTORM, type WorkspaceState } from "./workspaceState";
export { fileKindOf, kindByName, extensionOf, MIME, type FileKind, type FileKindName } from "./kinds";
export { fileNameSlug } from "./slug";
export {
  detectFileKind,
  isOfficeFile,
  extractText,
  extractPathHash,
  extractCachePath,
  ExtractionError,
  NO_OCR,
  PPTX_FALLBACK,
  EXTRACTED_DIR,
  MAX_EXTRACT_BYTES,
  type ExtractOptions,
  type ExtractResult,
  type SlideText,
  wordToMarkdown,
} from "./extract";
export {
  openDocument,
  documentPageCount,
  documentPageText,
  deckText,
  DocumentViewer,
  StampableViewer,
  NotesFileSection,
  ChatAttachmentSection,
  type DocumentSource,
  type OpenedDocument,
  type DocumentViewerProps,
  type ChatAttachment,
} from "./viewer";
export { htmlToMarkdown, markdownToDocx, type HtmlToMarkdownOptions, type HtmlToMarkdownResult, type DocxOptions } from "./convert";
export { NotesWatch } from "./watch";
export { installNotes } from "./install";
export { assistantNoteServices } from "./assistant";
