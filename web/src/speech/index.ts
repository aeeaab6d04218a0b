// The speech layer: every feature that listens to the student starts the microphone through it.
export { speech, speech as dictation, availability, start, STOP_WAIT_MS, type SpeechHandle, type StartOptions } from "./layer";
export { micHolds, micConflict, micBusyMessage, micBusyMessage as micBusyReason, type HoldKind } from "./holds";
export { SegmentMerger, type SpeechSegment } from "./merger";
export {
  SpeechStartError,
  speechErrorText,
  AVAILABILITY_CODES,
  SPEECH_ERROR_CODES,
  type AvailabilityCode,
  type SpeechErrorCode,
} from "./errors";
export { readTranscript, type TranscriptReading } from "./transcript";
export {
  pick,
  transcribe,
  cancel,
  cleanLines,
  durationText,
  titleFromName,
  FileTranscribeError,
  FILE_ERROR_CODES,
  type FileErrorCode,
  type FileLine,
  type PickedFile,
  type Transcription,
} from "./fileClient";
export {
  guessFromName,
  beganAt,
  defaultDay,
  startedTime,
  onRecordingAdded,
  recordingAdded,
  type RecordingMeta,
  type NameGuess,
  type TimetableRules,
} from "./addRecording";
export {
  RECORDING_KINDS,
  RECORDING_KIND_LABELS,
  recordingNotePath,
  readRecordingNote,
  writeRecordingNote,
  mergeRecordingNote,
  insertSummary,
  demoteHeadings,
  whereLabel,
  automaticTitle,
  recordingId,
  freePath,
  transcriptLine,
  parseTranscriptLine,
  localDate,
  localStarted,
  type RecordingKind,
  type RecordingNote,
  type TranscriptLine,
} from "./recordingNotes";
export {
  createRecorder,
  useRecorder,
  summaryPrompt,
  summaryTranscript,
  type Recorder,
  type RecorderApp,
  type RecorderDeps,
  type RecorderState,
  type RecorderStatus,
  type RecordingOptions,
} from "./recorder";
export { lectureRecorder, recorderDeps, recordingState, recordingConsent } from "./lectureRecorder";
export { recordings, listing, audioInfo, chunk, deleteAudio, sweep, quitDone, keepDaysOf, chunksSeconds, type RecordingChunk, type RecordingListing, type AudioInfo } from "./recordings";
export { RecordingController } from "./RecordingController";
export { installSpeech } from "./install";
export { RecordControl, RecordingBar, KindEditor, ConsentForm, ConsentCheckbox, weekOf } from "./RecordControl";
export { clockText, locate, positionOf } from "./clock";
export { RecordingPlayer, NOT_PLAYED, type PlayerProps } from "./RecordingPlayer";
export {
  publishedRecording,
  notchRecording,
  PopoverRecordButton,
  RecordingStrip,
  POPOVER_MIC_BUSY,
  type PublishedRecording,
  type RecordIntent,
} from "./popoverPieces";
export {
  VoiceConversation,
  useVoiceConversation,
  useVoiceConversation as useTalk,
  thinkingTone,
  INITIAL_CONVERSATION,
  LISTEN_LOCALE,
  MIC_NOT_ALLOWED,
  MIC_COULD_NOT_START,
  type ConversationState,
  type ConversationPhase,
  type ConversationSource,
  type ConversationAnswer,
  type VoiceConversationView,
  type VoiceConversationDeps,
} from "./conversation";
export {
  AddRecordingError,
  addRecordingFromPaste,
  addRecordingFromFile,
  defaultEnvironment as addRecordingEnvironment,
  timetableRules,
  type AddRecordingEnvironment,
  type SaveResult,
} from "./addRecordingSave";
export { AddRecordingForm, transcribeFileForm, type AddRecordingFormProps } from "./AddRecordingForm";
export { AddRecordingAction, type AddRecordingActionProps } from "./AddRecordingAction";
