// Talking with Wemi: the Study hub's Talk section, its calls and the turn cycle they share.
export { TalkSection, talkChoice, learningSpec, TALK_GROUPS, type TalkChoice, type TalkCalls } from "./TalkSection";
export { CallScreen, keptIn, unitLabel, type CallSpec } from "./CallScreen";
export { Conversation, TurnListener, CallSpeaker, callMessages, QUIET_MS, MIC_STOPPED_TALK, type Phase, type ConversationState, type ListenerState } from "./engine";
export {
  talkBrief,
  parseReply,
  spokenSoFar,
  weekMaterial,
  saveTalk,
  talkMarkdown,
  talkFileName,
  VOICE_RULES,
  OPENERS,
  MATERIAL_LIMIT,
  type Turn,
  type TalkCard,
  type Verdict,
} from "./reply";
export { spokenWords, spokenWord } from "../study";
export { CallOrb, TalkButton, CallCaption, VoiceNotice, PrivacyLine, AvailabilityNotice, TurnList } from "./views";
export { useConversation, useTurnListener, useCallSpeaker, programCallDeps, type CallDeps } from "./useCall";
export { QuizScreen, dueLine, lastQuizLine } from "./QuizScreen";
export { SpokenQuiz, markLocally, yesOrNo, markingPrompt, readMarking, GRADES, type DueCard, type QuizState, type LocalVerdict } from "./quiz";
export { RehearsalScreen, ExaminerCall, rehearsalAssessments, examinerSpec } from "./RehearsalScreen";
export {
  deliveryReport,
  countFillers,
  paceWindows,
  overallPace,
  findPauses,
  sectionTimes,
  sectionDue,
  sectionPlan,
  clockText,
  feedbackPrompt,
  examinerBrief,
  type DeliveryReport,
  type RunSegment,
  type Section,
} from "./rehearsal";
export { installTalk } from "./install";
