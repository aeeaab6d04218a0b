import type { MotionValue } from "motion/react";
import { useMemo, type ComponentType, type ReactNode, type RefObject } from "react";
import type { AppValue, FrameSlots, Unit } from "../data";
import { pieceSlot } from "../keyedPieces";
import type { ConnectionSource } from "./connection";

// What the frame places but other parts of the interface own: the lecture-recording control and
// the notifications bell in the header, the assistant panel, the university prompt above every
// page, the background pieces that render nothing of their own, and the course rules for the term
// label and the connection sources. Each owner installs its piece when its module loads; a piece
// that nobody installed is simply absent (no stand-in, no control that does nothing).

export interface TermPhase {
  label: string;
  detail: string | null;
}

export interface AssistantPanelProps {
  open: boolean;
  onClose: () => void;
  // The open animation's progress, 0 closed to 1 open.
  progress: MotionValue<number>;
  anchor: RefObject<HTMLElement | null>;
}

// The setup's AI step: the route chooser reports the route the student ends up with and whether a
// request for hosted access holds the step.
export interface AiRouteChooserProps {
  onRouteChange: (kind: "own_key" | "trial" | "none", waiting: boolean) => void;
}

export interface CanvasSetupProps {
  // The live state shows a stored token.
  configured: boolean;
  // Called with the check's line once a token is stored and checked.
  onConnected: (line: string) => void;
  onChangeUniversity: () => void;
}

export interface FramePieces {
  RecordingControl?: ComponentType;
  NotificationsBell?: ComponentType;
  AssistantPanel?: ComponentType<AssistantPanelProps>;
  UniversityPrompt?: ComponentType<{ className?: string }>;
  // The setup's Canvas connection: the token form, or the connected line and the token's date.
  CanvasSetup?: ComponentType<CanvasSetupProps>;
  // The dialog that adds a unit by hand, or edits one (`unit`) added that way.
  UnitDialog?: ComponentType<{ open: boolean; unit: Unit | null; onClose: () => void }>;
  // The Canvas calendar feed: its card (deadlines without a token) and whether a feed is kept.
  CanvasFeed?: { Card: ComponentType; kept: () => boolean };
  // The timetable's card: its sources, link form and .ics upload, refresh and removal.
  TimetableCard?: ComponentType;
  AiRouteChooser?: ComponentType<AiRouteChooserProps>;
  // The import of existing notes, embedded in the setup's notes step.
  NotesImport?: ComponentType;
  // Mounted once inside the frame, each rendering nothing: the incognito default, the class
  // auto-start, the widget feed writer, the voice-pack preparation, the recording controller, the
  // tour and the tutorial sheet.
  background?: ReadonlyArray<{ key: string; Component: ComponentType }>;
  termPhase?: (now: Date) => TermPhase | null;
  // Each owner of a connection (Canvas, the timetable, AI, ...) answers the states of its sources.
  connectionSources?: ReadonlyArray<{ key: string; sources: (app: AppValue) => ConnectionSource[] }>;
  // The notes search of the Find palette, for as long as the frame is mounted.
  searchNotes?: FrameSlots["searchNotes"];
  // Wrapped round the main window's routes, each giving the frame's slots its owner's values
  // (No-AI mode, the account, the assistant) through a FrameSlotsProvider of its own.
  slotProviders?: ReadonlyArray<{ key: string; Component: ComponentType<{ children: ReactNode }> }>;
}

const slot = pieceSlot<FramePieces>(["background", "connectionSources", "slotProviders"]);

// Adds pieces (a later install of the same piece replaces the earlier one; keyed entries join the
// lists already there); answers a function that puts the previous pieces back.
export const installFramePieces = slot.install;
export const FramePiecesProvider = slot.Provider;
export const useFramePieces = slot.use;

// The connection sources every owner answers for, or null when no owner has installed any.
export function useConnectionSources(app: AppValue): ConnectionSource[] | null {
  const { connectionSources } = useFramePieces();
  return useMemo(() => (connectionSources ? connectionSources.flatMap((c) => c.sources(app)) : null), [connectionSources, app]);
}

// The App root's one place for the slot values that owners provide: each installed provider wraps
// the next, so their values merge by name.
export function RootSlots({ children }: { children?: ReactNode }) {
  const { slotProviders } = useFramePieces();
  let out = <>{children}</>;
  for (const { key, Component } of [...(slotProviders ?? [])].reverse()) out = <Component key={key}>{out}</Component>;
  return out;
}
