// The assistant in the main window: its one state store and the panel with the chat.
export {
  AssistantProvider,
  IncognitoDefault,
  useAssistant,
  useAssistantBusy,
  useOptionalAssistant,
  MODES,
  DELTA_MS,
  GETTING_READY,
  SOME_NOT_ATTACHED,
  STILL_ANSWERING,
  type AssistantValue,
  type AskOptions,
  type ChatMessage as AssistantMessage,
  type AiMessage,
  type UserMessage,
  type ErrorMessage,
  type ProposalMessage,
  type TurnStatus,
  type TurnEngine,
  type Handoff,
} from "./state";
export { AssistantPanel } from "./AssistantPanel";
export { ChatView, greeting, nearEnd, FOLLOW_PX, FOOTER_NOTE } from "./ChatView";
export { Composer, placeholderFor, MAX_PICTURES, BOX_MAX_PX, boxHeight, type ComposerProps } from "./composer";
export { installChatTalk, answerTo as talkAnswerTo, type TalkSource, type TalkView, type TalkAnswer } from "./talk";
export { installDictation, availabilityReason, dictatedText, elapsedText, DICTATION_LOCALE, type DictationService, type DictationAvailability } from "./dictation";
export { MessageList, TurnLine, lookupsLabel, memoriesLabel } from "./messages";
export { ThinkingLine, thinkingLines, charDelay, THINKING_LINES, HOLD_MS, EXIT_MS, type ThinkingKind } from "./ThinkingLine";
export { DistilCard, AssistantMemorySection } from "./MemoryPieces";
export { StarterChips } from "./StarterChips";
export { AssistantButton, ASK_LABEL } from "./AssistantButton";
export { CompanionLend, companionLine, companionView, makeCompanionAssistant, COMPANION_SHOWN } from "./companion";
export { WemiPage, NO_AI_HIDDEN } from "./WemiPage";
export { ArtifactChips } from "./ArtifactChips";
export { storedPanelWidth, panelMax, drawnPanelWidth, sidebarShows, groupChats, isWide, type ChatGroup } from "./pageLayout";
export { checkAppLink } from "./links";
export { ChatText, insertMarks, sourceLabel, sourceList, sourceMarks, installPointReplyText, type SourceMark, type SourceEntry } from "./chatText";
export { BriefView, briefToText, isBriefHtml } from "./brief";
export { AskBox, startersThatFit, STARTER_GAP } from "./AskBox";
export { startersFor, askMePhrase, greetingTexts, type Starter as AskStarter } from "./starters";
export { TypedGreeting } from "./TypedGreeting";
