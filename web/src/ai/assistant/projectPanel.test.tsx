import { render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { publishCourses, unpublishCourses } from "../../courses";
import type { Assessment } from "../../frame";
import { notesPages } from "../../notes/testing";
import { resetAiPolicyCache, setAssessmentAiRule } from "../policy";
import type { Project } from "../projects";
import { ProjectPanel } from "./projectViews";
import { AssistantProvider } from "./state";
import { FrameHarness, liveData, scripted } from "./testing";

const open = notesPages();
const PROJECT: Project = {
  id: "p-biology-ab0c",
  name: "Biology",
  description: "",
  instructions: "",
  folder: "BIO101",
  source: "unit",
  unit: "BIO101",
  assessmentId: null,
  created: "",
  updated: "",
};
const assessment = (id: string, name: string) => ({ id, name, unit: "BIO101", weight: 20, due: null, kind: "assignment" }) as unknown as Assessment;

beforeEach(() => {
  localStorage.clear();
  resetAiPolicyCache();
  publishCourses({ canvasUnits: [], units: [], manual: [], assessments: [assessment("manual:lab", "Lab report"), assessment("manual:essay", "Essay")], events: [], term: null });
});
afterEach(() => {
  unpublishCourses();
  localStorage.clear();
  resetAiPolicyCache();
});

describe("the project panel's files", { timeout: 30_000 }, () => {
  it("says which files Wemi does not see, with the policy's reason, and hears the policy change", async () => {
    const page = open();
    page.put("BIO101/Notes/week 1.md", "Cells.");
    page.put("BIO101/Assignments/Lab report/_assignment.md", "---\ntitle: Lab report\n---\n");
    page.put("BIO101/Assignments/Lab report/results.md", "Titration.");
    page.put("BIO101/Assignments/Essay/draft.md", "Mitosis.");
    setAssessmentAiRule("manual:lab", "not-allowed");
    const { engine } = scripted();
    render(
      <FrameHarness data={liveData(true)}>
        <AssistantProvider engine={engine}>
          <ProjectPanel project={PROJECT} onClose={() => {}} onOpenFile={() => {}} onEdit={() => {}} />
        </AssistantProvider>
      </FrameHarness>,
    );
    const row = (name: string) => screen.getByRole("button", { name: new RegExp(`^${name}`) });
    await waitFor(() => expect(row("results.md").textContent).toBe("results.mdAssignments/Lab report · Wemi does not see this10 B"), { timeout: 8000 });
    expect(within(row("results.md")).getByText("Wemi does not see this").getAttribute("title")).toBe("This assessment does not allow AI.");
    expect(row("draft.md").textContent).toBe("draft.mdAssignments/Essay8 B");
    expect(row("week 1.md").textContent).toBe("week 1.mdNotes6 B");

    setAssessmentAiRule("manual:lab", "allowed");
    await waitFor(() => expect(screen.queryByText("Wemi does not see this")).toBeNull());
  });
});
