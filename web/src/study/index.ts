// Flash cards: the study set and week cards files, the revision scheduler and its store, and the
// deck other features read and file into.
export { addDays, daysBetween, isDay, todayDay } from "./days";
export { newState, isPristine, type ReviewState } from "./reviewState";
export {
  parseStudySet,
  writeStudySet,
  parseWeekCards,
  nextSetPath,
  isStudySetPath,
  isEmptySet,
  countLabel,
  sortSets,
  withoutFronts,
  frontKey,
  type Card,
  type Question,
  type StudySet,
  type WeekCard,
} from "./sets";
export {
  gradeCard,
  toFsrs,
  pullForward,
  cardKey,
  scheduleCards,
  dueQueue,
  queueMinutes,
  minutesLabel,
  stateLabel,
  intervalLabel,
  keysToForget,
  type Grade,
  type ScheduledCard,
  type ReviewStore,
} from "./scheduler";
export { readStore, writeStore, onStoreChange, STORE_KEY, BACKUP_KEY } from "./store";
export { fileCards, listSources, invalidateSources, onSourcesChange, readSet, saveSet, deleteSet, highestWeek, FilingError, type FileCardsInput } from "./filing";
export { loadDeck, dueFigures, recordReview, startCards, dueQueueFor, keepCards, type Deck } from "./deck";
export { forgetKeys } from "./deck";
export { installStudy } from "./install";
export { useCardsDueCount } from "./figures";
export { installRevisePieces, type RevisePieces } from "./pieces";
export { exportForAnki, ankiText, ankiFileName } from "./anki";
export { MakeCardArea } from "./MakeCard";
export { proposeCard, pickedText, cleanPassage } from "./highlights";
export { ImportedStudySet, importedMaterial, importedLine, IMPORTED_MATERIAL_FILES, type ImportedFile } from "./ImportedSet";
export { makeStudySet, fileDraft, shareMaterial, makerPrompt, draftFromReply, type Material, type Draft } from "./maker";
export { useDeck } from "./ReviseScreen";
export { StudyScreen, installStudyPieces, StudyPiecesProvider, useStudyPieces, type StudyPieces, type StageProps, type SessionHost, type SessionStageProps } from "./StudyScreen";
export { chooseUnit, chooseWeek, modeOf, boardStatus, STUDY_MODES, STUDY_LAST_KEY, type StudyMode } from "./hub";
export { speechWords, speechWords as spokenWords, spokenWord, numberSpellings, sameWord } from "./spoken";
export {
  scriptLines,
  alignWords,
  alignScore,
  wordsOff,
  cueHelp,
  newRun,
  afterAnswer,
  answerReply,
  wholeThing,
  readKept,
  writeKept,
  allKnownShown,
  ALL_KNOWN_SAID,
  CUE_LABELS,
  FILLERS,
  MEMORISE_KEY,
  PERFECT,
  type AlignOp,
  type Cue,
  type Kept,
  type Line,
  type LineState,
  type Run,
  type WholeLine,
  type WholeResult,
} from "./memorise";
export { unitStudyTexts, weekStudyText, type StudyText } from "./texts";
export {
  readSessions,
  readSessions as studySessions,
  getSession,
  patchSession,
  forgetSession,
  syncSessions,
  onSessionsChange,
  sessionSyncProblem,
  sessionKey,
  sessionFolder,
  emptySession,
  hasContent,
  weeksWithContent,
  materialRole,
  readDocument,
  fitMaterial,
  requestBudget,
  classPrompt,
  readCards,
  makeRefusal,
  makeFromClass,
  toldFor,
  exportMade,
  exportName,
  MADE,
  MADE_KINDS,
  EXPORT_FORMATS,
  MakeError,
  NO_PROVIDER,
  SESSIONS_KEY,
  SYNC_DELAY_MS,
  type ClassSession,
  type ClassKind,
  type DocRef,
  type MadeKind,
  type MadeResult,
  type MaterialRole,
  type SessionFields,
  type ExportFormat,
} from "./classNotes";
