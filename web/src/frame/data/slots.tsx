import { createContext, useContext, useMemo, type ComponentType, type ReactNode, type Ref } from "react";

// What the frame shows of features that other parts of the interface own: the account, the
// No-AI switch, Wemi's avatar and glyph, the assistant panel, the notes search, the tutorial, the
// tour and background tabs. Each owner provides its piece when it mounts; a piece nobody provides
// is simply not shown (no control that does nothing).

export interface AccountInfo {
  // "account" for a signed-in account with the maker's service.
  kind: string | null;
  name: string | null;
  email: string | null;
}

export interface NoteHit {
  path: string;
  title: string;
  snippet: string;
}

export interface WemiAvatarProps {
  open: boolean;
  onPage: boolean;
  onToggle: () => void;
  buttonRef: Ref<HTMLButtonElement>;
}

// Wemi's animated face, in the atmosphere's hue unless told otherwise: "thinking" and "listening"
// change its look.
export interface WemiFaceProps {
  state?: string;
  size?: number;
  still?: boolean;
  active?: boolean;
  className?: string;
}

export interface FrameSlots {
  account?: AccountInfo | null;
  noAi?: boolean;
  WemiAvatarButton?: ComponentType<WemiAvatarProps>;
  wemiGlyph?: ReactNode;
  WemiFace?: ComponentType<WemiFaceProps>;
  assistant?: { open: boolean; toggle: (anchor: HTMLElement | null) => void };
  searchNotes?: (query: string, limit: number) => Promise<NoteHit[]>;
  tutorial?: { sub: string; open: (from: "find") => void };
  tour?: { start: (from: "find" | "settings") => void; taken?: () => boolean };
  openBackgroundTab?: (path: string) => void;
}

const SlotsContext = createContext<FrameSlots>({});

export function useFrameSlots(): FrameSlots {
  return useContext(SlotsContext);
}

// Adds or replaces pieces; pieces given further out stay unless this provider names them.
export function FrameSlotsProvider({ value, children }: { value: FrameSlots; children?: ReactNode }) {
  const outer = useContext(SlotsContext);
  const merged = useMemo(() => ({ ...outer, ...value }), [outer, value]);
  return <SlotsContext.Provider value={merged}>{children}</SlotsContext.Provider>;
}
