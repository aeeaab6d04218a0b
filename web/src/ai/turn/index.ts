// One chat turn with Wemi: the request, its prompt and tools, the tool loop, attachments and the
// wording of failures.
export { DataFence, fenceTag, FENCE_REMOVED } from "./fence";
export { AssistantError, CanvasError, assistantError, cutOffWording, assistantName, quickModel, maxBodyBytes, DESKTOP_ONLY, NO_AI_KEY, GENERIC_FAILURE } from "./wording";
