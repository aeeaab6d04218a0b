// The frame's view of the AI's live state: the AI feature installs its status reader here, and the
// data provider fills `live.ai`, `live.aiRoute`, `live.models`, `live.vault` and `live.keyRejected`
// from it. Until it does, the AI reads as off.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { useMounted } from "../useMounted";

export interface LiveAllowance {
  enabled: boolean;
  budgetMicros: number;
  spentMicros: number;
  remainingMicros: number;
  blocked: string | null;
  request: string;
}

export interface LiveAiRoute {
  kind: "own_key" | "trial" | "none";
  trial: LiveAllowance | null;
  provider?: string;
}

export interface LiveAiStatus {
  aiRoute: LiveAiRoute;
  models: { quick: string; deep: string };
  // The notes folder with its note count, or null without one.
  vault: { name: string; notes: number } | null;
}

export interface AiServices {
  // The route, the models and the notes folder; rejects outside the desktop application.
  readStatus(): Promise<LiveAiStatus>;
  // The route read again past the native cache.
  readRoute(fresh: boolean): Promise<LiveAiRoute>;
  // Whether the active provider's last key check said the key was refused.
  keyRejected(): boolean;
  // Called when the provider status or a key check changes.
  subscribe(listener: () => void): () => void;
  // Hosted-allowance usage reports; answers the promise of the unlisten function.
  onTrialUsage(callback: (usage: { costMicros: number; remainingMicros: number }) => void): Promise<() => void>;
}

const NONE: AiServices = {
  readStatus: () => Promise.reject(new Error("The AI is not available yet")),
  readRoute: async () => ({ kind: "none", trial: null }),
  keyRejected: () => false,
  subscribe: () => () => {},
  onTrialUsage: async () => () => {},
};

let current: AiServices = NONE;

export function aiServices(): AiServices {
  return current;
}

export function installAiServices(services: AiServices): () => void {
  const before = current;
  current = services;
  return () => {
    current = before;
  };
}

export interface AiLive {
  ai: boolean;
  aiRoute: LiveAiRoute | null;
  models: { quick: string; deep: string } | null;
  vault: LiveAiStatus["vault"];
  keyRejected: boolean;
  refresh(): Promise<void>;
  recheckAi(): Promise<void>;
}

const routeOn = (route: LiveAiRoute | null) => route !== null && (route.kind === "own_key" || route.kind === "trial");

// The AI's live state for the application context; reads nothing outside the desktop application.
// `refresh` reads the whole status record again; when reads overlap, the last one started wins.
export function useAiLive(desktop: boolean): AiLive {
  const services = current;
  const [status, setStatus] = useState<{ aiRoute: LiveAiRoute | null; models: LiveAiStatus["models"] | null; vault: LiveAiStatus["vault"] }>({
    aiRoute: null,
    models: null,
    vault: null,
  });
  const keyRejected = useSyncExternalStore(services.subscribe, services.keyRejected, services.keyRejected);
  const reads = useRef(0);
  const mounted = useMounted();
  const refresh = useCallback(async () => {
    if (!desktop) return;
    const n = ++reads.current;
    const s = await services.readStatus();
    if (mounted.current && n === reads.current) setStatus({ aiRoute: s.aiRoute, models: s.models, vault: s.vault ?? null });
  }, [desktop, services]);
  useEffect(() => {
    void refresh().catch(() => {});
    if (!desktop) return;
    const unlisten = services.onTrialUsage((usage) => {
      setStatus((s) =>
        s.aiRoute?.trial ? { ...s, aiRoute: { ...s.aiRoute, trial: { ...s.aiRoute.trial, remainingMicros: usage.remainingMicros } } } : s,
      );
    });
    return () => void unlisten.then((u) => u());
  }, [desktop, services, refresh]);
  const recheckAi = useCallback(async () => {
    if (!desktop) return;
    const route = await services.readRoute(true);
    setStatus((s) => (JSON.stringify(s.aiRoute) === JSON.stringify(route) ? s : { ...s, aiRoute: route }));
  }, [desktop, services]);
  return { ai: routeOn(status.aiRoute), aiRoute: status.aiRoute, models: status.models, vault: status.vault, keyRejected, refresh, recheckAi };
}
