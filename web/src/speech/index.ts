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
