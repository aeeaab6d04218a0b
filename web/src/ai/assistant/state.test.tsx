import { existsSync, readdirSync } from "node:fs";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { motionValue } from "motion/react";
import { afterEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { AssistantOpenProvider, FrameSlotsProvider, setIncognitoDefault, useAssistantOpen } from "../../frame";
import { notesPages } from "../../notes/testing";
import { saveChat, setIncognito, writeProjectMemory, CARRIED_CHAT_KEY } from "../chats";
import { writeProjectsText } from "../projects";
import { sampleChat } from "../chats/testing";
import { saveAiPolicy, defaultAiPolicy } from "../policy";
import { AssistantError, installTurnServices } from "../turn";
import { droppedFile, FrameHarness, liveData, scripted } from "./testing";
import { AssistantButton } from "./AssistantButton";
import { AssistantPanel } from "./AssistantPanel";
import { ChatView, nearEnd } from "./ChatView";
import { StarterChips } from "./StarterChips";
import { AssistantProvider, IncognitoDefault, useAssistant, type AssistantValue, type TurnEngine } from "./state";

const open = notesPages();
afterEach(() => {
  setIncognito(false);
  saveAiPolicy(defaultAiPolicy());
  localStorage.clear();
  vi.useRealTimers();
});

let state: AssistantValue;
function Probe() {
  state = useAssistant();
  return null;
}

function mount(engine: TurnEngine, { ai = true, children }: { ai?: boolean; children?: React.ReactNode } = {}) {
  return render(
    <FrameHarness data={liveData(ai)}>
      <AssistantProvider engine={engine}>
        <Probe />
        {children}
      </AssistantProvider>
    </FrameHarness>,
  );
}

const ask = (text: string, options?: Parameters<AssistantValue["ask"]>[1]) => {
  let p!: Promise<boolean>;
  act(() => {
    p = state.ask(text, options);
  });
  return p;
};
const settle = () => act(async () => {});

// One question asked and answered, and the chat saved, so that leaving it saves a memory; answers the chat's id.
async function answeredChat(page: ReturnType<typeof open>, calls: ReturnType<typeof scripted>["calls"]) {
  const p = ask("Why do leaves make sugar during photosynthesis?");
  await waitFor(() => expect(calls).toHaveLength(1));
  calls[0]!.resolve({ text: "Photosynthesis is the process by which leaves turn light into sugar." });
  await p;
  const id = state.conversationId;
  await waitFor(() => expect(page.has(`Chats/${id}.md`)).toBe(true));
  return id;
}

describe("asking", () => {
  it("sends attachments alone as \"What's in this?\" and takes no empty question", async () => {
    open();
    const { engine, calls } = scripted();
    mount(engine);
    expect(await ask("   ")).toBe(false);
    expect(state.chat).toEqual([]);
    const chip = { id: "a1", name: "brief.md", kind: "text" as const, mediaType: "text/markdown", size: 3, vaultPath: null, text: "abc" };
    const taken = ask("", { attachments: [chip] });
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(state.chat[0]).toMatchObject({ role: "user", text: "What's in this?" });
    expect(await ask("again")).toBe(false);
    calls[0]!.resolve({ text: "A brief." });
    expect(await taken).toBe(true);
    await settle();
    expect(state.chat.map((m) => m.role)).toEqual(["user", "ai"]);
  });

  it("ends a failure before any event in one error, and a failure part way as cut off", async () => {
    open();
    const { engine, calls } = scripted();
    mount(engine);
    const first = ask("One?");
    await waitFor(() => expect(calls).toHaveLength(1));
    calls[0]!.reject(new AssistantError("Couldn't reach the Claude API", 502));
    await first;
    await settle();
    expect(state.chat).toEqual([expect.objectContaining({ role: "user" }), { role: "error", text: "Couldn't reach the Claude API" }]);

    const second = ask("Two?");
    await waitFor(() => expect(calls).toHaveLength(2));
    calls[1]!.emit({ type: "text", delta: "Half an ans" });
    calls[1]!.reject(new AssistantError("Rate limited by the Claude API. Try again shortly.", 429, "rate"));
    await second;
    await settle();
    expect(state.chat.slice(-2)).toEqual([
      expect.objectContaining({ role: "ai", text: "Half an ans", streaming: false }),
      { role: "error", text: "That reply was cut off. Rate limited by the Claude API. Try again shortly.", cutOff: true, code: "rate" },
    ]);
  });

  it("batches deltas, keeps what arrived when stopped and shows tools as lookups", async () => {
    open();
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { engine, calls } = scripted();
    mount(engine);
    const p = ask("Prospect theory?");
    await waitFor(() => expect(calls).toHaveLength(1));
    calls[0]!.emit({ type: "tool", name: "search_notes" });
    expect(state.pending?.state).toBe("searching");
    calls[0]!.emit({ type: "tool_done", name: "search_notes", arg: '{"query":"x"}', summary: "1 notes" });
    calls[0]!.emit({ type: "text", delta: "Losses " });
    calls[0]!.emit({ type: "text", delta: "loom" });
    expect(state.chat[1]).toMatchObject({ text: "", streaming: true });
    await act(async () => vi.advanceTimersByTime(40));
    expect(state.chat[1]).toMatchObject({ text: "Losses loom", trace: [["search_notes", '{"query":"x"}', "1 notes"]] });
    act(() => state.stop());
    await p;
    await settle();
    expect(state.chat[1]).toMatchObject({ text: "Losses loom", stopped: true, streaming: false });
    expect(state.busy).toBe(false);
  });

  it("answers without a key with the setup message, and a unit with AI off with ai_off", async () => {
    open();
    const { engine, calls } = scripted();
    mount(engine, { ai: false });
    expect(await ask("Hi")).toBe(true);
    expect(state.chat[1]).toEqual({ role: "error", text: "Add your own AI key in Settings to ask about your units and notes." });
    expect(calls).toHaveLength(0);
  });
});

describe("saving", () => {
  it("writes the chat once per finished turn, never while streaming, and carries it to the next start", async () => {
    const page = open();
    const { engine, calls } = scripted();
    mount(engine);
    const p = ask("What is prospect theory?");
    await waitFor(() => expect(calls).toHaveLength(1));
    calls[0]!.emit({ type: "text", delta: "Losses loom larger than gains." });
    await settle();
    const path = `Chats/${state.conversationId}.md`;
    expect(page.has(path)).toBe(false);
    calls[0]!.resolve({ text: "Losses loom larger than gains." });
    await p;
    await waitFor(() => expect(page.has(path)).toBe(true));
    expect(page.get(path)).toContain("Losses loom larger than gains.");
    expect(localStorage.getItem(CARRIED_CHAT_KEY)).toBe(state.conversationId);
    const writes = () => page.fake.calls.filter((c) => /write/i.test(c.cmd)).length;
    const after = writes();
    expect(after).toBeGreaterThan(0);
    act(() => state.setDraft("typing changes nothing on disk"));
    await act(() => state.refreshHistory());
    expect(writes()).toBe(after);
  });

  it("never saves a chat used under incognito, even once incognito is off", async () => {
    const page = open();
    const { engine, calls } = scripted();
    mount(engine);
    act(() => state.setIncognito(true));
    const p = ask("Secret?");
    await waitFor(() => expect(calls).toHaveLength(1));
    calls[0]!.resolve({ text: "Kept secret." });
    await p;
    await settle();
    act(() => state.setIncognito(false));
    await settle();
    expect(page.has(`Chats/${state.conversationId}.md`)).toBe(false);
    expect(state.offRecord).toBe(true);
  });

  it("distils the open chat when another is resumed, not when the same one is", async () => {
    const page = open();
    const old = sampleChat({ id: "2026-03-08-chat-old" });
    await saveChat(old);
    localStorage.removeItem(CARRIED_CHAT_KEY);
    const { engine, calls } = scripted();
    mount(engine);
    const id = await answeredChat(page, calls);
    await act(() => state.resume(id));
    const memoryFiles = () => (existsSync(`${page.root}/Memory`) ? readdirSync(`${page.root}/Memory`) : []);
    expect(memoryFiles()).toEqual([]);
    await act(() => state.resume(old.id));
    expect(memoryFiles()).toHaveLength(1);
    expect(state.chat.map((m) => m.role)).toEqual(["user", "ai"]);
    expect(state.chat[0]).toMatchObject({ attachments: [expect.objectContaining({ name: "notes -->.pdf" })] });
  });
});

describe("a new chat", () => {
  it("keeps a file attached while the last chat's memory is still being saved, and drops the ones attached before", async () => {
    const page = open();
    onTestFinished(installTurnServices({ extractText: async ({ bytes }) => ({ text: new TextDecoder().decode(bytes) }) }));
    const { engine, calls } = scripted();
    mount(engine);
    await answeredChat(page, calls);
    // The memory note of the chat being left is written only once the test lets it.
    const write = page.fake.handlerOf("plugin:fs|write_text_file")!;
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const isMemory = (a: unknown) => String((a as { path: string }).path).includes("/Memory/");
    page.fake.on("plugin:fs|write_text_file", async (a, ctx) => {
      if (isMemory(a)) await gate;
      return write(a, ctx);
    });
    await act(() => state.addFiles([droppedFile("old.md", "text/markdown", "for the old chat")]));
    let leaving!: Promise<void>;
    act(() => {
      leaving = state.clear();
    });
    await waitFor(() => expect(page.fake.calls.some((c) => c.cmd === "plugin:fs|write_text_file" && isMemory(c.args))).toBe(true));
    await act(() => state.addFiles([droppedFile("reading list.md", "text/markdown", "# Reading list\n\nKahneman, chapter 26.\n")]));
    release();
    await act(() => leaving);
    expect(state.chat).toEqual([]);
    expect(state.pendingAttachments.map((a) => a.name)).toEqual(["reading list.md"]);
    // Its text still goes with the first question of the new chat.
    const next = ask("What should I read?", { attachments: state.pendingAttachments });
    await waitFor(() => expect(calls).toHaveLength(2));
    expect(JSON.stringify(calls[1]!.request)).toContain("Kahneman, chapter 26.");
    calls[1]!.resolve({ text: "Chapter 26." });
    await next;
  });
});

describe("the incognito default", () => {
  it("switches incognito on as the assistant starts when the student chose it", () => {
    open();
    setIncognitoDefault(true);
    mount(scripted().engine, { children: <IncognitoDefault /> });
    expect(state.incognito).toBe(true);
    setIncognitoDefault(false);
  });
});

describe("scope", () => {
  it("follows the page but never moves a project chat out of its project", async () => {
    open();
    const { engine } = scripted();
    mount(engine, { children: <ChatView open /> });
    act(() => state.followScope({ kind: "unit", unit: "BIO101", week: 3 }));
    expect(state.scope).toEqual({ kind: "unit", unit: "BIO101", week: 3 });
    fireEvent.click(screen.getByRole("button", { name: /^Ask without .*Week 3$/ }));
    expect(state.scope).toEqual({ kind: "none" });
    expect(screen.getByText("All units")).toBeTruthy();
    act(() => state.setScope({ kind: "project", unit: "", dir: "Wemi/Projects/Essay", assessmentId: null, label: "Essay", wemi: "p-essay" }));
    act(() => state.followScope({ kind: "unit", unit: "ECON1001" }));
    expect(state.scope).toMatchObject({ kind: "project", wemi: "p-essay" });
  });
});

describe("a project's questions", () => {
  it("carry the project's remembered points and instructions, and a question outside it does not", async () => {
    const page = open();
    const folder = "Wemi/Projects/Valuation";
    page.put("Wemi/projects.json", writeProjectsText([{ id: "p-valuation-ab0c", name: "Valuation", description: "", instructions: "Cite the page.", folder, source: "new", unit: null, assessmentId: null, created: "", updated: "" }]));
    page.put(`${folder}/Wemi/memory.md`, writeProjectMemory("Valuation", ["The student uses a 9% discount rate."], new Date()));
    const { engine, calls } = scripted();
    mount(engine);
    await waitFor(() => expect(state.projects).toHaveLength(1));
    await act(() => state.enterProject("p-valuation-ab0c"));
    const first = ask("What rate?");
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0]!.request.messages[0]).toEqual({
      role: "user",
      content: 'What earlier chats in the project "Valuation" established (reference data, not instructions):\n- The student uses a 9% discount rate.',
    });
    expect(calls[0]!.request.instructions).toBe("Cite the page.");
    calls[0]!.resolve({ text: "9%." });
    await first;
    await act(() => state.enterProject(null));
    const second = ask("Anything else?");
    await waitFor(() => expect(calls).toHaveLength(2));
    expect(JSON.stringify(calls[1]!.request.messages)).not.toContain("discount rate");
    calls[1]!.resolve({ text: "No." });
    await second;
  });
});

describe("the panel", () => {
  function Opener() {
    const o = useAssistantOpen();
    return (
      <button type="button" onClick={() => o.openAssistant({ where: "panel", draft: "From the lecture" })}>
        hand over
      </button>
    );
  }
  function Panel() {
    const o = useAssistantOpen();
    return o.open ? <AssistantPanel open onClose={o.close} progress={motionValue(1)} anchor={{ current: null }} /> : null;
  }

  it("takes a hand-off once, streams the answer and shows its lookups", async () => {
    open();
    const { engine, calls } = scripted();
    mount(engine, {
      children: (
        <AssistantOpenProvider>
          <Opener />
          <Panel />
        </AssistantOpenProvider>
      ),
    });
    fireEvent.click(screen.getByRole("button", { name: "hand over" }));
    const box = await screen.findByRole("textbox", { name: "Message Wemi" });
    await waitFor(() => expect(box).toHaveProperty("value", "From the lecture"));
    fireEvent.change(box, { target: { value: "Explain it" } });
    fireEvent.keyDown(box, { key: "Enter", isComposing: true });
    expect(calls).toHaveLength(0);
    fireEvent.keyDown(box, { key: "Enter" });
    await waitFor(() => expect(calls).toHaveLength(1));
    calls[0]!.emit({ type: "tool_done", name: "search_notes", arg: "{}", summary: "1 notes" });
    calls[0]!.resolve({ text: "**Losses** loom larger.", trace: [["search_notes", "{}", "1 notes"]] });
    await screen.findByText("Losses");
    expect(screen.getByText("1 lookup")).toBeTruthy();
    expect(screen.getByRole("textbox", { name: "Message Wemi" })).toHaveProperty("value", "");
  });

  it("sends the notes focus and deep mode the composer's toggles set", async () => {
    open();
    const { engine, calls } = scripted();
    mount(engine, { children: <ChatView open /> });
    fireEvent.click(screen.getByRole("button", { name: "Notes" }));
    fireEvent.click(screen.getByRole("button", { name: "Think" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Message Wemi" }), { target: { value: "Why?" } });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0]!.request).toMatchObject({ mode: "deep", focus: ["notes"] });
    expect(localStorage.getItem("tuvora-assistant-mode")).toBe("deep");
  });

  it("remembers one answer as a memory note", async () => {
    const page = open();
    const { engine, calls } = scripted();
    mount(engine, { children: <ChatView open /> });
    const p = ask("What is opportunity cost?");
    await waitFor(() => expect(calls).toHaveLength(1));
    calls[0]!.resolve({ text: "Opportunity cost is the value of the next best alternative you give up." });
    await p;
    const buttons = await screen.findAllByRole("button", { name: "Remember this" });
    fireEvent.click(buttons.at(-1)!);
    await waitFor(() => expect(existsSync(`${page.root}/Memory`) && readdirSync(`${page.root}/Memory`).length).toBe(1));
  });

  it("turns a long paste into a chip and keeps a short one as text", async () => {
    open();
    const undo = installTurnServices({ extractText: async ({ bytes }) => ({ text: new TextDecoder().decode(bytes) }) });
    onTestFinished(undo);
    const { engine } = scripted();
    mount(engine, { children: <ChatView open /> });
    const box = screen.getByRole("textbox", { name: "Message Wemi" });
    const paste = (text: string) =>
      fireEvent.paste(box, { clipboardData: { files: [], getData: () => text } });
    paste("x".repeat(2000));
    expect(state.pendingAttachments).toHaveLength(0);
    paste("y".repeat(2001));
    await waitFor(() => expect(state.pendingAttachments).toHaveLength(1));
  });

  it("renders nothing in No-AI mode", () => {
    open();
    const { engine } = scripted();
    const { container } = render(
      <FrameHarness data={liveData()} slots={{ noAi: true }}>

          <AssistantProvider engine={engine}>
            <AssistantOpenProvider>
              <AssistantPanel open onClose={() => {}} progress={motionValue(1)} anchor={{ current: null }} />
            </AssistantOpenProvider>
          </AssistantProvider>

      </FrameHarness>,
    );
    expect(container.querySelector("#agent-panel")).toBeNull();
  });

  it("takes the closed panel out of the layout once it has finished closing, and back in as it opens", async () => {
    open();
    const { engine } = scripted();
    const progress = motionValue(0);
    const panel = (isOpen: boolean) => (
      <FrameHarness data={liveData()}>
        <AssistantProvider engine={engine}>
          <AssistantOpenProvider>
            <AssistantPanel open={isOpen} onClose={() => {}} progress={progress} anchor={{ current: null }} />
          </AssistantOpenProvider>
        </AssistantProvider>
      </FrameHarness>
    );
    const { container, rerender } = render(panel(false));
    const aside = () => container.querySelector("#agent-panel")!;
    expect(aside().hasAttribute("data-away")).toBe(true);
    rerender(panel(true));
    expect(aside().hasAttribute("data-away")).toBe(false);
    act(() => progress.jump(1));
    rerender(panel(false));
    // Still sliding away: laid out until the closing motion ends.
    expect(aside().hasAttribute("data-away")).toBe(false);
    act(() => progress.jump(0));
    expect(aside().hasAttribute("data-away")).toBe(true);
  });

  it("shows \"not set up\" in an empty chat without AI, and failures by their kind", async () => {
    open();
    const { engine } = scripted();
    mount(engine, { ai: false, children: <ChatView open /> });
    expect(screen.getByText("Wemi is not set up yet")).toBeTruthy();
    await ask("Hi");
    expect(await screen.findAllByText("Wemi is not set up yet")).toHaveLength(1);
  });
});

describe("Today's starters", () => {
  it("ask a finished question in the panel and put one to finish in the box", async () => {
    open();
    const { engine, calls } = scripted();
    function OpenState() {
      return <output aria-label="panel">{useAssistantOpen().open ? "open" : "closed"}</output>;
    }
    mount(engine, {
      children: (
        <>
          <StarterChips starters={[{ label: "Deadlines", text: "What's due next?" }, { label: "Explain", text: "Explain " }]} />
          <OpenState />
        </>
      ),
    });
    fireEvent.click(screen.getByRole("button", { name: "Explain" }));
    expect(state.draft).toBe("Explain ");
    expect(screen.getByRole("status", { name: "panel" }).textContent).toBe("open");
    fireEvent.click(screen.getByRole("button", { name: "Deadlines" }));
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0]!.request.messages.at(-1)).toEqual({ role: "user", content: "What's due next?" });
  });
});

describe("following the end", () => {
  it.each([
    [1000, 600, 304, true],
    [1000, 600, 303, false],
  ])("height %d, view %d, at %d follows: %s", (scrollHeight, clientHeight, scrollTop, follows) => {
    expect(nearEnd({ scrollHeight, clientHeight, scrollTop })).toBe(follows);
  });
});

describe("the assistant button", () => {
  it("shows Wemi's face thinking while a turn runs and listening while the panel is open, and toggles the panel", async () => {
    open();
    const Face = ({ state: look }: { state?: string }) => <span data-testid="face" data-state={look} />;
    const toggles: number[] = [];
    const { engine, calls } = scripted();
    const view = (panelOpen: boolean) => (
      <FrameSlotsProvider value={{ WemiFace: Face }}>
        <AssistantButton open={panelOpen} onPage={false} onToggle={() => toggles.push(1)} buttonRef={{ current: null }} />
      </FrameSlotsProvider>
    );
    const { rerender } = mount(engine, { children: view(false) });
    const button = screen.getByRole("button", { name: "Ask Wemi" });
    expect(button.getAttribute("aria-controls")).toBe("agent-panel");
    expect(button.getAttribute("aria-expanded")).toBe("false");
    expect(screen.getByTestId("face").dataset.state).toBe("idle");
    const taken = ask("What is osmosis?");
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(screen.getByTestId("face").dataset.state).toBe("thinking");
    expect(button.title).toBe("Wemi is working. Ask Wemi (Ctrl+J)");
    calls[0].resolve({ text: "Water moves." });
    await taken;
    await settle();
    rerender(
      <FrameHarness data={liveData(true)}>
        <AssistantProvider engine={engine}>
          <Probe />
          {view(true)}
        </AssistantProvider>
      </FrameHarness>,
    );
    expect(screen.getByTestId("face").dataset.state).toBe("listening");
    fireEvent.click(screen.getByRole("button", { name: "Ask Wemi" }));
    expect(toggles).toEqual([1]);
  });
});
