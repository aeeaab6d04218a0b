import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode, type RefObject } from "react";
import { useNavigate } from "react-router";
import { useFrameSlots } from "../data";
import { routes } from "../routes";

// Whether the assistant panel is open, and the request it should take up when it does. No-AI mode
// keeps it shut.

export interface AssistantRequest {
  // "page" asks on the Wemi page; anything else in the panel.
  where?: "page" | "panel";
  [field: string]: unknown;
}

export interface AssistantOpenValue {
  open: boolean;
  toggle: (anchor?: HTMLElement | null) => void;
  close: () => void;
  setOpen: (open: boolean) => void;
  openAssistant: (request: AssistantRequest) => void;
  queued: AssistantRequest | null;
  takeQueued: () => AssistantRequest | null;
  // The element that opened the panel through the frame's toggle, if any.
  anchor: RefObject<HTMLElement | null>;
}

const AssistantOpenContext = createContext<AssistantOpenValue | null>(null);

export function useAssistantOpen(): AssistantOpenValue {
  const value = useContext(AssistantOpenContext);
  if (!value) throw new Error("useAssistantOpen must be used inside AssistantOpenProvider");
  return value;
}

export function AssistantOpenProvider({ children }: { children?: ReactNode }) {
  const { noAi = false } = useFrameSlots();
  const navigate = useNavigate();
  const [open, setOpenState] = useState(false);
  const [queued, setQueued] = useState<AssistantRequest | null>(null);
  const queuedRef = useRef<AssistantRequest | null>(null);
  const anchor = useRef<HTMLElement | null>(null);

  const setOpen = useCallback(
    (next: boolean) => {
      anchor.current = null;
      setOpenState(next && !noAi);
    },
    [noAi],
  );
  const close = useCallback(() => setOpenState(false), []);
  const toggle = useCallback(
    (from?: HTMLElement | null) => {
      if (noAi) {
        setOpenState(false);
        return;
      }
      anchor.current = from ?? null;
      setOpenState((o) => !o);
    },
    [noAi],
  );
  const openAssistant = useCallback(
    (request: AssistantRequest) => {
      if (noAi) return;
      queuedRef.current = request;
      setQueued(request);
      anchor.current = null;
      if (request.where === "page") navigate(routes.wemi());
      else setOpenState(true);
    },
    [noAi, navigate],
  );
  const takeQueued = useCallback(() => {
    const request = queuedRef.current;
    queuedRef.current = null;
    if (request) setQueued(null);
    return request;
  }, []);

  const value = useMemo<AssistantOpenValue>(
    () => ({ open: open && !noAi, toggle, close, setOpen, openAssistant, queued, takeQueued, anchor }),
    [open, noAi, toggle, close, setOpen, openAssistant, queued, takeQueued],
  );
  return <AssistantOpenContext.Provider value={value}>{children}</AssistantOpenContext.Provider>;
}
