// What Revise shows but other features own: the Practice, Exam plan and Coverage tabs and the exam
// days of the units. Revise leaves out whatever nobody installed.
import type { ComponentType } from "react";
import { pieceSlot } from "../frame";

export interface RevisePieces {
  PracticeTab?: ComponentType<{ unit: string | null }>;
  PlanTab?: ComponentType<{ unit: string | null }>;
  CoverageTab?: ComponentType<{ unit: string | null }>;
  // Each unit's exam day ("YYYY-MM-DD") by upper-case unit code.
  examDays?: () => ReadonlyMap<string, string>;
}

const slot = pieceSlot<RevisePieces>([]);
export const installRevisePieces = slot.install;
export const useRevisePieces = slot.use;
