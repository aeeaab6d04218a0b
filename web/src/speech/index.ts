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
export { readTranscript, type TranscriptLine, type TranscriptReading } from "./transcript";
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
  type RecordingKind,
  type RecordingMeta,
  type NameGuess,
  type TimetableRules,
} from "./addRecording";
