import { motion } from "motion/react";
import { useEffect, useId, useRef, type ReactNode } from "react";
import { useMotionAllowed, springTransition } from "../motion";
import { Button } from "../ui";

// A side panel fixed to the window's right edge below the top chrome: a meta line and title, a
// Close button, the content and a row of actions. It takes the focus when it opens and gives it
// back when it closes; Escape closes it unless something else already answered the key.

export interface DetailPanelProps {
  label: string;
  title?: ReactNode;
  meta?: ReactNode;
  actions?: ReactNode;
  onClose: () => void;
  children?: ReactNode;
}

const POPUP_ROLES = ["listbox", "menu", "dialog", "alertdialog"];
const POPUP_SELECTOR = POPUP_ROLES.map((r) => `[role="${r}"]`).join(", ");

// Whether an Escape press belongs to the panel rather than to a popup or a list: not when another
// handler took it, when it came from inside one, or while one is open elsewhere on the page.
export function escapeIsOurs(event: KeyboardEvent, panel: Element | null, doc: Document = document): boolean {
  if (event.key !== "Escape" || event.defaultPrevented) return false;
  const target = event.target instanceof Element ? event.target : null;
  if (target?.closest(POPUP_SELECTOR)) return false;
  return ![...doc.querySelectorAll(POPUP_SELECTOR)].some((el) => !panel?.contains(el));
}

export function DetailPanel({ label, title, meta, actions, onClose, children }: DetailPanelProps) {
  const allowed = useMotionAllowed();
  const panel = useRef<HTMLElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const titleId = useId();

  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    panel.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (!escapeIsOurs(e, panel.current)) return;
      e.preventDefault();
      closeRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      if (before?.isConnected) before.focus();
    };
  }, []);

  return (
    <motion.aside
      ref={panel}
      tabIndex={-1}
      aria-label={label}
      className="detail-panel"
      initial={allowed ? { x: "100%" } : { opacity: 0 }}
      animate={allowed ? { x: 0 } : { opacity: 1 }}
      transition={allowed ? springTransition("panel") : { duration: 0.15 }}
    >
      <header className="detail-panel-head">
        <div className="detail-panel-heading">
          {meta && <p className="type-small detail-panel-meta">{meta}</p>}
          {title && (
            <h2 id={titleId} className="type-section detail-panel-title">
              {title}
            </h2>
          )}
        </div>
        <Button variant="ghost" size="sm" onClick={onClose}>
          Close
        </Button>
      </header>
      <div className="detail-panel-body">{children}</div>
      {actions && <footer className="detail-panel-actions">{actions}</footer>}
    </motion.aside>
  );
}
