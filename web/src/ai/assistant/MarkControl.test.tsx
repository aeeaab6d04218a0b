import { join } from "node:path";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { assistantNoteServices } from "../../notes";
import { notesPages } from "../../notes/testing";
import { readAiUse } from "../aiUse";
import { ConfirmSendHost } from "../confirmSend";
import { clearMarking, markingWorkspace, type MarkingDeps } from "../marking";
import { installTurnServices, type TurnResult } from "../turn";
import { ChatView } from "./ChatView";
import { markBlock, markingGoesTo, NEEDS_RUBRIC, NOTHING_TO_MARK } from "./MarkControl";
import { AssistantProvider, MARK_PURPOSE, useAssistant, type AssistantValue } from "./state";
import { FrameHarness, liveData, scripted } from "./testing";

const WS = "BIO101/Assignments/Essay";
const bands = "| Band | Points | Description |\n|---|---|---|\n| HD | 20 | Clear |\n| D | 15 | Mostly clear |\n| C | 12 | Some |\n| P | 10 | Little |\n";
const RUBRIC = `## 1. Structure (20 pts)\n${bands}## 2. Referencing (20 pts)\n${bands}`;
const DRAFT = "Cells divide by mitosis in every tissue. Smith (2020) shows this clearly and cites the source.\n";
const reply = (c1: [string, number], c2: [string, number]) =>
  JSON.stringify({
    criteria: [
      { criterionId: "C1", level: c1[0], points: c1[1], quotes: ["Cells divide by mitosis in every tissue"], reason: "Sections are thin." },
      { criterionId: "C2", level: c2[0], points: c2[1], quotes: ["Smith (2020) shows this clearly"] },
    ],
  });

function fakeDeps(answer: (n: number) => Promise<string>): MarkingDeps & { asked: number } {
  const deps = {
    asked: 0,
    route: async () => ({ kind: "own_key" }),
    askAssistant: async (request: { mode: string }): Promise<TurnResult> => ({
      text: await answer(deps.asked++),
      trace: [],
      model: "claude-sonnet-5",
      mode: request.mode as TurnResult["mode"],
      route: "own_key",
      provider: "anthropic",
      citations: [],
    }),
    readWorkspace: markingWorkspace,
    notesRoot: async () => null,
    readFileText: async () => ({ text: "" }),
  };
  return deps as unknown as MarkingDeps & { asked: number };
}

const open = notesPages();
let undo: () => void = () => {};
beforeEach(() => {
  undo = installTurnServices(assistantNoteServices());
});
afterEach(() => {
  undo();
  clearMarking(`wemi:${WS}`);
  localStorage.clear();
});

let state: AssistantValue;
function Probe() {
  state = useAssistant();
  return null;
}

async function panel(options: { rubric?: boolean; deps?: MarkingDeps } = {}) {
  const page = open();
  // The application data folder, where the AI-use log keeps its lock.
  page.fake.on("plugin:path|resolve_directory", (a) => {
    const { directory, path } = a as { directory: string; path?: string };
    const base = { Document: join(page.dir, "Documents"), Home: page.dir, AppData: join(page.dir, "appdata") }[directory];
    if (!base) throw `unknown directory ${directory}`;
    return path ? join(base, path) : base;
  });
  page.put(`${WS}/_assignment.md`, "---\ntitle: Essay\nunit: BIO101\n---\n");
  if (options.rubric !== false) page.put(`${WS}/rubric.md`, RUBRIC);
  page.put(`${WS}/brief.md`, "Write 1500 words on cell division.");
  page.put(`${WS}/draft.md`, DRAFT);
  const { engine } = scripted();
  render(
    <FrameHarness data={liveData(true)}>
      <AssistantProvider engine={engine} markDeps={options.deps}>
        <Probe />
        <ChatView open />
        <ConfirmSendHost />
      </AssistantProvider>
    </FrameHarness>,
  );
  act(() => state.setScope({ kind: "project", unit: "BIO101", dir: WS, assessmentId: null, label: "Essay" }));
  return page;
}

const SLOW = { timeout: 8000 };

describe("why marking cannot start", () => {
  it.each([
    [{ policy: "AI is turned off for this unit.", canMark: false, files: 0 }, "AI is turned off for this unit."],
    [{ policy: null, canMark: false, files: 3 }, NEEDS_RUBRIC],
    [{ policy: null, canMark: true, files: 0 }, NOTHING_TO_MARK],
    [{ policy: null, canMark: true, files: 1 }, null],
  ])("%o → %s", (given, reason) => {
    expect(markBlock(given)).toBe(reason);
  });

  it.each([
    [{ kind: "own_key", provider: "openai" }, "Your work, the brief and the rubric go to OpenAI."],
    [{ kind: "own_key", provider: "gemini" }, "Your work, the brief and the rubric go to Google."],
    [{ kind: "trial" }, "Your work, the brief and the rubric go to Anthropic."],
    [null, "Your work, the brief and the rubric go to Anthropic."],
  ])("the chooser names where %o sends the work", (route, sentence) => {
    expect(markingGoesTo(route)).toBe(sentence);
  });
});

describe("Mark my work in the panel", { timeout: 30_000 }, () => {
  it("asks before sending, shows the run, then the estimate card, logs the use and never saves it as a turn", async () => {
    const deps = fakeDeps(async (n) => [reply(["D", 14], ["C", 12]), reply(["D", 15], ["D", 15]), reply(["C", 11], ["HD", 20])][n]!);
    const page = await panel({ deps });
    const mark = await screen.findByRole("button", { name: "Mark my work" }, SLOW);
    await waitFor(() => expect(mark.hasAttribute("disabled")).toBe(false), SLOW);
    expect(mark.getAttribute("title")).toBe("Estimate a mark against the rubric");
    fireEvent.click(mark);
    const menu = screen.getByRole("group", { name: "Mark which file?" });
    expect(within(menu).getAllByRole("button").map((b) => b.textContent)).toEqual(["draft.md"]);
    expect(menu.textContent).toContain("Your work, the brief and the rubric go to Anthropic.");
    fireEvent.click(within(menu).getByRole("button", { name: "draft.md" }));

    // Nothing goes until the student says Send.
    const dialog = await screen.findByRole("dialog", {}, SLOW);
    expect(deps.asked).toBe(0);
    expect(state.chat).toHaveLength(0);
    fireEvent.click(within(dialog).getByRole("button", { name: "Send" }));
    await waitFor(() => expect(state.chat.at(-1)).toMatchObject({ role: "ai", mark: { state: "done", target: "draft.md" } }), SLOW);
    expect(deps.asked).toBe(3);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull(), SLOW);
    const done = state.chat.at(-1) as { text: string; streaming: boolean; model: string };
    expect(done.text).toMatch(/^Estimated [\d.]+ to [\d.]+ of 40 for draft\.md\. Not a mark, not from your marker, and carries no weight\.$/);
    expect(done.streaming).toBe(false);
    expect(screen.getByText("Check these first")).toBeTruthy();
    expect(screen.getByText("Not saved. Open the project's Mark tab to keep this run.")).toBeTruthy();
    expect(screen.getByRole("link", { name: "Open in project" }).getAttribute("href")).toBe("/units/BIO101/assessments");
    // The chooser waits while the run goes, so the box has the focus back.
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Message Wemi" })), SLOW);

    expect((state.chat.at(-1) as { mark: { result: { unlogged?: string } } }).mark.result.unlogged).toBeUndefined();
    const log = await readAiUse({ id: `folder-${WS}`, name: "Essay", workspaceDir: WS });
    expect(log.map((e) => [e.purpose, e.excerpt])).toEqual([[MARK_PURPOSE, "draft.md"]]);
    // A marking message is not a turn of the chat: nothing is written for it.
    expect(page.has("Chats")).toBe(false);
  });

  it("adds nothing to the chat when the student declines, and shows a failed run as its error", async () => {
    const deps = fakeDeps(async () => {
      throw new Error("The provider is overloaded.");
    });
    await panel({ deps });
    const mark = await screen.findByRole("button", { name: "Mark my work" }, SLOW);
    await waitFor(() => expect(mark.hasAttribute("disabled")).toBe(false), SLOW);
    fireEvent.click(mark);
    fireEvent.click(screen.getByRole("button", { name: "draft.md" }));
    fireEvent.click(within(await screen.findByRole("dialog", {}, SLOW)).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(state.marking).toBe(false));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull(), SLOW);
    expect(state.chat).toHaveLength(0);
    expect(deps.asked).toBe(0);

    fireEvent.click(screen.getByRole("button", { name: "Mark my work" }));
    fireEvent.click(screen.getByRole("button", { name: "draft.md" }));
    fireEvent.click(within(await screen.findByRole("dialog", {}, SLOW)).getByRole("button", { name: "Send" }));
    await waitFor(() => expect(state.chat.at(-1)).toMatchObject({ role: "ai", mark: { state: "error", error: "The provider is overloaded." } }), SLOW);
    expect(screen.getByText("Couldn't mark draft.md")).toBeTruthy();
  });

  it("stops waiting to hand the focus back once it has left the page", async () => {
    const deps = fakeDeps(async (n) => [reply(["D", 14], ["C", 12]), reply(["D", 15], ["D", 15]), reply(["C", 11], ["HD", 20])][n]!);
    await panel({ deps });
    const mark = await screen.findByRole("button", { name: "Mark my work" }, SLOW);
    await waitFor(() => expect(mark.hasAttribute("disabled")).toBe(false), SLOW);
    fireEvent.click(mark);
    fireEvent.click(screen.getByRole("button", { name: "draft.md" }));
    // Another dialog holds the focus, so the control waits for it to let go.
    const other = document.createElement("div");
    other.setAttribute("role", "dialog");
    document.body.appendChild(other);
    const query = vi.spyOn(document, "querySelector");
    const waits = () => query.mock.calls.filter(([selector]) => selector === "[role=dialog], [role=alertdialog]").length;
    try {
      fireEvent.click(within(await screen.findByRole("dialog", { name: /./ }, SLOW)).getByRole("button", { name: "Send" }));
      await waitFor(() => expect(waits()).toBeGreaterThan(1), SLOW);
      cleanup();
      query.mockClear();
      await new Promise((resolve) => setTimeout(resolve, 300));
      expect(waits()).toBe(0);
    } finally {
      query.mockRestore();
      other.remove();
    }
  });

  it("offers the folder's files but its working files, and lists what marking a file would send", async () => {
    const read: string[] = [];
    const deps = { ...fakeDeps(async () => ""), readFileText: async (path: string) => (read.push(path), { text: path.endsWith("evidence.md") ? "Evidence, fourteen." : "" }) };
    const page = await panel({ deps });
    page.put(`${WS}/notes/evidence.md`, "Evidence, fourteen.");
    page.put(`${WS}/plan.md`, "# Plan");
    page.put(`${WS}/marking/run-1.md`, "---\nestimated: true\n---\n");
    page.put(`${WS}/Appendix.pdf`, "%PDF-1.4");
    // The folder is read again when the pending files change; a new scope object does the same.
    act(() => state.setScope({ kind: "project", unit: "BIO101", dir: WS, assessmentId: null, label: "Essay" }));
    const mark = await screen.findByRole("button", { name: "Mark my work" }, SLOW);
    await waitFor(() => expect(mark.hasAttribute("disabled")).toBe(false), SLOW);
    fireEvent.click(mark);
    await waitFor(() => expect(within(screen.getByRole("group", { name: "Mark which file?" })).getAllByRole("button").map((b) => b.textContent)).toEqual(["Appendix.pdf", "draft.md", "notes/evidence.md"]), SLOW);
    fireEvent.click(screen.getByRole("button", { name: "notes/evidence.md" }));
    const dialog = await screen.findByRole("dialog", {}, SLOW);
    expect(within(dialog).getAllByRole("listitem").map((li) => li.textContent)).toEqual([
      "Your work · evidence.md · 19 characters",
      "Brief · Essay brief · 34 characters",
      // Names, descriptions and band labels and wordings of both criteria.
      `Rubric · Rubric · ${2 * ("Structure".length + "HD".length + "Clear".length + "D".length + "Mostly clear".length + "C".length + "Some".length + "P".length + "Little".length) + "Referencing".length - "Structure".length} characters`,
    ]);
    expect(within(dialog).getByText("Mode: Quick")).toBeTruthy();
    expect(read).toEqual([`${WS}/notes/evidence.md`]);
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(state.marking).toBe(false));
    expect(state.chat).toHaveLength(0);
    expect(deps.asked).toBe(0);
  });

  it("is disabled with its reason without a rubric", async () => {
    await panel({ rubric: false, deps: fakeDeps(async () => "") });
    await waitFor(() => expect(screen.getByText(NEEDS_RUBRIC)).toBeTruthy(), SLOW);
    expect(screen.getByRole("button", { name: "Mark my work" }).hasAttribute("disabled")).toBe(true);
  });
});
