// The assistant lent to the companion hub: its chat in the companion windows' shape, and asking,
// stopping and answering offers on the student's behalf. The view is kept in a small store so that
// streaming an answer wakes only the hub, not every reader of the frame's slots.
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { FrameSlotsProvider, type CompanionAssistant, type CompanionAssistantView, type CompanionChatLine } from "../../frame";
import { proposalTitle, scopeRefusal } from "../turn";
import { useAssistant, type AssistantValue, type ChatMessage } from "./state";

// The companion windows show this many of the newest messages.
export const COMPANION_SHOWN = 4;
const SETUP_OPENINGS = ["Add your own AI key in Settings", "Wemi needs the Tuvora desktop app"];

export function companionLine(m: ChatMessage): CompanionChatLine {
  switch (m.role) {
    case "user": {
      const line: CompanionChatLine = { role: "user", text: m.text, withImage: (m.images?.length ?? 0) > 0 };
      if (m.pointId) line.pointId = m.pointId;
      return line;
    }
    case "ai": {
      const line: CompanionChatLine = { role: "ai", text: m.text, streaming: m.streaming };
      if (m.artifacts && m.artifacts.length > 0) line.made = m.artifacts;
      return line;
    }
    case "error": {
      const line: CompanionChatLine = { role: "error", text: m.text, setup: SETUP_OPENINGS.some((o) => m.text.startsWith(o)) };
      if (m.cutOff) line.cutOff = true;
      return line;
    }
    case "proposal":
      return {
        role: "proposal",
        text: proposalTitle(m.proposal),
        id: m.proposal.id,
        why: m.proposal.why,
        state: m.state,
        result: m.result ?? null,
        error: m.error ?? null,
      };
  }
}

export function companionView(a: AssistantValue): CompanionAssistantView {
  return {
    lines: a.chat.slice(-COMPANION_SHOWN).map(companionLine),
    earlier: a.chat.length > COMPANION_SHOWN,
    busy: a.busy,
    pending: a.busy && a.pending ? { state: a.pending.state === "searching" ? "searching" : "working", label: a.pending.label } : null,
    live: a.live,
    incognito: a.incognito,
    conversationId: a.conversationId,
  };
}

export function makeCompanionAssistant(): { lend: CompanionAssistant; set: (a: AssistantValue) => void } {
  let current: AssistantValue | null = null;
  let view: CompanionAssistantView | null = null;
  let viewKey = "";
  const listeners = new Set<() => void>();
  const lend: CompanionAssistant = {
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    view: () => view,
    refusal: () => (current ? (scopeRefusal(current.scope)?.message ?? null) : null),
    ask: async (text, options) => {
      const a = current;
      if (!a) return "refused";
      let attachments: Awaited<ReturnType<AssistantValue["attachBytes"]>> = [];
      if (options.files && options.files.length > 0) {
        try {
          attachments = await a.attachBytes(options.files);
        } catch (error) {
          return { attachError: error instanceof Error && error.message ? error.message : "" };
        }
      }
      const asked = await (current ?? a).ask(text, {
        images: options.images,
        mode: options.deep ? "deep" : undefined,
        voice: options.voice,
        point: options.point,
        attachments,
      });
      if (!asked) {
        a.dropAttachments(attachments);
        return "refused";
      }
      return "asked";
    },
    stop: () => current?.stop(),
    newChat: async () => {
      await current?.newChat();
    },
    acceptProposal: (id) => void current?.acceptProposal(id),
    dismissProposal: (id) => current?.dismissProposal(id),
  };
  return {
    lend,
    // The assistant's value changes with every keystroke in its composer; the companion windows hear
    // only changes to what they show.
    set: (a) => {
      current = a;
      const next = companionView(a);
      const key = JSON.stringify(next);
      if (key === viewKey) return;
      view = next;
      viewKey = key;
      for (const l of [...listeners]) l();
    },
  };
}

export function CompanionLend({ children }: { children?: ReactNode }) {
  const assistant = useAssistant();
  const [store] = useState(makeCompanionAssistant);
  useEffect(() => store.set(assistant), [store, assistant]);
  const value = useMemo(() => ({ companionAssistant: store.lend }), [store]);
  return <FrameSlotsProvider value={value}>{children}</FrameSlotsProvider>;
}
