// How a chat turn's failures reach the student: one error kind with a status and a code, the mapping
// from every failure a turn can meet to a sentence, and the wording of an answer cut off part way.
import { CanvasError, SUPPORT_EMAIL } from "../../frame";
import { AdapterError, ClaudeApiError } from "../errors";
import { isProviderId, providerMakers, refusalWording } from "../registry";
import { accessMessages, isAccessCode, trialDefaults } from "../route";

export const DESKTOP_ONLY = "Wemi needs the Tuvora desktop app";
export const NO_AI_KEY = "Add your own AI key in Settings";

// The persona's display name.
export const assistantName = "Wemi";

// The quick mode's fixed figures, for callers that size their own requests.
export const quickModel = Object.freeze({ id: "claude-sonnet-5", maxTokens: 16000, contextWindow: 200_000 });

// The largest request body the hosted allowance takes (its own record may lower or raise it).
export const maxBodyBytes = trialDefaults.maxBodyBytes;

export class AssistantError extends Error {
  readonly status: number;
  declare readonly code?: string;

  constructor(message: string, status: number, code?: string) {
    super(message);
    this.name = "AssistantError";
    this.status = status;
    if (code !== undefined) this.code = code;
  }
}

// A failure of the Canvas client, or a tool refused by the AI-use policy: the model gets it back as an
// error result and can carry on.
export const GENERIC_FAILURE = `Something went wrong in Tuvora. Try again, and if it keeps happening, quit and reopen Tuvora or email ${SUPPORT_EMAIL}.`;

function providerLabel(provider: string): string {
  return isProviderId(provider) ? providerMakers[provider] : provider;
}

// Any failure of a chat request as an AssistantError whose message is a sentence for the student.
// Never fails.
export function assistantError(error: unknown): AssistantError {
  if (error instanceof AssistantError) return error;
  if (error instanceof AdapterError) return new AssistantError(error.message, 400);
  if (error instanceof ClaudeApiError) {
    if (isAccessCode(error.code)) return new AssistantError(accessMessages[error.code]!, error.status, error.code);
    const provider = error.provider ?? "anthropic";
    if (provider !== "anthropic" || error.code === "billing") {
      const wording = isProviderId(provider) ? refusalWording(provider, error.status, error.code) : "";
      if (wording !== "") return new AssistantError(wording, error.status || 502, error.code);
      return new AssistantError(`${providerLabel(provider)} error (${error.status}): ${error.message}`, 502);
    }
    switch (error.status) {
      case 401:
        return new AssistantError("Claude rejected your API key. Check it in Settings", 401);
      case 403:
        return new AssistantError("This API key can't use that model", 403);
      case 429:
        return new AssistantError("Rate limited by the Claude API. Try again shortly.", 429);
      case 0:
        return new AssistantError("Couldn't reach the Claude API", 502);
    }
    if (error.status === 400 && error.message === NO_AI_KEY) return new AssistantError(NO_AI_KEY, 400);
    return new AssistantError(`Claude API error (${error.status}): ${error.message}`, 502);
  }
  if (error instanceof CanvasError) return new AssistantError(error.message, 502);
  console.error("chat turn failed", error);
  return new AssistantError(GENERIC_FAILURE, 500);
}

const TELLS_WHAT_TO_DO = /\b(try again|ask again|check|add|sign in|set a password|wait|remove|choose|reopen|reinstall|email|switch)\b/i;

// What the student reads when a turn failed after part of the answer had already appeared.
export function cutOffWording(message: string): string {
  const text = String(message ?? "").trim();
  if (text === "") return "That reply was cut off. Ask again to carry on.";
  const sentence = /[.!?]$/.test(text) ? text : `${text}.`;
  if (TELLS_WHAT_TO_DO.test(text)) return `That reply was cut off. ${sentence}`;
  const next = /couldn't reach/i.test(text) ? "Check your connection, then ask again." : "Ask again to carry on.";
  return `That reply was cut off. ${sentence} ${next}`;
}
