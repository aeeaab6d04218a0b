import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { describe, expect, it } from "vitest";
import { MemoryRouter, Route, Routes } from "react-router";
import { AppDataProvider, emptyAppData, useApp, type Assessment } from "../frame";
import { notesPages } from "../notes/testing";
import { HAND_BUILT_NOTE, NOTHING_READ } from "./RubricCard";
import { WorkspacePage } from "./WorkspacePage";
import { WorkspacePiecesProvider, type AiUseSectionProps, type WorkspacePieces } from "./workspacePieces";

const WS = "BIO101/Assignments/Essay";
const open = notesPages();
const ESSAY: Assessment = { id: "1:7", unit: "BIO101", name: "essay", due: null, weight: 30, status: "todo" };

function Toast() {
  return <output aria-label="toast">{useApp().toastMessage}</output>;
}

function page(options: { assessments?: Assessment[]; pieces?: WorkspacePieces } = {}) {
  const notes = open();
  notes.put(`${WS}/_assignment.md`, "---\ntitle: Essay\nunit: BIO101\n---\n");
  notes.put(`${WS}/brief.md`, "---\ntags: [tuvora, brief]\nunit: BIO101\n---\n# Brief: Essay\n\nWrite 1500 words on cell division.");
  const data = { ...emptyAppData(new Date(2026, 2, 9, 10), true), assessments: options.assessments ?? [] };
  render(
    <AppDataProvider data={data}>
      <WorkspacePiecesProvider value={options.pieces ?? {}}>
        <MemoryRouter initialEntries={["/units/bio101/assessments/Essay?tab=brief"]}>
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

  it("builds a rubric by hand on the Brief tab, writes it beside the brief and shows it", async () => {
    const notes = page();
    const card = await screen.findByRole("region", { name: "Rubric" });
    expect(within(card).queryByRole("button", { name: "Read it from Canvas" })).toBeNull();
    fireEvent.click(within(card).getByRole("button", { name: "Build it by hand" }));
    expect(within(card).getByText(HAND_BUILT_NOTE)).toBeTruthy();
    const add = (name: string, points: string) => {
      fireEvent.change(within(card).getByLabelText("Criterion"), { target: { value: name } });
      fireEvent.change(within(card).getByLabelText("Points"), { target: { value: points } });
      fireEvent.click(within(card).getByRole("button", { name: "Add criterion" }));
    };
    add("Argument", "0");
    expect(within(card).getByRole("alert").textContent).toBe("Points must be above 0.");
    add("Argument", "10");
    add("Evidence", "5");
    fireEvent.click(within(card).getByRole("button", { name: "Save rubric" }));
    await waitFor(() => expect(screen.getByLabelText("toast").textContent).toBe("Rubric saved: 2 criteria"));
    expect(notes.get(`${WS}/rubric.md`)).toContain("Argument");
    await waitFor(() => expect(screen.getByRole("region", { name: "Rubric" }).textContent).toContain("2 criteria · 15 points"));
    expect(screen.getByRole("region", { name: "Rubric" }).textContent).toContain("HD 8.5 · D 7.5 · CR 6.5 · P 5 · F 0");
  });

  it("reads a pasted rubric without the assistant, and says when the text has no criteria", async () => {
    page();
    const card = await screen.findByRole("region", { name: "Rubric" });
    fireEvent.click(within(card).getByRole("button", { name: "Paste the rubric" }));
    fireEvent.change(within(card).getByLabelText("Rubric text"), { target: { value: "nothing to see" } });
    fireEvent.click(within(card).getByRole("button", { name: "Read it" }));
    await waitFor(() => expect(within(card).getByRole("alert").textContent).toBe(NOTHING_READ));
    fireEvent.change(within(card).getByLabelText("Rubric text"), { target: { value: "Argument\t5 pts: clear thesis\t2 pts: vague thesis\nStyle\t3 pts: tidy\t1 pts: messy\n" } });
    fireEvent.click(within(card).getByRole("button", { name: "Read it" }));
    await waitFor(() => expect(screen.getByRole("region", { name: "Rubric" }).textContent).toMatch(/2 criteria · 8 points · from pasted/));
  });
});
