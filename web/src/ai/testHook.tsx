// Test builds only (the ones that answer `test_caller`): the end-to-end tests reach the AI layer's
// operations and read what the frame was given, since they cannot import the page's modules.
import { useEffect } from "react";
import { useApp, useAssistantOpen, useFrameSlots } from "../frame";
import { invoke, isDesktop } from "../shell";
import { addAiUse, readAiUse, writeAiStatement } from "./aiUse";
import * as chats from "./chats";
import { aggregate, markingDeps, markWork, saveMarking } from "./marking";
import { workspaceOf } from "./notes";
import { currentAiPolicy, setAssessmentAiRule, setNoAi, setUnitAi } from "./policy";
import { keyCheckFor, loadProvidersStatus, runKeyCheck } from "./providers";
import { askAssistant, attachFile, base64Of, buildTurnRequest, shrinkImage, toRequestPart } from "./turn";

declare global {
  interface Window {
    __TUVORA_TEST_AI__?: Record<string, unknown>;
  }
}

let allowed = false;

// Each operation answers `{ value }` or `{ error }`, so a refusal reaches the test as its message.
function dataOnly(ops: Record<string, (...args: never[]) => unknown>) {
  return Object.fromEntries(
    Object.entries(ops).map(([name, fn]) => [
      name,
      async (...args: unknown[]) => {
        try {
          return { value: await (fn as (...a: unknown[]) => unknown)(...args) };
        } catch (e) {
          return { error: (e as Error).message };
        }
      },
    ]),
  );
}

export async function exposeAiTestHook(): Promise<void> {
  if (!isDesktop()) return;
  try {
    await invoke("test_caller");
  } catch {
    return;
  }
  allowed = true;
  window.__TUVORA_TEST_AI__ = {
    ...window.__TUVORA_TEST_AI__,
    runKeyCheck,
    keyCheckFor,
    loadProvidersStatus,
    setNoAi,
    setUnitAi,
    setAssessmentAiRule,
    currentAiPolicy,
    addAiUse,
    readAiUse,
    writeAiStatement,
    workspaceOf,
    // The chats and memory stores, and marking with the real services; failures come back as data.
    chats: dataOnly({
      saveChat: chats.saveChat,
      readChat: chats.readChat,
      listChats: chats.listChats,
      searchChatsDeep: chats.searchChatsDeep,
      removeChat: chats.removeChat,
      listMemories: chats.listMemories,
      saveMemory: (draft: chats.MemoryDraft, at: string) => chats.saveMemory(draft, new Date(at)),
      setIncognito: async (on: boolean) => chats.setIncognito(on),
    }),
    // For the benchmarks: the pure steps, timed in the page.
    distilChat: chats.distilChat,
    aggregate,
    markWork: async (request: Parameters<typeof markWork>[0], samples?: number) => {
      try {
        const result = await markWork({ ...request, samples }, {}, markingDeps());
        return { result, saved: await saveMarking(request.workspaceDir, result) };
      } catch (e) {
        return { error: (e as Error).message };
      }
    },
  };
  // One chat turn through the real route; the answer and its events come back as plain data.
  window.__TUVORA_TEST__ = {
    ...window.__TUVORA_TEST__,
    askAssistant: async (request: Parameters<typeof askAssistant>[0]) => {
      const events: unknown[] = [];
      try {
        const result = await askAssistant(request, (e) => events.push(e));
        return { result, events };
      } catch (e) {
        const error = e as { message?: string; status?: number; code?: string };
        return { error: { message: error.message, status: error.status, code: error.code }, events };
      }
    },
    shrinkImage,
    // For the turn benchmark: the assembly alone, and the attachments' encoding.
    buildTurnRequest,
    base64Of,
    // Attaches a file and hands back the attachment and its request part.
    attachFile: async (file: { name: string; bytes: number[]; type?: string }, ctx: Parameters<typeof attachFile>[1]) => {
      try {
        const att = await attachFile({ ...file, bytes: new Uint8Array(file.bytes) }, ctx);
        return { att, part: await toRequestPart(att) };
      } catch (e) {
        return { error: (e as Error).message };
      }
    },
  };
}

// Keeps the frame's live AI state and slots where the tests can read them.
export function AiTestProbe() {
  const { live, refresh, recheckAi } = useApp();
  const { noAi } = useFrameSlots();
  const { openAssistant } = useAssistantOpen();
  useEffect(() => {
    if (!allowed) return;
    window.__TUVORA_TEST_AI__ = {
      ...window.__TUVORA_TEST_AI__,
      // A hand-off to Wemi as another screen makes one (a scope, a draft, files).
      openAssistant,
      live: { ai: live.ai, aiRoute: live.aiRoute ?? null, models: live.models ?? null, vault: live.vault, keyRejected: live.keyRejected ?? false },
      noAi: noAi === true,
      recheckAi,
      refresh,
    };
  });
  return null;
}
