// The student's AI-use policy: No-AI mode, units with AI off and a rule per assessment. It lives in
// the web view's local storage, which every window of the application shares, and follows changes
// made in another window through the storage event.
import { useSyncExternalStore } from "react";
import { courseServices, readLocalJson, subscribers, watchLocal, writeLocalJson, type Assessment } from "../frame";

export const AI_RULES = ["not-allowed", "limited", "allowed-acknowledge", "allowed", "unknown"] as const;
export type AiRule = (typeof AI_RULES)[number];

export const POLICY_KEY = "tuvora-ai-policy";

export interface StoredRule {
  rule: AiRule;
  source: "student" | "outline";
  at: string;
}

export interface AiPolicy {
  noAi: boolean;
  unitsOff: string[];
  rules: Record<string, StoredRule>;
}

export type BlockReason = "no-ai-mode" | "unit-off" | "not-allowed";

export const blockMessages: Readonly<Record<BlockReason, string>> = {
  "no-ai-mode": "No-AI mode is on. Turn it off in Settings to use AI.",
  "unit-off": "AI is turned off for this unit.",
  "not-allowed": "This assessment does not allow AI.",
};

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

// An outline's value as a rule; "ok" depends on whether the student's university asks for AI use
// to be acknowledged.
export function normalizeAiRule(value: unknown): AiRule {
  if (typeof value !== "string") return "unknown";
  if ((AI_RULES as readonly string[]).includes(value)) return value as AiRule;
  if (value === "ok") return courseServices().university()?.aiAcknowledgement ? "allowed-acknowledge" : "allowed";
  if (value === "no") return "not-allowed";
  if (value === "limited") return "limited";
  return "unknown";
}

const unitCode = (code: string) => code.trim().toUpperCase();

function cleanUnits(list: unknown): string[] {
  if (!Array.isArray(list)) return [];
  const codes = list.filter((c): c is string => typeof c === "string").map(unitCode).filter((c) => c !== "");
  return [...new Set(codes)].sort();
}

export function defaultAiPolicy(): AiPolicy {
  return { noAi: false, unitsOff: [], rules: {} };
}

export function normalizeAiPolicy(v: unknown): AiPolicy {
  if (!isObject(v)) return defaultAiPolicy();
  const rules: Record<string, StoredRule> = {};
  if (isObject(v.rules)) {
    for (const [id, entry] of Object.entries(v.rules)) {
      if (id === "" || !isObject(entry)) continue;
      const rule = normalizeAiRule(entry.rule);
      if (rule === "unknown") continue;
      rules[id] = { rule, source: entry.source === "outline" ? "outline" : "student", at: typeof entry.at === "string" ? entry.at : "" };
    }
  }
  return { noAi: v.noAi === true, unitsOff: cleanUnits(v.unitsOff), rules };
}

let cached: AiPolicy | null = null;
const listeners = subscribers();
let stopWatching: (() => void) | null = null;

export function currentAiPolicy(): AiPolicy {
  if (!cached) cached = normalizeAiPolicy(readLocalJson(POLICY_KEY));
  return cached;
}

export function saveAiPolicy(policy: AiPolicy): void {
  cached = policy;
  writeLocalJson(POLICY_KEY, { v: 1, noAi: policy.noAi, unitsOff: policy.unitsOff, rules: policy.rules });
  listeners.notify();
}

export function subscribeAiPolicy(listener: () => void): () => void {
  if (!stopWatching)
    stopWatching = watchLocal(POLICY_KEY, () => {
      cached = normalizeAiPolicy(readLocalJson(POLICY_KEY));
      listeners.notify();
    });
  return listeners.subscribe(listener);
}

export function useAiPolicy(): AiPolicy {
  return useSyncExternalStore(subscribeAiPolicy, currentAiPolicy, currentAiPolicy);
}

export function useNoAi(): boolean {
  return useAiPolicy().noAi;
}

export function setNoAi(on: boolean): void {
  const p = currentAiPolicy();
  if (p.noAi !== on) saveAiPolicy({ ...p, noAi: on });
}

export function isUnitAiOn(code: string, policy: AiPolicy = currentAiPolicy()): boolean {
  return !policy.unitsOff.includes(unitCode(code));
}

export function setUnitAi(code: string, on: boolean): void {
  const c = unitCode(code);
  const p = currentAiPolicy();
  if (c === "" || p.unitsOff.includes(c) === !on) return;
  const unitsOff = on ? p.unitsOff.filter((u) => u !== c) : [...p.unitsOff, c].sort();
  saveAiPolicy({ ...p, unitsOff });
}

export function assessmentAiRule(assessment: Pick<Assessment, "id" | "ai"> | null | undefined, policy: AiPolicy = currentAiPolicy()): AiRule {
  if (!assessment) return "unknown";
  return policy.rules[assessment.id]?.rule ?? normalizeAiRule(assessment.ai);
}

// Answers whether the rule now stands. A student's own choice is never overwritten by an outline.
export function setAssessmentAiRule(id: string, rule: AiRule, source: "student" | "outline" = "student"): boolean {
  if (!id) return false;
  const p = currentAiPolicy();
  const stored = p.rules[id];
  if (source === "outline" && stored?.source === "student") return false;
  if (rule === "unknown") {
    if (!stored) return true;
    const rules = { ...p.rules };
    delete rules[id];
    saveAiPolicy({ ...p, rules });
    return true;
  }
  if (stored && stored.rule === rule && stored.source === source) return true;
  saveAiPolicy({ ...p, rules: { ...p.rules, [id]: { rule, source, at: new Date().toISOString() } } });
  return true;
}

export interface AiContext {
  unit?: string | null;
  assessmentId?: string | null;
  rule?: AiRule | null;
}

export function aiBlockReason(context: AiContext, policy: AiPolicy = currentAiPolicy()): BlockReason | null {
  if (policy.noAi) return "no-ai-mode";
  const unit = unitCode(context.unit ?? "");
  if (unit !== "" && policy.unitsOff.includes(unit)) return "unit-off";
  const rule = context.rule ?? (context.assessmentId ? policy.rules[context.assessmentId]?.rule : undefined);
  if (rule === "not-allowed") return "not-allowed";
  return null;
}

export const isAiAllowed = (context: AiContext) => aiBlockReason(context) === null;

export function useAiBlockReason(context: AiContext): BlockReason | null {
  return aiBlockReason(context, useAiPolicy());
}

export const useAiAllowed = (context: AiContext) => useAiBlockReason(context) === null;

// Asked before a request is sent: only the request's unit and assessment count.
export async function mayUseAi(request: { unit?: string | null; assessmentId?: string | null }): Promise<boolean> {
  return aiBlockReason({ unit: request.unit, assessmentId: request.assessmentId }) === null;
}

// Test support: forget the cached policy so the next read takes local storage again.
export function resetAiPolicyCache(): void {
  cached = null;
  stopWatching?.();
  stopWatching = null;
}
