import type { MotionValue } from "motion/react";
import { createContext, useContext, useMemo, type ComponentType, type ReactNode, type RefObject } from "react";
import type { AppValue } from "../data";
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

export interface FramePieces {
  RecordingControl?: ComponentType;
  NotificationsBell?: ComponentType;
  AssistantPanel?: ComponentType<AssistantPanelProps>;
  UniversityPrompt?: ComponentType<{ className?: string }>;
  // Mounted once inside the frame, each rendering nothing: the incognito default, the class
  // auto-start, the widget feed writer, the voice-pack preparation, the recording controller, the
  // tour and the tutorial sheet.
  background?: ReadonlyArray<{ key: string; Component: ComponentType }>;
  termPhase?: (now: Date) => TermPhase | null;
  connectionSources?: (app: AppValue) => ConnectionSource[];
}

let installed: FramePieces = {};

// Adds pieces (a later install of the same piece replaces the earlier one); answers a function
// that puts the previous pieces back.
export function installFramePieces(pieces: FramePieces): () => void {
  const previous = installed;
  installed = { ...installed, ...pieces };
  return () => {
    installed = previous;
  };
}

const PiecesContext = createContext<FramePieces | null>(null);

// Pieces for one subtree, on top of the installed ones (tests and previews).
export function FramePiecesProvider({ value, children }: { value: FramePieces; children?: ReactNode }) {
  const outer = useContext(PiecesContext);
  const merged = useMemo(() => ({ ...(outer ?? {}), ...value }), [outer, value]);
  return <PiecesContext.Provider value={merged}>{children}</PiecesContext.Provider>;
}

export function useFramePieces(): FramePieces {
  const given = useContext(PiecesContext);
  return given ? { ...installed, ...given } : installed;
}
