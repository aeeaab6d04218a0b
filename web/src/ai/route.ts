// The interface's side of the route choice and the hosted allowance: wrappers of `ai_route`,
// `ai_trial_request` and `ai-trial-usage` that turn every failure into a plain value, the hosted
// request policy, the check that a request body fits the hosted route, and the access-code wording.
import { platformWording } from "../frame";
import { invoke, listen } from "../shell";
import { isProviderId } from "./registry";
import type { ProviderId } from "./types";

// The ten block reasons the native allowance can carry, by the names native code writes.
export const TRIAL_BLOCKS = [
  "disabled",
  "spent",
  "used_on_this_mac",
  "daily_ceiling",
  "inactive",
  "not_signed_in",
  "offline",
  "not_requested",
  "pending",
  "declined",
] as const;
export type TrialBlock = (typeof TRIAL_BLOCKS)[number];

export const REQUEST_STATES = ["none", "requested", "approved", "declined"] as const;
export type RequestState = (typeof REQUEST_STATES)[number];

export interface Allowance {
  enabled: boolean;
  model: string;
  maxTokens: number;
  maxBodyBytes: number;
  budgetMicros: number;
  spentMicros: number;
  remainingMicros: number;
  blocked: TrialBlock | null;
  request: RequestState;
  requestAgainAt: string | null;
}

export type RouteKind = "own_key" | "trial" | "none";

export interface AiRoute {
  kind: RouteKind;
  trial: Allowance | null;
  provider?: ProviderId;
}

export const noRoute: AiRoute = Object.freeze({ kind: "none", trial: null }) as AiRoute;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const amount = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v >= 0 ? v : 0);

export function normaliseAllowance(v: unknown): Allowance | null {
  if (!isObject(v)) return null;
  const blocked = (TRIAL_BLOCKS as readonly unknown[]).includes(v.blocked) ? (v.blocked as TrialBlock) : null;
  const request = (REQUEST_STATES as readonly unknown[]).includes(v.request) ? (v.request as RequestState) : "none";
  const again = typeof v.requestAgainAt === "string" && !Number.isNaN(Date.parse(v.requestAgainAt)) ? v.requestAgainAt : null;
  return {
    enabled: v.enabled === true,
    model: typeof v.model === "string" ? v.model : "",
    maxTokens: amount(v.maxTokens),
    maxBodyBytes: amount(v.maxBodyBytes),
    budgetMicros: amount(v.budgetMicros),
    spentMicros: amount(v.spentMicros),
    remainingMicros: amount(v.remainingMicros),
    blocked,
    request,
    requestAgainAt: again,
  };
}

export function normaliseRoute(answer: unknown): AiRoute {
  if (!isObject(answer) || (answer.kind !== "own_key" && answer.kind !== "trial" && answer.kind !== "none")) return noRoute;
  const route: AiRoute = { kind: answer.kind, trial: normaliseAllowance(answer.trial) };
  if (isProviderId(answer.provider)) route.provider = answer.provider;
  return route;
}

// Never fails: any failure reads as no route.
export async function readAiRoute(options: { withTrial?: boolean; fresh?: boolean } = {}): Promise<AiRoute> {
  try {
    const args = options.withTrial || options.fresh ? { withTrial: options.withTrial === true, fresh: options.fresh === true } : undefined;
    return normaliseRoute(await invoke<unknown>("ai_route", args));
  } catch {
    return noRoute;
  }
}

export interface TrialPolicy {
  model: string;
  maxTokens: number;
  maxBodyBytes: number;
  maxImages: number;
  imageMaxEdge: number;
  imageMaxBase64Bytes: number;
  allowPdfBase64: boolean;
  allowBetas: boolean;
  cacheTtl: string;
}

export const trialDefaults: Readonly<TrialPolicy> = Object.freeze({
  model: "claude-sonnet-5",
  maxTokens: 8192,
  maxBodyBytes: 400_000,
  maxImages: 2,
  imageMaxEdge: 1568,
  imageMaxBase64Bytes: 300_000,
  allowPdfBase64: false,
  allowBetas: false,
  cacheTtl: "5m",
});

export function trialPolicy(allowance: Allowance | null): TrialPolicy {
  const p = { ...trialDefaults };
  if (!allowance) return p;
  if (allowance.model !== "") p.model = allowance.model;
  if (allowance.maxTokens > 0) p.maxTokens = allowance.maxTokens;
  if (allowance.maxBodyBytes > 0) p.maxBodyBytes = allowance.maxBodyBytes;
  return p;
}

// The provider a turn should use: the one asked for, else Anthropic on the hosted route, else the
// own-key route's provider when the caller named none at all.
export function routeProvider(route: AiRoute, provider?: ProviderId | "" | null): ProviderId | null {
  if (provider) return provider;
  if (route.kind === "trial") return "anthropic";
  if (provider === undefined && route.kind === "own_key") return route.provider ?? "anthropic";
  return null;
}

export function requestState(allowance: Allowance | null): RequestState {
  if (!allowance) return "none";
  if (allowance.request !== "none") return allowance.request;
  if (allowance.blocked === "pending") return "requested";
  if (allowance.blocked === "declined") return "declined";
  return "none";
}

export type TrialRequestAnswer = { ok: true; request: RequestState } | { ok: false; code: string };

export async function requestTrialAccess(note?: string | null): Promise<TrialRequestAnswer> {
  const trimmed = typeof note === "string" ? note.trim() : "";
  try {
    const a = await invoke<unknown>("ai_trial_request", { note: trimmed === "" ? null : trimmed.slice(0, 500) });
    const request = isObject(a) ? a.request : a;
    return (REQUEST_STATES as readonly unknown[]).includes(request) ? { ok: true, request: request as RequestState } : { ok: false, code: "unavailable" };
  } catch (e) {
    const code = e instanceof Error ? e.message : "unavailable";
    return { ok: false, code: code || "unavailable" };
  }
}

export interface TrialUsage {
  costMicros: number;
  remainingMicros: number;
}

export function onTrialUsage(callback: (usage: TrialUsage) => void): Promise<() => void> {
  return Promise.resolve(listen<TrialUsage>("ai-trial-usage", callback));
}

export interface TrialBodyProblem {
  code: "trial_body" | "trial_too_large";
  detail: string;
}

const TOP_LEVEL = new Set(["model", "max_tokens", "system", "messages", "tools", "tool_choice", "output_config", "stream", "stop_sequences", "temperature"]);

// Every object inside a value, depth first, each before its members.
function* objectsIn(v: unknown): Generator<Record<string, unknown>> {
  if (Array.isArray(v)) {
    for (const x of v) yield* objectsIn(x);
  } else if (isObject(v)) {
    yield v;
    for (const x of Object.values(v)) yield* objectsIn(x);
  }
}

// The problems of a request body for the hosted route, in a fixed order; empty when it fits.
export function checkTrialBody(body: Record<string, unknown>, betas: readonly string[], policy: TrialPolicy): TrialBodyProblem[] {
  const out: TrialBodyProblem[] = [];
  const problem = (detail: string) => out.push({ code: "trial_body", detail });
  if (betas.length > 0 && !policy.allowBetas) problem(`anthropic-beta is not allowed: ${betas.join(", ")}`);
  if (body.model !== policy.model) problem(`model must be ${policy.model}`);
  for (const key of Object.keys(body)) if (!TOP_LEVEL.has(key)) problem(`${key} is not allowed`);
  if ("stream" in body && body.stream !== true) problem("stream must be true");
  if ("output_config" in body) {
    if (!isObject(body.output_config)) problem("output_config must be an object");
    else for (const key of Object.keys(body.output_config)) if (key !== "effort") problem(`output_config.${key} is not allowed`);
  }
  if ("tools" in body) {
    if (!Array.isArray(body.tools)) problem("tools must be a list");
    else
      for (const tool of body.tools)
        if (isObject(tool) && "type" in tool && tool.type !== "custom") problem(`server tool ${String(tool.type)} is not allowed`);
  }
  let images = 0;
  for (const o of objectsIn(body.messages)) {
    const source = isObject(o.source) ? o.source : {};
    if (o.type === "image") {
      images++;
      if (source.type === "base64") {
        if (typeof source.data !== "string" || source.data.length > policy.imageMaxBase64Bytes)
          problem(`image is over ${policy.imageMaxBase64Bytes} bytes of base64`);
      } else problem(`image source ${String(source.type)} is not allowed`);
    } else if (o.type === "document") {
      if (source.type === "text") continue;
      if (source.type === "base64" && source.media_type === "application/pdf") {
        if (!policy.allowPdfBase64) problem("a PDF attachment is not allowed during the trial");
      } else problem(`document source ${String(source.type)} is not allowed`);
    }
  }
  if (images > policy.maxImages) problem(`${images} images, the trial allows ${policy.maxImages}`);
  for (const o of objectsIn(body)) {
    if (!("cache_control" in o)) continue;
    const c = o.cache_control;
    const fits =
      isObject(c) && c.type === "ephemeral" && Object.keys(c).every((k) => k === "type" || k === "ttl") && (!("ttl" in c) || c.ttl === policy.cacheTtl);
    if (!fits) problem(`cache_control must be ephemeral with no ttl or ttl ${policy.cacheTtl}`);
  }
  const size = new TextEncoder().encode(JSON.stringify(body)).length;
  if (size > policy.maxBodyBytes) out.push({ code: "trial_too_large", detail: `${size} bytes, the trial allows ${policy.maxBodyBytes}` });
  return out;
}

// The wording of a failure whose code is one of these keys.
export const accessMessages: Readonly<Record<string, string>> = {
  trial_spent: "Your Tuvora access is used up. Add your own key in Settings to keep going.",
  trial_disabled: "Tuvora access is paused right now. Add your own key in Settings to keep going.",
  used_on_this_mac: platformWording("This Mac has already had Tuvora access on another account."),
  daily_ceiling: "Tuvora access has hit today's limit for everyone. Try again tomorrow, or add your own key.",
  trial_too_large: "That is bigger than Tuvora access allows. Remove an attachment, or add your own key.",
  trial_body: "Tuvora access can't send that request. Add your own key in Settings to use it.",
  trial_reconnect: "Reconnecting your account. Try again in a moment.",
  not_approved:
    "Your request for Tuvora access hasn't been approved yet. You'll get an email when it is, or add your own key in Settings.",
  inactive: "Your Tuvora account is switched off, so Tuvora access is too. Add your own key in Settings.",
  rate_limited: "Too many requests on Tuvora access just now. Wait a minute and try again.",
  not_signed_in: "Sign in to Tuvora to use Tuvora access, or add your own key in Settings.",
  unauthorized: "Sign in to Tuvora again to use Tuvora access, or add your own key in Settings.",
  upstream: "Anthropic had a problem answering. Try again in a moment.",
  unavailable: "Tuvora access isn't available right now. Try again later, or add your own key in Settings.",
  no_key: "Add your own AI key in Settings",
};

export const accessTexts = {
  deepNeedsKey: "Deep think needs your own key.",
  skipKey: "Use Tuvora access for now",
  markerTrialNote: "Marked with the quick model on Tuvora access, so treat the range as wider.",
} as const;

export function isAccessCode(code: unknown): code is string {
  return typeof code === "string" && Object.prototype.hasOwnProperty.call(accessMessages, code);
}
