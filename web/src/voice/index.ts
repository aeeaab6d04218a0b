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
export { speechText, dropOpenTail, replyText, lastSentenceEnd, speakable, ReplyReader, StreamFeeder, SPOKEN_LIMIT, type SpeechSink } from "./reply";
export { speechWords, sameWord, bargeIn, isBargeIn, type BargeIn } from "./bargeIn";
export { installVoice } from "./install";
export { VoiceSettings, voiceStatusLine } from "./VoiceSettings";
export { VoicePackPreparation } from "./VoicePackPreparation";
export {
  recapAudioPath,
  recapWavPath,
  recapAudioFor,
  nextRecapName,
  recapParagraphs,
  renderRecap,
  wavFile,
  makeRecapAudio,
  stopRecapAudio,
  useRecapAudio,
  recapEntry,
  recapProgressText,
  recapVoiceNotice,
  voiceReadiness,
  recapAudio,
  RenderStopped,
  type RecapIo,
  type RecapRenderState,
  type RecapEntry,
  type MakeRecapOptions,
} from "./recap";
export { RecapPlayer, RECAP_SPEEDS, storedRecapSpeed, wavSeconds, type RecapPlayerProps } from "./RecapPlayer";
