// Wemi's voice: preferences, the pack's state, the speaker, the streamed-reply helpers and barge-in.
export {
  voiceList,
  readVoicePrefs,
  saveVoicePrefs,
  voiceState,
  useVoiceState,
  voiceStatus,
  voiceSentences,
  unloadVoice,
  cleanForVoice,
  ensureVoice,
  refreshVoice,
  removeVoice,
  VOICE_CHANGED,
  type VoiceInfo,
  type VoicePrefs,
  type VoiceState,
  type VoiceStatus,
} from "./prefs";
export { VoiceSpeaker, type SpeakOptions, type SpeakerStream } from "./speaker";
export { speechText, dropOpenTail, replyText, lastSentenceEnd, speakable, StreamFeeder, SPOKEN_LIMIT, type SpeechSink } from "./reply";
export { speechWords, sameWord, bargeIn, isBargeIn, type BargeIn } from "./bargeIn";
export { installVoice } from "./install";
export { VoiceSettings, voiceStatusLine } from "./VoiceSettings";
export { VoicePackPreparation } from "./VoicePackPreparation";
