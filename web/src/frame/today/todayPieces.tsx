import type { ComponentType } from "react";
import type { AppValue, Assessment, ClassEvent } from "../data";
import { pieceSlot } from "../keyedPieces";

// What Today shows but other parts of the interface own: Wemi's question starters, the add-deadline
// and add-unit buttons, an assessment's AI-use badge and quick actions, the notices of the Canvas
// connection and the timetable, the Canvas message reader, the week of the term, revision figures
// and a class's week line. Each owner installs its piece when its module loads; Today leaves out
// whatever nobody installed.

export interface Starter {
  label: string;
  text: string;
}

export interface TermWeek {
  week: number;
  total: number;
  detail: string | null;
}

export interface TodayPieces {
  StarterChips?: ComponentType<{ starters: Starter[] }>;
  AddDeadlineButton?: ComponentType;
  AddUnitButton?: ComponentType<{ primary: boolean }>;
  AiUseBadge?: ComponentType<{ assessment: Assessment }>;
  QuickActions?: ComponentType<{ assessment: Assessment }>;
  // The Canvas token's expiry notice, the not-for-me suggestions and the study-block follow-up,
  // each rendering nothing unless it applies.
  notices?: ReadonlyArray<{ key: string; Component: ComponentType }>;
  MessageReader?: ComponentType<{ id: string; onClose: () => void }>;
  // "Start capture" for a class that links to a unit week.
  StartCapture?: ComponentType<{ event: ClassEvent }>;
  termWeek?: (now: Date) => TermWeek | null;
  revisionFigures?: () => { due: number; minutes: number } | null;
  // "Week 5 slides ready", "Week 5: no notes yet" and the like.
  weekLine?: (event: ClassEvent, app: AppValue) => string | null;
  // The university's Canvas site, when it has one.
  canvasSite?: () => string | null;
}

const slot = pieceSlot<TodayPieces>(["notices"]);

// Adds pieces (a later install of the same piece replaces the earlier one; keyed notices join the
// list already there); answers a function that puts the previous pieces back.
export const installTodayPieces = slot.install;
export const TodayPiecesProvider = slot.Provider;
export const useTodayPieces = slot.use;
