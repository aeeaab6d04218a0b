// The page's one lecture recorder, wired to the speech layer, the notes folder, the recording store,
// the settings, the recording consent and the assistant.
import { askAssistant, mayUseAi } from "../ai";
import {
  CONSENT_LABEL,
  CONSENT_REFUSAL,
  CONSENT_REMINDER,
  CONSENT_WARNING,
  giveRecordingConsent,
  hasRecordingConsent,
  readSettingsOf,
  subscribeRecordingConsent,
  withdrawRecordingConsent,
} from "../frame";
import { deleteNote, noteExists, readNotesFile, saveNote } from "../notes";
import { start } from "./layer";
import { createRecorder, type RecorderDeps } from "./recorder";
import { audioInfo, deleteAudio } from "./recordings";

export const recorderDeps: RecorderDeps = {
  speechStart: start,
  now: () => new Date(),
  write: saveNote,
  exists: noteExists,
  read: async (path) => {
    const bytes = await readNotesFile(path);
    return bytes === null ? null : new TextDecoder().decode(bytes);
  },
  remove: deleteNote,
  audioDays: () =>
    readSettingsOf(["recordingAudioDays"]).then(
      (s) => (typeof s.recordingAudioDays === "string" ? s.recordingAudioDays : null),
      () => null,
    ),
  consented: hasRecordingConsent,
  deleteAudio,
  audioInfo,
  mayUseAi: (unit) => mayUseAi({ unit }),
  summarise: async (prompt, rules, fence) => (await askAssistant({ messages: [{ role: "user", content: prompt }], rules, mode: "quick", fence })).text,
};

export const lectureRecorder = createRecorder(recorderDeps);

// The recorder's state as other parts read it: the status, the note being written, the last saved
// note and whether its summary is still being written.
export const recordingState = { getState: lectureRecorder.getState, subscribe: lectureRecorder.subscribe };

// The student's confirmation that they may record, shared with the top bar, the popover and the
// settings.
export const recordingConsent = {
  read: hasRecordingConsent,
  give: giveRecordingConsent,
  withdraw: withdrawRecordingConsent,
  subscribe: subscribeRecordingConsent,
  warning: CONSENT_WARNING,
  label: CONSENT_LABEL,
  reminder: CONSENT_REMINDER,
  refusal: CONSENT_REFUSAL,
};
