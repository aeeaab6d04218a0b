import type { ComponentType } from "react";
import { pieceSlot, type Assessment } from "../frame";

// What the unit page shows but other parts own: the flash cards due in a unit (the revision
// scheduler's) and an assessment's AI-use rule and badge (the AI policy's). Each is absent until its
// owner installs it; the page then leaves the badge out and counts no cards.

export interface UnitPieces {
  // The unit's flash cards due today.
  cardsDue?: (unit: string) => Promise<number>;
  // The badge of an assessment's AI-use rule.
  AiBadge?: ComponentType<{ assessment: Assessment }>;
  // The rule itself: "allowed", "allowed-acknowledge", "limited", "not-allowed" or "unknown".
  aiRule?: (assessment: Assessment) => string;
}

const slot = pieceSlot<UnitPieces>([]);
export const installUnitPieces = slot.install;
export const UnitPiecesProvider = slot.Provider;
export const useUnitPieces = slot.use;
