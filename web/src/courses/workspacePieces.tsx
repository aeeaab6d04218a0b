import type { ComponentType } from "react";
import { pieceSlot, type Assessment } from "../frame";
import type { WorkspaceDetails } from "../notes";

// What the assessment workspace shows but the assistant's side owns: the Mark tab, which marks the
// work against the rubric, and the Brief tab's AI-use section with the assessment's log. Each is
// absent until its owner installs it.

export interface MarkTabProps {
  workspace: WorkspaceDetails;
  // The draft as it stands in the editor, saved or not.
  draft: string;
  // The unit's assessment this workspace is for, when one matches.
  assessment: Assessment | null;
}

export interface AiUseSectionProps {
  workspace: WorkspaceDetails;
  // The unit's assessment this workspace is for; null when the folder matches none.
  assessment: Assessment | null;
}

// One question to the assistant on the workspace's behalf, after its AI-use check: the student's
// material goes as data, and the answer comes back as text.
export type WorkspaceQuestionKind = "deliverables" | "rubric" | "angles" | "counterarguments" | "marker";

export interface WorkspaceQuestion {
  kind: WorkspaceQuestionKind;
  workspace: WorkspaceDetails;
  assessment: Assessment | null;
  // The text the question is about: the brief, a pasted rubric, a file's text or the brainstorm.
  material: string;
  // "What a marker would ask" goes to the deep model.
  deep: boolean;
}

export interface WorkspacePieces {
  MarkTab?: ComponentType<MarkTabProps>;
  AiUseSection?: ComponentType<AiUseSectionProps>;
  askWemi?: (question: WorkspaceQuestion) => Promise<string>;
}

const slot = pieceSlot<WorkspacePieces>([]);
export const installWorkspacePieces = slot.install;
export const WorkspacePiecesProvider = slot.Provider;
export const useWorkspacePieces = slot.use;
