// The assessment workspace's questions to the assistant: the deliverables of a brief, a rubric's
// structure, and the brainstorm's three prompts. The AI-use policy of the assessment decides first;
// the student's material travels inside the request's data fence; each answer is logged as a use of
// AI for the assessment, as marking is.
import type { WorkspaceQuestion, WorkspaceQuestionKind } from "../courses";
import { addAiUse } from "./aiUse";
import { markingScope } from "./marking";
import { aiBlockReason, blockMessages } from "./policy";
import { askAssistant, DataFence, type TurnRequest, type TurnResult } from "./turn";

interface Ask {
  // What the assistant is asked to do with the material.
  task: string;
  // The material's name in its fenced block.
  block: string;
  // The purpose written in the AI-use log.
  purpose: string;
}

export const WORKSPACE_ASKS: Record<WorkspaceQuestionKind, Ask> = {
  deliverables: {
    task: "List every deliverable the student must hand in for this assessment, as the brief states them: one per line, nothing else on the line, no commentary.",
    block: "BRIEF",
    purpose: "list the deliverables of the brief",
  },
  rubric: {
    task:
      'Read the marking rubric in the material and answer with JSON only, in this shape: {"totalPoints": number, "criteria": [{"name": string, "description": string, "points": number, "bands": [{"label": string, "points": number, "description": string}]}]}. ' +
      "Keep the rubric's own criterion names, band labels and wording; points are numbers; leave out anything the material does not state.",
    block: "RUBRIC",
    purpose: "structure the rubric",
  },
  angles: {
    task: "Suggest angles the student could take on this assessment, as a short bulleted list. Build on the student's brainstorm where there is one.",
    block: "BRAINSTORM",
    purpose: "brainstorm angles",
  },
  counterarguments: {
    task: "Suggest counterarguments the student's work should answer, as a short bulleted list. Build on the student's brainstorm where there is one.",
    block: "BRAINSTORM",
    purpose: "brainstorm counterarguments",
  },
  marker: {
    task: "List the questions a marker would ask of work on this assessment, as a short bulleted list.",
    block: "BRAINSTORM",
    purpose: "ask what a marker would ask",
  },
};

// The one message of a question: the task, what the blocks are, the assessment, and the material.
export function workspaceQuestionText(q: WorkspaceQuestion, fence: DataFence): string {
  const ask = WORKSPACE_ASKS[q.kind];
  const about = fence.block("ASSESSMENT", [q.assessment?.name ?? q.workspace.name, q.workspace.unit].filter(Boolean).join(", "));
  const brief = q.kind === "deliverables" ? "" : fence.block("BRIEF", q.workspace.brief);
  return [fence.markingExplanation(), ask.task, about, brief, fence.block(ask.block, q.material)].filter((p) => p !== "").join("\n\n");
}

export async function askWorkspaceQuestion(q: WorkspaceQuestion, ask: (r: TurnRequest) => Promise<TurnResult> = (r) => askAssistant(r)): Promise<string> {
  const scope = markingScope(q.workspace, q.assessment);
  const reason = aiBlockReason({ unit: scope.unit, assessmentId: scope.assessmentId });
  if (reason) throw new Error(blockMessages[reason]);
  const fence = new DataFence();
  const result = await ask({ messages: [{ role: "user", content: workspaceQuestionText(q, fence) }], mode: q.deep ? "deep" : "quick", fence: fence.tag, rules: [], focus: [] });
  // The answer is the student's either way: a log that cannot be written does not take it away.
  await addAiUse(scope.target, { model: result.model, purpose: WORKSPACE_ASKS[q.kind].purpose }).catch(() => undefined);
  return result.text;
}
