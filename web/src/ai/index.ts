// The AI feature's public surface: the chat stream client, the provider request adapters, the
// errors a chat request can fail with, and the shapes that travel through it; the provider
// registry, the route and hosted-allowance rules, the AI-use policy, log and statement.
export { streamChat, END_GRACE_MS, type StreamOptions } from "./stream";
export { MessageAssembler } from "./assembler";
export { ClaudeApiError, AdapterError, errorTypeStatus } from "./errors";
export {
  providerAdapter,
  AnthropicEventWriter,
  GeminiTranslator,
  ResponsesTranslator,
  toGeminiRequest,
  toResponsesRequest,
  carryBlock,
  readCarry,
  CARRY_PREFIX,
  MADE_UP_CALL_PREFIX,
  type AdapterOptions,
  type ResponsesProvider,
} from "./adapters";
export { claudeStream, type ClaudeEvent, type ClaudeStreamArgs } from "./api";
export {
  PROVIDERS,
  type AnthropicRequest,
  type ChatMessage,
  type ChatProgress,
  type ContentBlock,
  type FinalMessage,
  type OnProgress,
  type ProviderAdapter,
  type ProviderId,
  type StreamEvent,
  type StreamTranslator,
  type ToolDefinition,
} from "./types";
export * from "./registry";
export {
  emptyProvidersStatus,
  normalizeProvidersStatus,
  providersStatus,
  providersStatusLoaded,
  subscribeProvidersStatus,
  useProvidersStatus,
  loadProvidersStatus,
  saveProviderKey,
  clearProviderKey,
  selectProvider,
  selectModel,
  activeProvider,
  checkProviderKey,
  keyCheckResults,
  subscribeKeyChecks,
  runKeyCheck,
  forgetKeyCheck,
  keyCheckFor,
  useKeyCheck,
  keyRejected,
  type ProvidersStatus,
  type ProviderEntry,
  type KeyCheck,
  type KeyCheckResult,
  type FixNext,
} from "./providers";
export * from "./route";
export { readDesktopStatus, type DesktopStatus } from "./status";
export { installAiNotes, aiNotes, workspaceOf, findWorkspace, NotesFolderError, NO_NOTES_FOLDER, type AiNotes, type NotesSummary, type NotesWorkspace } from "./notes";
export {
  AI_RULES,
  POLICY_KEY,
  blockMessages,
  normalizeAiRule,
  normalizeAiPolicy,
  defaultAiPolicy,
  currentAiPolicy,
  saveAiPolicy,
  subscribeAiPolicy,
  useAiPolicy,
  useNoAi,
  setNoAi,
  isUnitAiOn,
  setUnitAi,
  assessmentAiRule,
  setAssessmentAiRule,
  aiBlockReason,
  isAiAllowed,
  useAiBlockReason,
  useAiAllowed,
  mayUseAi,
  type AiRule,
  type AiPolicy,
  type AiContext,
  type BlockReason,
  type StoredRule,
} from "./policy";
export { AiRuleText, AiRuleBadge, AiUseBadge, NoAiModeCard, AiByUnitCard, ruleTexts } from "./PolicyCards";
export {
  aiUseTools,
  clipText,
  makeAiUseEntry,
  entryProvider,
  readAiUseEntry,
  modelDisplayName,
  addAiUse,
  readAiUse,
  aiStatement,
  statementFileText,
  writeAiStatement,
  type AiUseEntry,
  type AiUseInput,
  type AiUseAssessment,
  type AiUseAdded,
  type StatementAssessment,
  type StatementWritten,
} from "./aiUse";
export { AiUseLogCard, AiUseSheet, gatherAiUse, type AiUseRow } from "./AiUseCards";
export {
  accessState,
  isAccessPending,
  formatUsd,
  useAiRoute,
  useAccessPending,
  AccessSection,
  AccessPrompt,
  AccessReason,
  requestFailureMessages,
  blockedMessages,
  accessReasons,
  type AccessState,
  type AccessSectionProps,
  type AccessPromptProps,
} from "./access";
export { AiSetup, AiSetupWizard, AiSetupSettings, ProviderPicker, ProviderKeyPanel, ProviderModelPicker, ClaudeModelsNote, type RouteChange } from "./setup";
export { AiConnectionCard, AiSettingsPage, ModelsCard, ClaudeModelsCard, aiConnectionSources } from "./settingsPage";
export { installAi } from "./install";
export * from "./turn";
export * from "./chats";
export * from "./marking";
export * from "./assistant";
export { projectFolderService } from "./projects";
export { installArtifactPieces, type ArtifactPieces } from "./artifacts";
export { confirmSend, ConfirmSendHost, type SendItem } from "./confirmSend";
