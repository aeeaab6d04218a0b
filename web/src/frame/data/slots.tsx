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

// The assistant as the companion windows see it. Its chat lines are already in the shape the
// companion windows draw; the assistant's owner keeps the view current and tells its listeners.
export type CompanionChatLine =
  | { role: "user"; text: string; withImage: boolean; pointId?: string }
  | { role: "ai"; text: string; streaming: boolean; made?: unknown; raw?: string }
  | { role: "error"; text: string; setup: boolean; cutOff?: boolean }
  | { role: "proposal"; text: string; id: string; why: string; state: string; result: string | null; error: string | null; accept?: string };

export interface CompanionAskOptions {
  images?: string[];
  deep?: boolean;
  voice?: boolean;
  point?: { id: string; context: string };
  // Held files, attached to the chat before the question is asked.
  files?: { name: string; bytes: Uint8Array }[];
}

// "asked"; "refused" (busy, nothing to ask, or the ask failed); or the sentence of a file that could
// not be attached, when nothing was asked.
export type CompanionAskResult = "asked" | "refused" | { attachError: string };

export interface CompanionAssistantView {
  lines: CompanionChatLine[];
  // Older lines exist that are not in `lines`.
  earlier: boolean;
  busy: boolean;
  pending: { state: "working" | "searching"; label: string } | null;
  live: boolean;
  incognito: boolean;
  conversationId: string;
}

export interface CompanionAssistant {
  subscribe: (listener: () => void) => () => void;
  view: () => CompanionAssistantView | null;
  // Why the current scope may not go to AI, or null when it may; read when a question comes.
  refusal: () => string | null;
  ask: (text: string, options: CompanionAskOptions) => Promise<CompanionAskResult>;
  stop: () => void;
  newChat: () => Promise<void>;
  acceptProposal: (id: string) => void;
  dismissProposal: (id: string) => void;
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
  companionAssistant?: CompanionAssistant;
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
