import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Route, Routes, useLocation } from "react-router";
import { afterEach, describe, expect, it } from "vitest";
import { notesPages } from "../../notes/testing";
import { setIncognito } from "../chats";
import { defaultAiPolicy, saveAiPolicy } from "../policy";
import { FrameHarness, liveData, scripted } from "./testing";
import { AssistantProvider, useAssistant, type AssistantValue, type TurnEngine } from "./state";
import { WemiPage } from "./WemiPage";
import { seenWording } from "./projectViews";

const open = notesPages();
afterEach(() => {
  setIncognito(false);
  saveAiPolicy(defaultAiPolicy());
  localStorage.clear();
});

let state: AssistantValue;
function Probe() {
  state = useAssistant();
  return null;
}

let where = "";
function WhereProbe() {
  const l = useLocation();
  where = `${l.pathname}${l.search}`;
  return null;
}

const mount = (engine: TurnEngine, at = "/wemi") =>
  render(
    <FrameHarness data={liveData(true)} at={at}>
      <AssistantProvider engine={engine}>
        <Probe />
        <WhereProbe />
        <Routes>
          <Route path="/wemi" element={<WemiPage />} />
          <Route path="/today" element={<p>Today</p>} />
        </Routes>
      </AssistantProvider>
    </FrameHarness>,
  );

const ask = (text: string) => {
  let p!: Promise<boolean>;
  act(() => {
    p = state.ask(text);
  });
  return p;
};

const CHART = JSON.stringify({ type: "bar", title: "Marks", x: { label: "Week" }, y: { label: "Mark" }, series: [{ name: "Me", points: [{ x: "W1", y: 60 }] }] });

describe("Wemi's page", { timeout: 30_000 }, () => {
  it("opens what an answer makes in the side pane and hands the artifacts to the next turn", async () => {
    open();
    const { engine, calls } = scripted();
    mount(engine);
    const first = ask("Chart my marks");
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0].request.artifacts).toEqual([]);
    calls[0].emit({ type: "artifact", op: "create", version: 1, operation: { op: "create", id: "a1", kind: "chart", title: "My marks", language: null, content: CHART } });
    calls[0].emit({ type: "artifact", op: "create", version: 1, operation: { op: "create", id: "a2", kind: "table", title: "Stages", language: null, content: "|A|B|\n|-|-|\n|1|2|" } });
    calls[0].resolve({ text: "Two things are beside the chat." });
    await first;

    const pane = await screen.findByRole("complementary", { name: "Wemi's panel" });
    expect(within(pane).getByRole("table")).toBeTruthy();
    const tabs = within(pane).getByRole("tablist", { name: "Open in the panel" });
    fireEvent.keyDown(tabs, { key: "ArrowRight" });
    expect(within(pane).getByRole("img", { name: "Bar chart: Marks. Mark by Week, 1 series, 1 point." })).toBeTruthy();
    expect(screen.getAllByRole("button", { name: "Open" })).toHaveLength(2);

    const second = ask("Update it");
    await waitFor(() => expect(calls).toHaveLength(2));
    expect(calls[1].request.artifacts).toEqual([
      { id: "a1", kind: "chart", title: "My marks", version: 1 },
      { id: "a2", kind: "table", title: "Stages", version: 1 },
    ]);
    expect(calls[1].request.artifactText).toMatch(/^Artifacts already in this conversation.*\n- a2: "Stages" \(table, version 1\)\n- a1: "My marks" \(chart, version 1\)\n/);
    calls[1].emit({ type: "artifact", op: "update", version: 2, operation: { op: "update", id: "a1", content: CHART, title: null } });
    calls[1].resolve({ text: "Updated." });
    await second;
    expect(state.artifacts[0].versions.map((v) => v.n)).toEqual([1, 2]);
    expect(within(pane).getByRole("combobox", { name: "Version" })).toBeTruthy();

    fireEvent.click(within(pane).getByRole("button", { name: "Close the panel" }));
    expect(screen.queryByRole("complementary", { name: "Wemi's panel" })).toBeNull();
    expect(screen.getByRole("button", { name: "2 artifacts" })).toBeTruthy();
  });

  it("resizes the pane by keyboard and keeps the width", async () => {
    localStorage.setItem("tuvora-wemi-panel-width", "300");
    open();
    const { engine, calls } = scripted();
    mount(engine);
    const p = ask("Chart");
    await waitFor(() => expect(calls).toHaveLength(1));
    calls[0].emit({ type: "artifact", op: "create", version: 1, operation: { op: "create", id: "a1", kind: "chart", title: "M", language: null, content: CHART } });
    calls[0].resolve({ text: "Done." });
    await p;
    const separator = await screen.findByRole("separator", { name: "Resize the panel" });
    expect(separator.getAttribute("aria-valuenow")).toBe("460");
    fireEvent.keyDown(separator, { key: "ArrowLeft" });
    expect(localStorage.getItem("tuvora-wemi-panel-width")).toBe("484");
    fireEvent.keyDown(separator, { key: "ArrowRight" });
    fireEvent.keyDown(separator, { key: "ArrowRight" });
    expect(localStorage.getItem("tuvora-wemi-panel-width")).toBe("436");
  });

  it("is hidden in No-AI mode", () => {
    saveAiPolicy({ ...defaultAiPolicy(), noAi: true });
    const { engine } = scripted();
    mount(engine);
    expect(screen.queryByRole("navigation", { name: "Chats and projects" })).toBeNull();
    expect(screen.getByText("Today")).toBeTruthy();
  });

  const REPORT = { id: "p-report-0001", name: "Report", description: "Part 2", instructions: "Cite pages.", folder: "Wemi/Projects/Report", source: "new", unit: null, assessmentId: null, created: "", updated: "" };

  it("enters the project a link names, shows it beside the chat, and takes its instructions to the turn", async () => {
    const page = open();
    page.put("Wemi/projects.json", JSON.stringify({ v: 1, projects: [REPORT] }));
    page.put("Wemi/Projects/Report/Knowledge/notes.md", "# Notes");
    const { engine, calls } = scripted();
    mount(engine, "/wemi?project=p-report-0001");
    await waitFor(() => expect(state.project?.id).toBe("p-report-0001"));
    await waitFor(() => expect(where).toBe("/wemi"));
    expect(state.scope).toEqual({ kind: "project", unit: "", dir: "Wemi/Projects/Report", assessmentId: null, label: "Report", wemi: "p-report-0001" });
    const pane = await screen.findByRole("complementary", { name: "Wemi's panel" });
    await waitFor(() => expect(within(pane).getByRole("button", { name: /notes\.md/ })).toBeTruthy());
    expect(screen.getByText("Chats you start here are kept with the project.")).toBeTruthy();

    const p = ask("Where do I start?");
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0].request.instructions).toBe("Cite pages.");
    calls[0].resolve({ text: "With the brief." });
    await p;
    // Leaving the project for a chat outside any closes its panel.
    await act(() => state.enterProject(null));
    expect(state.scope).toEqual({ kind: "none" });
    expect(screen.queryByRole("complementary", { name: "Wemi's panel" })).toBeNull();
  });

  it("leaves a link to an unknown project as it is and enters nothing", async () => {
    const page = open();
    page.put("Wemi/projects.json", JSON.stringify({ v: 1, projects: [REPORT] }));
    const { engine } = scripted();
    mount(engine, "/wemi?project=p-gone-0000");
    await waitFor(() => expect(state.projects).toHaveLength(1));
    expect(state.project).toBeNull();
    expect(where).toBe("/wemi?project=p-gone-0000");
  });
});

describe("what a project's panel says Wemi sees", () => {
  it.each([
    [0, "Nothing yet"],
    [400, "Under a page of 13"],
    [700, "About 1 page of 13"],
    [9_000, "About 12 pages of 13"],
  ])("%i tokens read %s", (tokens, words) => expect(seenWording(tokens)).toBe(words));
});
