// One chat turn with Wemi: the request, its prompt and tools, the tool loop, attachments and the
// wording of failures.
export { DataFence, fenceTag, FENCE_REMOVED } from "./fence";
export { AssistantError, assistantError, cutOffWording, assistantName, quickModel, maxBodyBytes, DESKTOP_ONLY, NO_AI_KEY, GENERIC_FAILURE } from "./wording";
export { chooseMode, focusFromQuestion, type Mode, type Focus } from "./mode";
export { scopeFromPage, scopeKey, scopeLabel, scopeMaterial, scopeText, sizeWording, type Scope, type PageData, type ScopeMaterial } from "./scope";
export { PAGE_MAP, systemPrompt, contextText, memoryText, projectMemoryText, memoryPreamble, ruleLines, MEMORY_REPLY, type Rule, type MemoryNote } from "./prompt";
export { chooseTools, runTool, gate, projectPath, isToolFailure, assignmentFolderOf } from "./tools";
export { mediaTypeOf } from "./media";
export { toolActivity } from "./definitions";
export { cleanField, parseProposal, proposalTitle, visualTexts, ProposalError, type Proposal } from "./proposals";
export { installTurnServices, turnServices, extractText, EXTRACTION_MISSING, type TurnServices, type ProjectFile, type ProjectFolder, type AssignmentMaterial, type OfferActions, type OfferContext, type OfferDone, type ToolHandler, type ExtractedText, type ArtifactOperation, type ArtifactEntry, type ArtifactApplied } from "./services";
export { askAssistant, runChatTurn, buildTurnRequest, MAX_ROUNDS, TOO_MANY_STEPS } from "./turn";
export type { TurnRequest, TurnResult, TurnEvent, TurnMessage, AttachmentPart, AttachmentKind, Citation } from "./request";
export {
  attachFile,
  attachPaste,
  isLongPaste,
  attachmentRef,
  chipFromRef,
  refill,
  attachmentAvailable,
  attachmentBytes,
  toRequestPart,
  chipMeta,
  shrinkImage,
  base64Of,
  weekIn,
  clearAttachmentSession,
  forgetAttachment,
  attachLimits,
  sizeEstimate,
  pagesWording,
  attachmentKind,
  attachmentMediaType,
  KIND_LABELS,
  AttachError,
  type ChatAttachment,
} from "./attachments";
export { rulesList, scopeRefusal, memoryForTurn, decisionsOf, pageContextPart, composerImages, questionText, askMode, MODE_KEY, NO_AI_AVAILABLE, COULD_NOT_READ, type PageContext, type OfferCard } from "./ask";
