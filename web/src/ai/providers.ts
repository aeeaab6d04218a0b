// The provider status the screens share, the wrappers of the native provider commands and the key
// check, and the per-provider cache of key-check results.
import { useEffect, useState, useSyncExternalStore } from "react";
import { subscribers } from "../frame";
import { invoke, isDesktop } from "../shell";
import { isProviderId, keyCheckFix, type Fix } from "./registry";
import { PROVIDERS, type ProviderId } from "./types";

export interface ProviderEntry {
  id: ProviderId;
  hasKey: boolean;
  model: string | null;
}

export interface ProvidersStatus {
  active: ProviderId | null;
  selected: ProviderId | null;
  providers: ProviderEntry[];
}

export function emptyProvidersStatus(): ProvidersStatus {
  return { active: null, selected: null, providers: PROVIDERS.map((id) => ({ id, hasKey: false, model: null })) };
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

// Rebuilds a native answer in the fixed provider order; an active provider without a key is no
// active provider.
export function normalizeProvidersStatus(answer: unknown): ProvidersStatus {
  if (!isObject(answer)) return emptyProvidersStatus();
  const listed = Array.isArray(answer.providers) ? answer.providers.filter(isObject) : [];
  const providers = PROVIDERS.map((id) => {
    const e = listed.find((x) => x.id === id);
    return { id, hasKey: e?.hasKey === true, model: typeof e?.model === "string" && e.model !== "" ? e.model : null };
  });
  const selected = isProviderId(answer.selected) ? answer.selected : null;
  const active = isProviderId(answer.active) && providers.find((p) => p.id === answer.active)?.hasKey ? answer.active : null;
  return { active, selected, providers };
}

let current = emptyProvidersStatus();
let loaded = false;
const statusListeners = subscribers();

export const providersStatus = () => current;
export const providersStatusLoaded = () => loaded;
export const subscribeProvidersStatus = statusListeners.subscribe;

// The shared status, and whether it is ready: at once outside the desktop application; inside it,
// once the first load this hook starts has settled, whether or not it succeeded.
export function useProvidersStatus(): { status: ProvidersStatus; ready: boolean } {
  const status = useSyncExternalStore(statusListeners.subscribe, providersStatus, providersStatus);
  const desktop = isDesktop();
  const [settled, setSettled] = useState(false);
  useEffect(() => {
    if (!desktop) return;
    let live = true;
    void loadProvidersStatus()
      .catch(() => null)
      .then(() => live && setSettled(true));
    return () => {
      live = false;
    };
  }, [desktop]);
  return { status, ready: !desktop || settled };
}

async function store(cmd: string, args?: Record<string, unknown>): Promise<ProvidersStatus> {
  const answer = await invoke<unknown>(cmd, args);
  current = normalizeProvidersStatus(answer);
  loaded = true;
  statusListeners.notify();
  return current;
}

export const loadProvidersStatus = () => store("ai_providers_status");
export const saveProviderKey = (provider: ProviderId, key: string) => store("ai_key_set", { provider, key });
export const clearProviderKey = (provider: ProviderId) => store("ai_key_clear", { provider });
export const selectProvider = (provider: ProviderId) => store("ai_provider_select", { provider });
export const selectModel = (provider: ProviderId, model: string | null) => store("ai_model_select", { provider, model });

// The active provider once the status has been read; undefined before.
export function activeProvider(): ProviderId | null | undefined {
  return loaded ? current.active : undefined;
}

export interface KeyCheck {
  ok: boolean;
  detail?: string;
  models: string[];
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : typeof e === "string" ? e : String(e));

// A failed command still answers, with its message as the detail.
export async function checkProviderKey(provider: ProviderId): Promise<KeyCheck> {
  try {
    const a = await invoke<unknown>("ai_key_check", { provider });
    const r = isObject(a) ? a : {};
    const out: KeyCheck = { ok: r.ok === true, models: Array.isArray(r.models) ? r.models.filter((m): m is string => typeof m === "string") : [] };
    if (typeof r.detail === "string") out.detail = r.detail;
    return out;
  } catch (e) {
    return { ok: false, detail: messageOf(e), models: [] };
  }
}

export type FixNext = "replace" | "retry" | "both";

export interface KeyCheckResult {
  at: number;
  ok: boolean;
  models: string[];
  fix: (Fix & { next: FixNext }) | null;
  rejected: boolean;
}

const results = new Map<ProviderId, KeyCheckResult>();
const checkListeners = subscribers();
let resultsVersion = 0;

function put(provider: ProviderId, result: KeyCheckResult) {
  results.set(provider, result);
  resultsVersion++;
  checkListeners.notify();
}

export const keyCheckResults = (): ReadonlyMap<ProviderId, KeyCheckResult> => results;
export const subscribeKeyChecks = checkListeners.subscribe;

export async function runKeyCheck(provider: ProviderId): Promise<KeyCheckResult> {
  if (!isDesktop()) {
    const result: KeyCheckResult = {
      at: Date.now(),
      ok: false,
      models: [],
      rejected: false,
      fix: { title: "This needs the Tuvora desktop app.", body: "Open Tuvora on your Mac to test your key.", next: "retry" },
    };
    put(provider, result);
    return result;
  }
  const check = await checkProviderKey(provider);
  const detail = check.detail ?? null;
  const next: FixNext = detail === "rejected" || detail === "no_key" ? "replace" : detail === "billing" ? "both" : "retry";
  const result: KeyCheckResult = {
    at: Date.now(),
    ok: check.ok,
    models: check.models,
    fix: check.ok ? null : { ...keyCheckFix(provider, detail), next },
    rejected: detail === "rejected",
  };
  put(provider, result);
  return result;
}

export function forgetKeyCheck(provider: ProviderId = "anthropic"): void {
  if (results.delete(provider)) resultsVersion++;
  checkListeners.notify();
}

function subscribeBoth(fn: () => void): () => void {
  const a = checkListeners.subscribe(fn);
  const b = statusListeners.subscribe(fn);
  return () => {
    a();
    b();
  };
}

// The given provider's cached result, else the active provider's (Anthropic when none is active).
export function keyCheckFor(provider?: ProviderId): KeyCheckResult | null {
  if (provider) return results.get(provider) ?? null;
  return results.get(current.active ?? "anthropic") ?? null;
}

export function useKeyCheck(provider?: ProviderId): KeyCheckResult | null {
  const version = () => `${resultsVersion}:${current.active ?? ""}`;
  useSyncExternalStore(subscribeBoth, version, version);
  return keyCheckFor(provider);
}

// Whether the last check of the active provider's key said the provider refused it.
export function keyRejected(): boolean {
  return keyCheckFor()?.rejected === true;
}
export { subscribeBoth as subscribeAiKeyState };

// Test support: back to the state of a fresh page.
export function resetProvidersState(): void {
  current = emptyProvidersStatus();
  loaded = false;
  results.clear();
  resultsVersion++;
}
