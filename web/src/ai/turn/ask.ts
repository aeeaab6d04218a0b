// The pure parts of the ask flow that the chat's owner runs before a turn: the rules list, the
// answered offers, the page the student was looking at, and the pictures a question may carry.
import { aiBlockReason, blockMessages, normalizeAiRule } from "../policy";
import type { Scope } from "./scope";
import { AssistantError } from "./wording";
import type { AttachmentPart } from "./request";
import type { Rule } from "./prompt";

// Every assessment whose rule (the student's or the outline's, else its own field) limits or forbids
// AI, then the outline rules of the same kind not already listed.
export function rulesList(
  assessments: readonly { unit: string; name: string; rule?: string | null; ai?: unknown }[],
  outlineRules: readonly { unit: string; name: string; ai: string }[] = [],
): Rule[] {
  const out: Rule[] = [];
  for (const a of assessments) {
    const rule = a.rule ? normalizeAiRule(a.rule) : normalizeAiRule(a.ai);
    if (rule === "not-allowed" || rule === "limited") out.push({ unit: a.unit, name: a.name, ai: rule });
  }
  for (const r of outlineRules) {
    if (r.ai !== "no" && r.ai !== "limited") continue;
    if (out.some((x) => x.unit === r.unit && x.name === r.name)) continue;
    out.push({ unit: r.unit, name: r.name, ai: r.ai === "no" ? "not-allowed" : "limited" });
  }
  return out;
}

export interface OfferCard {
  title: string;
  state: "pending" | "done" | "dismissed";
  // A picture offer, with whether the student wrote again after it.
  visual?: boolean;
  answeredLater?: boolean;
}

export function decisionsOf(cards: readonly OfferCard[]): { answer: "accepted" | "declined"; what: string }[] {
  const out: { answer: "accepted" | "declined"; what: string }[] = [];
  for (const c of cards) {
    const what = c.title.replace(/\?$/, "");
    if (c.state === "done") out.push({ answer: "accepted", what });
    else if (c.state === "dismissed" || (c.visual && c.answeredLater)) out.push({ answer: "declined", what });
  }
  return out;
}

export interface PageContext {
  label?: string | null;
  unit?: string | null;
  week?: number | null;
  file?: string | null;
  page?: number | string | null;
  text?: string | null;
  notesExcerpt?: string | null;
}

// The "What I'm looking at" text as an attachment part; null when it says nothing.
export function pageContextPart(c: PageContext): AttachmentPart | null {
  const head: string[] = [];
  if (c.unit) head.push(`Unit: ${c.unit}`);
  if (c.week != null) head.push(`Week: ${c.week}`);
  if (c.file) head.push(`File: ${c.file}`);
  if (c.page != null && c.page !== "") head.push(`Page or slide: ${c.page}`);
  const paragraphs = [head.join("\n")];
  if (c.text && c.text.trim() !== "") paragraphs.push(`Text on that page:\n${c.text}`);
  if (c.notesExcerpt && c.notesExcerpt.trim() !== "") paragraphs.push(`The student's own notes so far:\n${c.notesExcerpt}`);
  const text = paragraphs.filter((p) => p !== "").join("\n\n");
  if (text.trim() === "") return null;
  const page = typeof c.page === "number" ? c.page : null;
  return { name: c.label || "What I'm looking at", kind: "text", mediaType: "text/plain", source: { unit: c.unit ?? null, week: c.week ?? null, page }, text };
}

// The composer's pictures a turn takes: at most four, each a base64 data URL of an image.
export function composerImages(dataUrls: readonly string[]): { media_type: string; data: string }[] {
  const out: { media_type: string; data: string }[] = [];
  for (const url of dataUrls.slice(0, 4)) {
    const m = /^data:(image\/[a-z0-9.+-]+);base64,(.+)$/i.exec(url);
    if (m) out.push({ media_type: m[1]!.toLowerCase(), data: m[2]! });
  }
  return out;
}

// The question as the turn sends it: trimmed, "What's in this?" for attachments alone; null when
// there is nothing to ask.
export function questionText(text: string, attachments: number): string | null {
  const q = text.trim();
  if (q !== "") return q;
  return attachments > 0 ? "What's in this?" : null;
}

// The mode the student's own choice, the route and the question give.
export function askMode(o: { hosted: boolean; explicit?: "quick" | "deep" | null; point?: boolean; stored?: string | null }, auto: () => "quick" | "deep"): "quick" | "deep" {
  if (o.hosted) return "quick";
  if (o.explicit) return o.explicit;
  if (o.point) return "quick";
  if (o.stored === "deep") return "deep";
  return auto();
}

export const MODE_KEY = "tuvora-assistant-mode";
export const NO_AI_AVAILABLE = "Add your own AI key in Settings to ask about your units and notes.";
export const COULD_NOT_READ = "Couldn't read what goes with that question: ";

// The AI-use policy's refusal of a scope's unit or assessment, as the turn's error with code "ai_off";
// null when AI may be used there.
export function scopeRefusal(scope: Scope | null | undefined): AssistantError | null {
  if (!scope || scope.kind === "none") {
    const reason = aiBlockReason({});
    return reason ? new AssistantError(blockMessages[reason], 403, "ai_off") : null;
  }
  const reason = aiBlockReason({ unit: scope.unit, assessmentId: scope.assessmentId ?? null });
  return reason ? new AssistantError(blockMessages[reason], 403, "ai_off") : null;
}

// The saved memory notes a turn carries: newest first as given, none in No-AI mode, without those
// naming a unit whose AI use is off, at most 12.
export function memoryForTurn<T extends { units?: readonly string[] }>(notes: readonly T[]): T[] {
  if (aiBlockReason({}) === "no-ai-mode") return [];
  return notes.filter((n) => (n.units ?? []).every((u) => aiBlockReason({ unit: u }) === null)).slice(0, 12);
}
