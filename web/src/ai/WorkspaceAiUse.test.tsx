import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { AppDataProvider, emptyAppData, type Assessment } from "../frame";
import { notesPages } from "../notes/testing";
import { readWorkspace } from "../notes";
import { WorkspaceAiUse } from "./AiUseCards";
import { newLogText, logLines, makeAiUseEntry } from "./aiUse";
import { installAiNotes } from "./notes";

const WS = "BIO101/Assignments/Essay";
const open = notesPages();
const ESSAY: Assessment = { id: "1:7", unit: "BIO101", name: "Essay", due: null, weight: 30, status: "todo" };
const use = (when: string, purpose: string) => logLines(makeAiUseEntry({ when, model: "claude-sonnet-4", purpose }));

let undo = () => {};
afterEach(() => undo());

async function section(log: string | null, assessment: Assessment | null) {
  const notes = open();
  notes.put(`${WS}/_assignment.md`, "---\ntitle: Essay\nunit: BIO101\n---\n");
  if (log !== null) notes.put(`${WS}/ai-use.md`, log);
  // The notes folder as the assistant's side reads it.
  undo = installAiNotes({ summary: async () => null, readText: async (p) => (notes.has(p) ? notes.get(p) : null), writeText: async () => {} });
  const workspace = await readWorkspace(WS);
  render(
    <AppDataProvider data={emptyAppData(new Date(2026, 2, 9, 10), true)}>
      <WorkspaceAiUse workspace={workspace} assessment={assessment} />
    </AppDataProvider>,
  );
}

describe("the workspace's AI-use section", () => {
  const twoUses = `${newLogText("Essay")}${use("2026-03-02T09:00:00", "Outlined the method")}${use("2026-03-05T14:30:00", "Checked the references.")}`;

  it("counts the uses logged in the folder, names the last, and opens the sheet with the statement", async () => {
    await section(twoUses, ESSAY);
    expect(await screen.findByText(/^2 uses logged · last /)).toHaveProperty("textContent", expect.stringMatching(/, Checked the references$/));
    fireEvent.click(screen.getByRole("button", { name: "Open the AI-use log" }));
    const sheet = await screen.findByRole("dialog");
    expect(sheet.textContent).toContain("AI use on this assessment");
    expect(sheet.textContent).toContain("2 uses");
  });

  it.each([
    ["an empty log", newLogText("Essay"), ESSAY],
    ["no log file", null, ESSAY],
    ["a folder matching no assessment, without a log", null, null],
  ])("says nothing is logged for %s", async (_case, log, assessment) => {
    await section(log, assessment);
    expect(await screen.findByText("Nothing logged yet. When you use AI on this assessment, it is noted here.")).toBeTruthy();
  });

  it("shows the folder's uses without an assessment, with no statement to write", async () => {
    await section(twoUses, null);
    expect(await screen.findByText(/^2 uses logged/)).toBeTruthy();
    expect(screen.queryByRole("button")).toBeNull();
  });
});
