import type { ComponentType } from "react";
import { pieceSlot, type Unit } from "../frame";

// What the unit page shows but other features own: the Weeks tab with the unit's class sessions. Absent
// until its owner installs it.
export interface UnitPieces {
  WeeksTab?: ComponentType<{ unit: Unit }>;
}

const slot = pieceSlot<UnitPieces>([]);
export const installUnitPieces = slot.install;
export const UnitPiecesProvider = slot.Provider;
export const useUnitPieces = slot.use;
