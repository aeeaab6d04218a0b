import { AnimatePresence, motion } from "motion/react";
import { ChevronDown } from "lucide-react";
import { useId, useState, type ReactNode } from "react";
import { useMotionAllowed, springTransition } from "../motion";

export interface ExpandableRow {
  title: ReactNode;
  content: ReactNode;
  // The trigger's accessible name, open or closed, when the title alone does not say it.
  label?: (open: boolean) => string;
}

// Rows that open one at a time.
export function ExpandableRows({ rows }: { rows: ReadonlyArray<ExpandableRow> }) {
  const [open, setOpen] = useState<number | null>(null);
  const allowed = useMotionAllowed();
  const base = useId();
  return (
    <div className="expandable-rows">
      {rows.map((row, i) => {
        const isOpen = open === i;
        const panelId = `${base}-${i}`;
        return (
          <div key={i} className="expandable-row" data-open={isOpen ? "" : undefined}>
            <button
              type="button"
              className="expandable-trigger type-body-strong"
              aria-expanded={isOpen}
              aria-controls={panelId}
              aria-label={row.label?.(isOpen)}
              onClick={() => setOpen(isOpen ? null : i)}
            >
              <span>{row.title}</span>
              <ChevronDown size={16} aria-hidden="true" className="expandable-chevron" />
            </button>
            <AnimatePresence initial={false}>
              {isOpen && (
                <motion.div
                  id={panelId}
                  className="expandable-content"
                  initial={allowed ? { height: 0, opacity: 0 } : false}
                  animate={{ height: "auto", opacity: 1 }}
                  exit={allowed ? { height: 0, opacity: 0 } : { opacity: 0, transition: { duration: 0 } }}
                  transition={allowed ? springTransition("panel") : { duration: 0 }}
                >
                  <div className="expandable-inner type-body">{row.content}</div>
                </motion.div>
              )}
            </AnimatePresence>
          </div>
        );
      })}
    </div>
  );
}
