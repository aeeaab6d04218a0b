import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { describe, expect, it } from "vitest";
import { MemoryRouter, Route, Routes } from "react-router";
import { AppDataProvider, emptyAppData, useApp, type Assessment } from "../frame";
import { notesPages } from "../notes/testing";
import { WorkspacePage } from "./WorkspacePage";
import { WorkspacePiecesProvider, type AiUseSectionProps, type WorkspacePieces } from "./workspacePieces";
import { useWorkspace } from "./WorkspaceProvider";
import { NOTHING_IN_PASTE } from "./workspaceModel";

const WS = "BIO101/Assignments/Essay";
const open = notesPages();
const ESSAY: Assessment = { id: "1:7", unit: "BIO101", name: "essay", due: null, weight: 30, status: "todo" };

function Toast() {
  return <output aria-label="toast">{useApp().toastMessage}</output>;
}

function page(options: { assessments?: Assessment[]; pieces?: WorkspacePieces; tab?: string } = {}) {
  const notes = open();
  notes.put(`${WS}/_assignment.md`, "---\ntitle: Essay\nunit: BIO101\n---\n");
  notes.put(`${WS}/brief.md`, "---\ntags: [tuvora, brief]\nunit: BIO101\n---\n# Brief: Essay\n\nWrite 1500 words on cell division.");
  const data = { ...emptyAppData(new Date(2026, 2, 9, 10), true), assessments: options.assessments ?? [] };
  render(
    <AppDataProvider data={data}>
      <WorkspacePiecesProvider value={options.pieces ?? {}}>
        <MemoryRouter initialEntries={[`/units/bio101/assessments/Essay?tab=${options.tab ?? "brief"}`]}>
          <Routes>
            <Route path="/units/:code/assessments/:id" element={<WorkspacePage />} />
          </Routes>
        </MemoryRouter>
      </WorkspacePiecesProvider>
      <Toast />
    </AppDataProvider>,
  );
  return notes;
}

describe("the assessment workspace", () => {
  it("shows the folder in Files through the notes folder's reveal, and says when that fails", async () => {
    const notes = page();
    const asked: unknown[] = [];
    notes.fake.on("vault_reveal", (a) => {
      asked.push(a);
      if (asked.length === 2) throw "No file manager answered";
      return null;
    });
    const reveal = await screen.findByRole("button", { name: "Show this workspace in Files" });
    fireEvent.click(reveal);
    await waitFor(() => expect(asked).toEqual([{ rel: WS, action: "reveal" }]));
    expect(screen.getByLabelText("toast").textContent).toBe("");
    fireEvent.click(reveal);
    await waitFor(() => expect(screen.getByLabelText("toast").textContent).toBe("No file manager answered"));
  });

  it("copies files chosen on disk into files/ under free names, and says which could not be added", async () => {
    const notes = page();
    notes.put(`${WS}/files/notes.txt`, "kept as it was");
    const downloads = nodePath.join(notes.dir, "Downloads");
    nodeFs.mkdirSync(downloads, { recursive: true });
    const chosen = (name: string, text: string) => {
      const full = nodePath.join(downloads, name);
      nodeFs.writeFileSync(full, text);
      return full;
    };
    const answers: (string[] | null)[] = [[chosen("notes.txt", "from disk")], [chosen("task sheet.pdf", "%PDF"), chosen("empty.md", ""), nodePath.join(downloads, "gone.md")], null];
    notes.fake.on("plugin:dialog|open", () => answers.shift() ?? null);
    fireEvent.click(await screen.findByRole("tab", { name: "Your files" }));
    const add = await screen.findByRole("button", { name: "Add files" });
    const toast = () => screen.getByLabelText("toast").textContent;

    fireEvent.click(add);
    await waitFor(() => expect(toast()).toBe(`Added ${WS}/files/notes-2.txt`));
    expect(notes.get(`${WS}/files/notes.txt`)).toBe("kept as it was");
    expect(notes.get(`${WS}/files/notes-2.txt`)).toBe("from disk");
    expect(await screen.findByText("files/notes-2.txt")).toBeTruthy();

    fireEvent.click(add);
    await waitFor(() => expect(toast()).toMatch(/^Could not add empty\.md: Nothing to add\. Could not add gone\.md: /));
    expect(notes.get(`${WS}/files/task sheet.pdf`)).toBe("%PDF");
    expect(notes.has(`${WS}/files/empty.md`)).toBe(false);
    expect(await screen.findByText("files/task sheet.pdf")).toBeTruthy();

    // Cancelling the dialog changes nothing.
    fireEvent.click(add);
    await waitFor(() => expect(answers).toHaveLength(0));
    expect(toast()).toMatch(/^Could not add empty/);
  });

  it.each([
    ["a matching assessment", [ESSAY], "1:7", false],
    ["no matching assessment", [{ ...ESSAY, unit: "CHEM101" }], "none", true],
  ])("hands the AI-use section the workspace and %s", async (_case, assessments, seen, unmatched) => {
    const Probe = ({ workspace, assessment }: AiUseSectionProps) => <p>{`${workspace.dir} for ${assessment?.id ?? "none"}`}</p>;
    page({ assessments, pieces: { AiUseSection: Probe } });
    const section = await screen.findByRole("region", { name: "AI use" });
    expect(within(section).getByText(`${WS} for ${seen}`)).toBeTruthy();
    expect(within(section).queryByText(/matches none of the unit's assessments/) !== null).toBe(unmatched);
  });

  it("shows the brief without its front matter", async () => {
    page();
    expect(await screen.findByRole("heading", { name: "Brief: Essay" })).toBeTruthy();
    expect(screen.getByRole("region", { name: "Brief" }).textContent).not.toContain("tags:");
  });

  it("says the AI-use log is not available while nothing fills it", async () => {
    page({ assessments: [ESSAY] });
    const section = await screen.findByRole("region", { name: "AI use" });
    expect(section.textContent).toBe("AI useThe AI-use log is not available yet.");
  });

  it("keeps text pasted outside a text box as a new Markdown file, and leaves pastes into a box alone", async () => {
    const notes = page({ tab: "files" });
    await screen.findByRole("button", { name: "Add files" });
    // The page listens for pastes from an effect, which may run after the button is drawn.
    await act(async () => {});
    const paste = (target: EventTarget, text: string) => {
      const event = new Event("paste", { bubbles: true, cancelable: true }) as Event & { clipboardData: unknown };
      event.clipboardData = { files: [], getData: (type: string) => (type === "text/plain" ? text : "") };
      return target.dispatchEvent(event);
    };
    paste(document.body, "Marking guide: argue, then cite.");
    // The file is written and the folder listed again before the toast: slow on a busy machine.
    await waitFor(() => expect(screen.getByLabelText("toast").textContent).toMatch(new RegExp(`^Added ${WS}/files/Pasted \\d{4}-\\d{2}-\\d{2} \\d{4}\\.md$`)), { timeout: 5000 });
    const added = screen.getByLabelText("toast").textContent!.slice("Added ".length);
    expect(notes.get(added)).toBe("Marking guide: argue, then cite.");
    // The same minute again gets a free name; nothing is overwritten.
    paste(document.body, "second");
    await waitFor(() => expect(screen.getByLabelText("toast").textContent).toMatch(/-2\.md$/), { timeout: 5000 });
    expect(notes.get(added)).toBe("Marking guide: argue, then cite.");
    // A paste into a text box is the box's own: the page does not take it.
    expect(paste(screen.getByRole("textbox", { name: `Label for ${added.slice(WS.length + 1)}` }), "into the label")).toBe(true);
    expect(paste(document.body, "taken")).toBe(false);
  });

  it("reads an included file, counts it on the meter, and saves the outline and includes to the state file", async () => {
    const notes = page({ tab: "files" });
    notes.put(`${WS}/files/sources.txt`, "x".repeat(40_000));
    fireEvent.click(await screen.findByRole("tab", { name: "Brief" }));
    fireEvent.click(await screen.findByRole("tab", { name: "Your files" }));
    const include = await screen.findByRole("checkbox", { name: "Send files/sources.txt with each question" });
    const before = Number(screen.getByRole("meter").getAttribute("aria-valuenow"));
    fireEvent.click(include);
    await waitFor(() => expect(Number(screen.getByRole("meter").getAttribute("aria-valuenow"))).toBe(before + 10_000));
    expect(screen.getByText("40,000 characters")).toBeTruthy();

    fireEvent.click(screen.getByRole("tab", { name: "Plan" }));
    fireEvent.change(screen.getByRole("textbox", { name: "New section" }), { target: { value: "Method" } });
    fireEvent.change(screen.getByRole("textbox", { name: "New section's word target" }), { target: { value: "400" } });
    fireEvent.click(screen.getByRole("button", { name: "Add a section" }));
    expect(screen.getByText("400 words targeted")).toBeTruthy();
    expect(screen.getByRole("region", { name: "Targets" }).textContent).toBe("TargetsMethod: 400Total: 400");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.getByLabelText("toast").textContent).toBe(`Saved to ${WS}/_workspace.json`));
    const state = JSON.parse(notes.get(`${WS}/_workspace.json`)!);
    expect(state.include).toEqual({ "files/sources.txt": true });
    expect(state.outline.map((s: { title: string; target: number }) => [s.title, s.target])).toEqual([["Method", 400]]);
  });

  it("builds a rubric by hand and saves it into rubric.md", async () => {
    const notes = page();
    fireEvent.click(await screen.findByRole("button", { name: "Build it by hand" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Criterion name" }), { target: { value: "Method" } });
    fireEvent.change(screen.getByRole("textbox", { name: "Criterion points" }), { target: { value: "10" } });
    fireEvent.click(screen.getByRole("button", { name: "Add criterion" }));
    await screen.findByText(/^1 criterion · 10 points · Built by hand · Unsaved$/);
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.getByLabelText("toast").textContent).toBe(`Saved to ${WS}/rubric.md`));
    expect(notes.get(`${WS}/rubric.md`)).toMatch(/Method/);
  });

  it("reads a pasted rubric without the assistant, and refuses text with no criteria worth a mark", async () => {
    page();
    fireEvent.click(await screen.findByRole("button", { name: "Paste the rubric" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Pasted rubric" }), { target: { value: "nothing to see\nhere either" } });
    fireEvent.click(screen.getByRole("button", { name: "Read it" }));
    await screen.findByText(NOTHING_IN_PASTE);
    fireEvent.change(screen.getByRole("textbox", { name: "Pasted rubric" }), { target: { value: "Argument\t5 pts: clear thesis\t2 pts: vague thesis\nStyle\t3 pts: tidy\t1 pts: messy\n" } });
    fireEvent.click(screen.getByRole("button", { name: "Read it" }));
    await screen.findByText(/^2 criteria · 8 points · /);
  });

  it("refuses the workspace hook outside its provider", () => {
    const Probe = () => <p>{useWorkspace().workspace.dir}</p>;
    expect(() => render(<Probe />)).toThrow("useWorkspace must be used inside WorkspaceProvider");
  });
});
