import { describe, expect, it } from "vitest";
import { companionLine, companionView, makeCompanionAssistant, COMPANION_SHOWN } from "./companion";
import type { AssistantValue, ChatMessage } from "./state";

describe("the assistant as the companion windows see it", () => {
  it("converts each kind of message to the companion's shape", () => {
    const cases: [ChatMessage, unknown][] = [
      [{ role: "user", text: "What's this?", mode: "quick", images: ["data:image/png;base64,AA"], pointId: "p1" }, { role: "user", text: "What's this?", withImage: true, pointId: "p1" }],
      [{ role: "user", text: "Hi", mode: "quick" }, { role: "user", text: "Hi", withImage: false }],
      [{ role: "ai", text: "Hello", thinking: "hm", trace: [], mode: "quick", streaming: true }, { role: "ai", text: "Hello", streaming: true }],
      [{ role: "ai", text: "Made", thinking: "", trace: [], mode: "deep", streaming: false, artifacts: [{ id: "a1", version: 2 }] }, { role: "ai", text: "Made", streaming: false, made: [{ id: "a1", version: 2 }] }],
      [{ role: "error", text: "Add your own AI key in Settings to ask about your units and notes." }, { role: "error", text: "Add your own AI key in Settings to ask about your units and notes.", setup: true }],
      [{ role: "error", text: "The answer stopped.", cutOff: true }, { role: "error", text: "The answer stopped.", setup: false, cutOff: true }],
      [
        { role: "proposal", proposal: { kind: "note", id: "n1", why: "You asked to keep it", unit: "COMP2017", title: "Pointers" }, state: "open" },
        { role: "proposal", text: "File a COMP2017 note called Pointers?", id: "n1", why: "You asked to keep it", state: "open", result: null, error: null },
      ],
    ];
    for (const [message, line] of cases) expect(companionLine(message)).toEqual(line);
  });

  it("shows the newest messages, says when older ones exist, and reports work only while busy", () => {
    const chat: ChatMessage[] = Array.from({ length: COMPANION_SHOWN + 2 }, (_, i) => ({ role: "user", text: `q${i}`, mode: "quick" }));
    const base = { chat, busy: false, pending: { state: "searching", label: "Looking…" }, live: true, incognito: false, conversationId: "c", scope: { kind: "none" } };
    const idle = companionView(base as unknown as AssistantValue);
    expect(idle.lines.map((l) => l.text)).toEqual(["q2", "q3", "q4", "q5"]);
    expect(idle.earlier).toBe(true);
    expect(idle.pending).toBeNull();
    const busy = companionView({ ...base, busy: true, chat: chat.slice(0, 1) } as unknown as AssistantValue);
    expect(busy).toMatchObject({ earlier: false, pending: { state: "searching", label: "Looking…" } });
  });

  it("tells its listeners only when what the companion windows show changes", () => {
    const store = makeCompanionAssistant();
    let heard = 0;
    store.lend.subscribe(() => heard++);
    const base = { chat: [], busy: false, pending: null, live: true, incognito: false, conversationId: "c", scope: { kind: "none" }, draft: "" };
    store.set(base as unknown as AssistantValue);
    store.set({ ...base, draft: "typing" } as unknown as AssistantValue);
    expect(heard).toBe(1);
    store.set({ ...base, busy: true } as unknown as AssistantValue);
    expect(heard).toBe(2);
  });
});
