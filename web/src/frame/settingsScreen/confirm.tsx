import { AnimatePresence, motion } from "motion/react";
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import { flatLook, useMotionAllowed, materialStates, TWEENS, springTransition } from "../motion";
import { Button } from "../ui";

// The settings page's confirmation: one line at the bottom of the window with an optional "Undo".
// A new confirmation replaces the shown one and starts its time afresh, even with the same words.
// It closes 6 seconds after it shows, never while the pointer rests on it; leaving starts the 6
// seconds again.

export const CONFIRM_MS = 6000;

export type Confirm = (message: string, undo?: () => void) => void;

interface Line {
  id: number;
  message: string;
  undo: (() => void) | null;
}

const ConfirmContext = createContext<Confirm | null>(null);

const ignore: Confirm = () => {};

// The page's confirm; outside the page (a card shown elsewhere) nothing is confirmed.
export function useConfirm(): Confirm {
  return useContext(ConfirmContext) ?? ignore;
}

export function ConfirmProvider({ children }: { children?: ReactNode }) {
  const [line, setLine] = useState<Line | null>(null);
  const next = useRef(0);
  const confirm = useCallback<Confirm>((message, undo) => {
    next.current += 1;
    setLine({ id: next.current, message, undo: undo ?? null });
  }, []);
  const close = useCallback(() => setLine(null), []);
  return (
    <ConfirmContext.Provider value={confirm}>
      {children}
      <ConfirmToast line={line} onClose={close} />
    </ConfirmContext.Provider>
  );
}

function ConfirmToast({ line, onClose }: { line: Line | null; onClose: () => void }) {
  const [resting, setResting] = useState(false);
  const allowed = useMotionAllowed();
  const states = materialStates("toast", allowed, flatLook());
  const rise = allowed ? 12 : 0;
  const id = line?.id ?? null;
  useEffect(() => {
    if (id === null || resting) return;
    const timer = setTimeout(onClose, CONFIRM_MS);
    return () => clearTimeout(timer);
  }, [id, resting, onClose]);
  useEffect(() => {
    if (id === null) setResting(false);
  }, [id]);
  return (
    <div role="status" aria-live="polite" className="frame-toast-region settings-toast-region">
      <AnimatePresence>
        {line && (
          <motion.div
            key="confirm"
            className="frame-toast mat-toast settings-toast"
            data-material="toast"
            initial={{ ...states.initial, y: rise }}
            animate={{ ...states.animate, y: 0 }}
            exit={{ ...states.exit, y: rise }}
            transition={allowed ? springTransition("toast") : TWEENS.reduced}
            onPointerEnter={() => setResting(true)}
            onPointerLeave={() => setResting(false)}
          >
            <span className="frame-toast-text">{line.message}</span>
            {line.undo ? (
              <Button
                variant="ghost"
                size="sm"
                onClick={() => {
                  const undo = line.undo!;
                  onClose();
                  undo();
                }}
              >
                Undo
              </Button>
            ) : (
              <span className="settings-toast-spacer" aria-hidden="true" />
            )}
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
