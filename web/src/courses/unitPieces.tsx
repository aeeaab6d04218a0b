import type { ComponentType } from "react";
import { pieceSlot, type Assessment, type Unit } from "../frame";

// What the unit page shows but other parts own: the flash cards due in a unit (the revision
// scheduler's), an assessment's AI-use rule and badge (the AI policy's) and the Weeks tab with the
// unit's class sessions (the class session's). Each is absent until its owner installs it; the page
// then leaves the badge out, counts no cards and says the Weeks tab is not available yet.

export interface UnitPieces {
  // The unit's flash cards due today.
  cardsDue?: (unit: string) => Promise<number>;
  // The badge of an assessment's AI-use rule.
  AiBadge?: ComponentType<{ assessment: Assessment }>;
  // The rule itself: "allowed", "allowed-acknowledge", "limited", "not-allowed" or "unknown".
  aiRule?: (assessment: Assessment) => string;
  WeeksTab?: ComponentType<{ unit: Unit }>;
}

const slot = pieceSlot<UnitPieces>([]);
export const installUnitPieces = slot.install;
export const UnitPiecesProvider = slot.Provider;
export const useUnitPieces = slot.use;
