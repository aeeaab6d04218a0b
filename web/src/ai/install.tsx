// Puts the AI layer in place of the frame's stand-ins: the live AI status reader, the No-AI flag for
// the frame's slots and the rule badge on Today.
import type { ReactNode } from "react";
import { FrameSlotsProvider, installAiServices, installFramePieces, installTodayPieces } from "../frame";
import { AiUseBadge } from "./PolicyCards";
import { useNoAi } from "./policy";
import { checkProviderKey, keyRejected, saveProviderKey, selectProvider, subscribeAiKeyState } from "./providers";
import { isProviderId } from "./registry";
import { onTrialUsage, readAiRoute, requestTrialAccess } from "./route";
import { readDesktopStatus } from "./status";
import { AiTestProbe, exposeAiTestHook } from "./testHook";

function NoAiSlot({ children }: { children: ReactNode }) {
  const noAi = useNoAi();
  return <FrameSlotsProvider value={{ noAi }}>{children}</FrameSlotsProvider>;
}

export function installAi(): () => void {
  void exposeAiTestHook();
  const undo = [
    installAiServices({
      readStatus: async () => {
        const s = await readDesktopStatus();
        return { aiRoute: s.aiRoute, models: s.models, vault: s.vault && { name: s.vault.name, notes: s.vault.notes } };
      },
      readRoute: (fresh) => readAiRoute({ fresh }),
      keyRejected,
      subscribe: subscribeAiKeyState,
      onTrialUsage,
      saveKey: async (provider, key) => {
        if (!isProviderId(provider)) throw new Error("Unknown AI provider");
        await saveProviderKey(provider, key);
        await selectProvider(provider);
        const check = await checkProviderKey(provider);
        return { ok: check.ok, detail: check.detail ?? null };
      },
      requestAccess: async () => {
        const answer = await requestTrialAccess(null);
        return answer.ok ? { ok: true } : answer;
      },
    }),
    installFramePieces({ slotProviders: [{ key: "no-ai", Component: NoAiSlot }], background: [{ key: "ai-test-probe", Component: AiTestProbe }] }),
    installTodayPieces({ AiUseBadge }),
  ];
  return () => {
    for (const u of undo.reverse()) u();
  };
}
