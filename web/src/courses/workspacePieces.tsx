import type { ComponentType } from "react";
import { pieceSlot, type Assessment } from "../frame";
import type { WorkspaceDetails } from "../notes";

// What the assessment workspace shows but the assistant's side owns: the Mark tab, which marks the
// work against the rubric. Absent until its owner installs it.

export interface MarkTabProps {
  workspace: WorkspaceDetails;
  // The draft as it stands in the editor, saved or not.
  draft: string;
  // The unit's assessment this workspace is for, when one matches.
  assessment: Assessment | null;
}

export interface WorkspacePieces {
  MarkTab?: ComponentType<MarkTabProps>;
}

const slot = pieceSlot<WorkspacePieces>([]);
export const installWorkspacePieces = slot.install;
export const WorkspacePiecesProvider = slot.Provider;
export const useWorkspacePieces = slot.use;
