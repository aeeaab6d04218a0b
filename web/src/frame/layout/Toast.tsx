import { AnimatePresence, motion } from "motion/react";
import { useApp } from "../data";
import { flatLook, useMotionAllowed, materialStates, TWEENS, springTransition } from "../motion";
import { Button } from "../ui";

// The one-line toast at the bottom of the window. The application context times it: 2600 ms, or
// 6000 ms when it offers "Undo".
export function Toast() {
  const { toastMessage, toastUndo, clearToast } = useApp();
  const allowed = useMotionAllowed();
  const states = materialStates("toast", allowed, flatLook());
  const rise = allowed ? 12 : 0;
  return (
    <div role="status" aria-live="polite" className="frame-toast-region">
      <AnimatePresence>
        {toastMessage !== null && (
          <motion.div
            key="toast"
            className="frame-toast mat-toast"
            data-material="toast"
            initial={{ ...states.initial, y: rise }}
            animate={{ ...states.animate, y: 0 }}
            exit={{ ...states.exit, y: rise }}
            transition={allowed ? springTransition("toast") : TWEENS.reduced}
          >
            <span className="frame-toast-text">{toastMessage}</span>
            {toastUndo && (
              <Button
                variant="ghost"
                size="sm"
                onClick={() => {
                  const undo = toastUndo;
                  clearToast();
                  undo();
                }}
              >
                Undo
              </Button>
            )}
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
