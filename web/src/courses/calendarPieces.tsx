import type { ComponentType } from "react";
import { pieceSlot } from "../frame";
import type { Hidden, Span } from "./calendarGrid";

// What other parts show on the calendar page. Each is absent until its owner installs it: the
// deadline chips, the planner's blocks, breaks and suggestions, and the study routes.

export interface DayChipsProps {
  day: string;
  // The month grid shows at most this many chips and says how many more there are.
  limit?: number;
}

export interface WeekLayerProps {
  days: string[];
  first: number;
  last: number;
  hidden: Hidden;
  toast: (message: string, undo?: () => void) => void;
}

export interface PlanWeekProps {
  days: string[];
  disabled: boolean;
}

export interface CalendarPieces {
  // Deadline chips of one day.
  DayChips?: ComponentType<DayChipsProps>;
  // The planner's layer over the week grid: blocks, breaks, suggestions, dragging.
  WeekLayer?: ComponentType<WeekLayerProps>;
  // A new block at a minute of a day, when the student presses an empty hour.
  newBlockAt?: (day: string, minute: number) => void;
  // The header's "Add study block" and "Plan my week".
  AddBlock?: ComponentType;
  PlanWeek?: ComponentType<PlanWeekProps>;
  // The minutes the planner's items take on the shown week, so that the grid shows their hours.
  useWeekSpans?: (days: string[], hidden: Hidden) => Span[];
  // The planner's part of a month day's summary, such as "1 study" and "1 exam plan".
  daySummary?: (day: string, hidden: Hidden) => string[];
  // The study route of a unit, week and stream.
  studyRoute?: (unit: string, week: number | null, stream: string | null) => string;
}

const slot = pieceSlot<CalendarPieces>([]);
export const installCalendarPieces = slot.install;
export const CalendarPiecesProvider = slot.Provider;
export const useCalendarPieces = slot.use;
