import { platformWording } from "../frame";

// What the native side may answer about listening on this machine, in the native side's order.
export const AVAILABILITY_CODES = [
  "available",
  "not_supported",
  "on_device_unavailable",
  "permission_denied",
  "permission_undetermined",
  "restricted",
] as const;
export type AvailabilityCode = (typeof AVAILABILITY_CODES)[number];

// Every way a listening use can fail, as the speech commands name them.
export const SPEECH_ERROR_CODES = [
  "permission_denied",
  "on_device_unavailable",
  "audio_engine",
  "interrupted",
  "recording_unavailable",
  "recording_in_progress",
  "microphone_busy",
  "unknown",
] as const;
export type SpeechErrorCode = (typeof SPEECH_ERROR_CODES)[number];

// Written with Mac words; `speechErrorText` rewords them for this platform. No operating-system grant
// is asked for here, so the permission sentence never shows on Linux, but a code that arrives still
// gets its sentence.
const SENTENCES: Record<SpeechErrorCode, string> = {
  permission_denied:
    "Tuvora is not allowed to use the microphone or speech recognition. Turn both on in System Settings, Privacy and Security.",
  on_device_unavailable:
    "This Mac cannot transcribe English on its own, and Tuvora never sends audio anywhere. Turning on Dictation in System Settings, Keyboard may add it.",
  audio_engine: "The microphone could not be opened. Check that an input is connected and try again.",
  interrupted: "Transcription stopped because the microphone changed or something else started listening.",
  recording_unavailable: "Tuvora could not save the audio on this Mac. Check there is room on the disk and try again.",
  recording_in_progress: "Wemi is recording. Stop the recording to use the mic here.",
  microphone_busy: "The microphone is in use. Stop it there first.",
  unknown: "Transcription stopped unexpectedly. Press the mic to start again.",
};

export const isAvailabilityCode = (value: unknown): value is AvailabilityCode =>
  (AVAILABILITY_CODES as readonly unknown[]).includes(value);

// Any other value (a new native code, a stray text) reads as "unknown".
export const toErrorCode = (value: unknown): SpeechErrorCode =>
  (SPEECH_ERROR_CODES as readonly unknown[]).includes(value) ? (value as SpeechErrorCode) : "unknown";

// The sentence the student sees for an error code.
export function speechErrorText(code: SpeechErrorCode): string {
  return platformWording(SENTENCES[toErrorCode(code)]);
}

// A start that did not begin listening: `code` for the feature, the sentence as the message.
export class SpeechStartError extends Error {
  readonly code: SpeechErrorCode;

  constructor(code: SpeechErrorCode) {
    super(speechErrorText(code));
    this.name = "SpeechStartError";
    this.code = code;
  }
}
