import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { useLocation } from "react-router";
import { afterEach, describe, expect, it } from "vitest";
import { assistantNoteServices } from "../../notes";
import { notesPages } from "../../notes/testing";
import type { ArtifactRecord } from "../artifacts";
import { artifactsPath, saveChat, setIncognito, writeArtifactsFile } from "../chats";
import { sampleChat } from "../chats/testing";
import { installTurnServices, type TurnEvent } from "../turn";
import { callVisual, versionsPresent } from "./callVisual";
import { ChatView } from "./ChatView";
import { AssistantProvider, useAssistant, type AiMessage, type AssistantValue, type ChatMessage } from "./state";
import { installDictation } from "./dictation";
import { answerTo, installChatTalk, type TalkPhase, type TalkSource, type TalkView } from "./talk";
import { FrameHarness, liveData, scripted } from "./testing";

const open = notesPages();
let undo: () => void = () => {};
afterEach(() => {
  undo();
  undo = () => {};
  setIncognito(false);
  localStorage.clear();
});

const user = (text: string): ChatMessage => ({ role: "user", text, mode: "quick" });
const ai = (text: string, streaming = false): ChatMessage => ({ role: "ai", text, thinking: "", trace: [], mode: "quick", streaming });
const error = (text: string, cutOff = false): ChatMessage => (cutOff ? { role: "error", text, cutOff } : { role: "error", text });

describe("the reply to a question asked out loud", () => {
  it.each([
    ["no such question", [user("hi"), ai("hello")], false, "what?", null],
    ["the answer after the last same question, white space aside", [user("what  is it"), ai("old"), user("what is it"), ai("new")], false, " what is\nit ", { text: "new", done: true }],
    ["still streaming", [user("q"), ai("part", true)], true, "q", { text: "part", done: false }],
    ["finished but the turn still ends", [user("q"), ai("all")], true, "q", { text: "all", done: false }],
    ["an error is a failure", [user("q"), error("Couldn't get an answer")], false, "q", { text: "", done: true, failed: "Couldn't get an answer" }],
    ["a cut-off error after the answer", [user("q"), ai("half"), error("That reply stopped part way", true)], false, "q", { text: "half", done: true, cutOff: "That reply stopped part way" }],
    ["asked, nothing back yet", [user("q")], true, "q", null],
  ] as const)("%s", (_, chat, busy, question, answer) => {
    expect(answerTo(chat as unknown as ChatMessage[], busy, question)).toEqual(answer);
  });
});

// A voice loop the test drives: its phase, availability and the chat it was given.
let source: TalkSource;
let setPhase: (p: TalkPhase) => void;
const ended: number[] = [];
function fakeLoop(availability: TalkView["availability"]) {
  undo = installChatTalk((src) => {
    source = src;
    const [phase, set] = useState<TalkPhase>("off");
    setPhase = (p) => act(() => set(p));
    return {
      phase,
      on: phase !== "off",
      heard: phase === "listening" ? "what is elasticity" : "",
      sentence: "",
      reply: phase === "speaking" ? "Elasticity is how much demand moves." : "",
      error: null,
      availability,
      start: () => set("listening"),
      end: () => {
        ended.push(1);
        set("off");
      },
      interrupt: () => set("listening"),
    };
  });
}

let state: AssistantValue;
let where = "";
function Probe() {
  state = useAssistant();
  where = useLocation().pathname;
  return null;
}

function mount(panelOpen = true, page?: { paneArtifact: string | null }) {
  const notes = open();
  const { engine, calls } = scripted();
  const view = (o: boolean) => (
    <FrameHarness data={liveData(true)} slots={{ WemiFace: () => <span>Wemi's face</span> }}>
      <AssistantProvider engine={engine}>
        <Probe />
        {page ? <ChatView open variant="page" paneArtifact={page.paneArtifact} /> : <ChatView open={o} />}
      </AssistantProvider>
    </FrameHarness>
  );
  const r = render(view(panelOpen));
  return { calls, notes, reopen: (o: boolean) => r.rerender(view(o)) };
}

describe("talking from the chat", { timeout: 30_000 }, () => {
  it("offers no talk button until the speech layer lends its loop", () => {
    mount();
    expect(screen.queryByRole("button", { name: "Talk to Wemi" })).toBeNull();
  });

  it.each([
    ["available", false, "Talk to Wemi out loud"],
    ["permission_undetermined", false, "Talk to Wemi out loud"],
    ["permission_denied", true, "The microphone isn't available on this computer"],
    ["restricted", true, "The microphone isn't available on this computer"],
    ["on_device_unavailable", true, "The microphone isn't available on this computer"],
    ["not_supported", true, "The microphone isn't available on this computer"],
  ] as const)("with the microphone %s the button is disabled: %s", (availability, disabled, title) => {
    fakeLoop(availability);
    mount();
    const [face, ...rest] = screen.getAllByRole("button", { name: "Talk to Wemi" }) as HTMLButtonElement[];
    // Beside the composer always; Wemi's face on the home only while the microphone can be tried.
    const b = rest.at(-1) ?? face!;
    expect(b.classList.contains("wemi-talk")).toBe(true);
    expect(rest.length).toBe(disabled ? 0 : 1);
    if (!disabled) expect(face!.title).toBe("Talk to Wemi out loud");
    expect(b.disabled).toBe(disabled);
    expect(b.title).toBe(title);
  });

  it("a call shows in place of the chat, asks with voice set, can cut Wemi off, and ends with the panel", async () => {
    fakeLoop("available");
    const { calls, reopen } = mount();
    // Wemi's face on the home starts the call too.
    fireEvent.click(screen.getAllByRole("button", { name: "Talk to Wemi" })[0]!);
    expect(screen.getByRole("region", { name: "Voice call with Wemi" })).toBeTruthy();
    expect(screen.getByText("Listening")).toBeTruthy();
    expect(screen.getByText("what is elasticity")).toBeTruthy();
    // In a call the talk button is gone; the composer stays.
    expect(screen.queryByRole("button", { name: "Talk to Wemi" })).toBeNull();

    act(() => void source.ask("what is elasticity"));
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0]!.request.voice).toBe(true);
    // While the turn runs the chat cannot take another question.
    expect(source.ask("and another")).toBe(false);
    calls[0]!.emit({ type: "text", delta: "Elasticity is how much demand moves." });
    expect(source.answerTo("what is elasticity")).toEqual({ text: "", done: false });
    await waitFor(() => expect(source.answerTo("what is elasticity")?.text).toBe("Elasticity is how much demand moves."));

    setPhase("speaking");
    expect(screen.getByText("Elasticity is how much demand moves.", { selector: ".wemi-call-reply" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cut Wemi off" }));
    expect(screen.getByText("Listening")).toBeTruthy();
    source.cancel();
    await waitFor(() => expect(calls[0]!.signal.aborted).toBe(true));

    const before = ended.length;
    reopen(false);
    expect(ended.length).toBe(before + 1);
    expect(screen.queryByRole("region", { name: "Voice call with Wemi" })).toBeNull();
  });

  it("End ends the call and brings the chat back", () => {
    fakeLoop("available");
    mount();
    fireEvent.click(screen.getAllByRole("button", { name: "Talk to Wemi" }).at(-1)!);
    fireEvent.click(screen.getByRole("button", { name: "End" }));
    expect(screen.queryByRole("region", { name: "Voice call with Wemi" })).toBeNull();
    expect(screen.getAllByRole("button", { name: "Talk to Wemi" })).toHaveLength(2);
    expect(state.chat).toEqual([]);
  });

  it("a call stops a dictation running in the composer, and offers none while it lasts", async () => {
    fakeLoop("available");
    let stopped = 0;
    const undoTalk = undo;
    const undoDictation = installDictation({
      availability: async () => "available",
      start: async () => ({ stop: async () => void (stopped += 1) }),
      busyReason: () => null,
      errorText: () => "",
    });
    undo = () => {
      undoDictation();
      undoTalk();
    };
    mount();
    fireEvent.click(await screen.findByRole("button", { name: "Dictate" }));
    await screen.findByRole("button", { name: "Stop dictating" });
    fireEvent.click(screen.getAllByRole("button", { name: "Talk to Wemi" }).at(-1)!);
    expect(stopped).toBe(1);
    expect(screen.queryByRole("button", { name: "Stop dictating" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Dictate" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "End" }));
    expect(screen.getByRole("button", { name: "Dictate" })).toBeTruthy();
  });
});

const record = (id: string, versions: number[], kind = "document"): ArtifactRecord => ({
  id,
  kind,
  title: `Title ${id}`,
  language: "",
  versions: versions.map((n) => ({ n, content: `# ${id} v${n}`, at: "", turn: 0 })),
});
const made = (...refs: [string, number][]): ChatMessage => ({ ...(ai("done") as AiMessage), artifacts: refs.map(([id, version]) => ({ id, version })) });

describe("the call's visual", () => {
  const artifacts = [record("a1", [1, 2]), record("a2", [1]), record("a3", [1])];
  it.each([
    ["nothing made", [user("q"), ai("a")], [], null],
    ["only what was there before the call", [made(["a1", 1])], ["a1:1"], null],
    ["a new version of an artifact made before", [made(["a1", 1]), user("q"), made(["a1", 2])], ["a1:1"], ["a1", 2]],
    ["the newest answer's last artifact", [made(["a2", 1]), user("q"), made(["a3", 1], ["a1", 2])], ["a1:1"], ["a1", 2]],
    ["back past an answer that made nothing new", [made(["a2", 1]), user("q"), ai("no picture"), made(["a1", 1])], ["a1:1"], ["a2", 1]],
    ["never an artifact the chat no longer holds", [made(["a2", 1]), made(["a9", 1])], [], ["a2", 1]],
    ["never a version the artifact no longer keeps", [made(["a3", 1]), made(["a1", 3])], [], ["a3", 1]],
  ] as const)("%s", (_, chat, before, want) => {
    const pick = callVisual(chat as unknown as ChatMessage[], artifacts, new Set(before));
    expect(pick ? [pick.artifact.id, pick.version] : null).toEqual(want);
  });

  it("notes every version present", () => {
    expect([...versionsPresent(artifacts)]).toEqual(["a1:1", "a1:2", "a2:1", "a3:1"]);
  });
});

const artifactEvent = (id: string, version: number, title: string, content: string): TurnEvent => ({
  type: "artifact",
  op: version === 1 ? "create" : "update",
  version,
  operation: version === 1 ? { op: "create", id, kind: "document", title, language: null, content } : { op: "update", id, content, title: null },
});
const onScreen = () => screen.queryByRole("figure", { name: /^On screen: / });

describe("a call shows what Wemi makes during it", { timeout: 30_000 }, () => {
  it("in the panel: the newest version made since the call began, never one made before; Open goes to the page", async () => {
    fakeLoop("available");
    const { calls } = mount();
    act(() => void state.ask("make notes"));
    await waitFor(() => expect(calls).toHaveLength(1));
    calls[0]!.emit(artifactEvent("a1", 1, "Old notes", "# Old"));
    await act(async () => calls[0]!.resolve({ text: "Made." }));
    await waitFor(() => expect(state.busy).toBe(false));
    // A typed question's artifact opens beside the chat; the student closes it.
    expect(state.openArtifact).toBe("a1");
    act(() => state.setOpenArtifact(null));

    fireEvent.click(screen.getAllByRole("button", { name: "Talk to Wemi" }).at(-1)!);
    expect(onScreen()).toBeNull();
    act(() => void source.ask("draw the light reactions"));
    await waitFor(() => expect(calls).toHaveLength(2));
    calls[1]!.emit({ type: "text", delta: "It's on screen." });
    calls[1]!.emit(artifactEvent("a2", 1, "Light reactions", "# Light\n\nPhotons drive it."));
    const fig = await waitFor(() => screen.getByRole("figure", { name: "On screen: Light reactions" }));
    expect(within(fig).getByText("Light reactions · Document")).toBeTruthy();
    expect(within(fig).getByText("Photons drive it.")).toBeTruthy();
    // Inside the call view, and the composer stays under it in the panel.
    expect(fig.closest(".wemi-call")).toBeTruthy();
    expect(screen.getByRole("textbox", { name: "Message Wemi" })).toBeTruthy();

    // Changing the earlier artifact during the call makes that version the newest.
    calls[1]!.emit(artifactEvent("a1", 2, "Old notes", "# Old, now better"));
    await waitFor(() => expect(screen.getByRole("figure", { name: "On screen: Old notes" })).toBeTruthy());
    expect(screen.getByText("Old notes · Document · version 2")).toBeTruthy();
    await act(async () => calls[1]!.resolve({ text: "It's on screen." }));
    // A call's artifact is not opened on its own.
    expect(state.openArtifact).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Open in Wemi" }));
    expect([state.openArtifact, state.openVersion.n, where]).toEqual(["a1", 2, "/wemi"]);

    // A new call starts with nothing on screen.
    fireEvent.click(screen.getByRole("button", { name: "End" }));
    fireEvent.click(screen.getAllByRole("button", { name: "Talk to Wemi" }).at(-1)!);
    expect(onScreen()).toBeNull();
  });

  it("never shows the work of a chat resumed during the call, only what is made after", async () => {
    fakeLoop("available");
    const { calls, notes } = mount();
    const old = sampleChat({ id: "2026-03-08-chat-old" });
    await saveChat(old);
    notes.put(artifactsPath(old.id, null), writeArtifactsFile(old.id, [record("a1", [1])]));
    fireEvent.click(screen.getAllByRole("button", { name: "Talk to Wemi" }).at(-1)!);
    await act(() => state.resume(old.id));
    expect(state.artifacts.map((x) => x.id)).toEqual(["a1"]);
    expect(state.chat.some((m) => m.role === "ai" && m.artifacts?.length)).toBe(true);
    expect(onScreen()).toBeNull();

    act(() => void source.ask("and the dark reactions"));
    await waitFor(() => expect(calls).toHaveLength(1));
    calls[0]!.emit(artifactEvent("a2", 1, "Dark reactions", "# Dark"));
    await waitFor(() => expect(screen.getByRole("figure", { name: "On screen: Dark reactions" })).toBeTruthy());
    await act(async () => calls[0]!.resolve({ text: "On screen." }));
  });

  it("saves the version shown, once, and says why it cannot under incognito", async () => {
    fakeLoop("available");
    const undoServices = installTurnServices(assistantNoteServices());
    try {
      const { calls, notes } = mount();
      fireEvent.click(screen.getAllByRole("button", { name: "Talk to Wemi" }).at(-1)!);
      act(() => void source.ask("summarise it"));
      await waitFor(() => expect(calls).toHaveLength(1));
      calls[0]!.emit(artifactEvent("a1", 1, "Light reactions", "# Light\n\nPhotons drive it."));
      await act(async () => calls[0]!.resolve({ text: "On screen." }));

      act(() => setIncognito(true));
      const save = () => screen.getByRole("button", { name: /^Save|^Saved/ }) as HTMLButtonElement;
      await waitFor(() => expect(screen.getByText("Incognito is on, so nothing is written to your notes.")).toBeTruthy());
      expect(save().disabled).toBe(true);

      act(() => setIncognito(false));
      await waitFor(() => expect(screen.queryByText("Incognito is on, so nothing is written to your notes.")).toBeNull());
      expect(save().textContent).toBe("Save to notes");
      await act(async () => fireEvent.click(save()));
      await waitFor(() => expect(save().textContent).toBe("Saved"));
      expect(save().disabled).toBe(true);
      expect(notes.get("Notes/Light reactions.md")).toContain("generated_by: tuvora-ai");
    } finally {
      undoServices();
    }
  });

  it.each([
    ["no pane open", null, true],
    ["the pane showing another artifact", "a9", true],
    ["the pane already showing it", "a1", false],
  ] as const)("on the page, with %s: the call alone in a centred column, its visual shown or not", async (_, paneArtifact, shown) => {
    fakeLoop("available");
    const { calls } = mount(true, { paneArtifact });
    // The page's home offers the call on Wemi's face.
    fireEvent.click(screen.getByRole("button", { name: "Talk to Wemi" }));
    const call = screen.getByRole("region", { name: "Voice call with Wemi" });
    expect(call.parentElement!.classList.contains("wemi-call-page")).toBe(true);
    // The call is the whole column on the page: no composer under it.
    expect(screen.queryByRole("textbox", { name: "Message Wemi" })).toBeNull();
    act(() => void source.ask("draw it"));
    await waitFor(() => expect(calls).toHaveLength(1));
    calls[0]!.emit(artifactEvent("a1", 1, "Light reactions", "# Light"));
    await act(async () => calls[0]!.resolve({ text: "On screen." }));
    await waitFor(() => expect(state.artifacts).toHaveLength(1));
    expect(!!onScreen()).toBe(shown);
    if (shown) expect(within(call).getByRole("button", { name: "Open" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "End" }));
    expect(screen.getByRole("textbox", { name: "Message Wemi" })).toBeTruthy();
  });
});
