import { AnimatePresence, motion, type HTMLMotionProps } from "motion/react";
import { X } from "lucide-react";
import { Dialog as D } from "radix-ui";
import { forwardRef, useId, useRef, type FormEvent, type ReactNode } from "react";
import { Material, useMotionAllowed } from "../motion";
import { Button, IconButton } from "./button";

export interface FormDialogProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  description?: ReactNode;
  submitLabel: ReactNode;
  cancelLabel?: ReactNode;
  onSubmit: () => void;
  disabled?: boolean;
  destructive?: boolean;
  busy?: boolean;
  initialFocus?: "field" | "title";
  footerStart?: ReactNode;
  children?: ReactNode;
}

const TEXT_FIELD = "input:not([type=hidden]):not([type=checkbox]):not([type=radio]):not([disabled]), textarea:not([disabled])";

// A modal form sheet. Enter in a field submits it, unless the submit button is disabled; focus
// starts in the first text field (or on the title).
export function FormDialog({
  open,
  onClose,
  title,
  description,
  submitLabel,
  cancelLabel = "Cancel",
  onSubmit,
  disabled = false,
  destructive = false,
  busy = false,
  initialFocus = "field",
  footerStart,
  children,
}: FormDialogProps) {
  const titleRef = useRef<HTMLHeadingElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const formId = useId();
  const blocked = disabled || busy;

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!blocked) onSubmit();
  };

  return (
    <D.Root open={open} onOpenChange={(o) => !o && onClose()}>
      <AnimatePresence>
        {open && (
          <D.Portal forceMount>
            <D.Overlay asChild forceMount>
              <ScrimLayer />
            </D.Overlay>
            <div className="dialog-frame">
              <D.Content
                asChild
                forceMount
                onOpenAutoFocus={(e) => {
                  e.preventDefault();
                  const field = initialFocus === "field" ? panelRef.current?.querySelector<HTMLElement>(TEXT_FIELD) : null;
                  (field ?? titleRef.current)?.focus();
                }}
              >
                <Material ref={panelRef} material="sheet" spring="panel" className="dialog-panel">
                  <form id={formId} onSubmit={submit} noValidate>
                    <header className="dialog-header">
                      <D.Title ref={titleRef} tabIndex={-1} className="type-section dialog-title">
                        {title}
                      </D.Title>
                      {description ? (
                        <D.Description className="type-small dialog-description">{description}</D.Description>
                      ) : (
                        <D.Description className="sr-only">{typeof title === "string" ? title : ""}</D.Description>
                      )}
                      <D.Close asChild>
                        <IconButton label="Close" className="dialog-close">
                          <X size={16} />
                        </IconButton>
                      </D.Close>
                    </header>
                    <div className="dialog-body">{children}</div>
                    <footer className="dialog-footer">
                      <div className="dialog-footer-start">{footerStart}</div>
                      <Button variant="ghost" onClick={onClose}>
                        {cancelLabel}
                      </Button>
                      <Button
                        type="submit"
                        variant={destructive ? "destructive-solid" : "primary"}
                        disabled={blocked}
                        aria-busy={busy || undefined}
                      >
                        {submitLabel}
                      </Button>
                    </footer>
                  </form>
                </Material>
              </D.Content>
            </div>
          </D.Portal>
        )}
      </AnimatePresence>
    </D.Root>
  );
}

export const ScrimLayer = forwardRef<HTMLDivElement, HTMLMotionProps<"div">>(function ScrimLayer(props, ref) {
  const allowed = useMotionAllowed();
  return (
    <motion.div
      ref={ref}
      {...props}
      className="scrim"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      exit={{ opacity: 0 }}
      transition={{ duration: allowed ? 0.2 : 0.12 }}
    />
  );
});

export interface ScrimProps {
  open: boolean;
  onClose: () => void;
}

// A full-window dimmer under drawers and sheets that closes them when clicked. It is a button for
// the pointer only: out of the tab order and hidden from assistive technology, which closes with
// Escape instead.
export function Scrim({ open, onClose }: ScrimProps) {
  const allowed = useMotionAllowed();
  return (
    <AnimatePresence>
      {open && (
        <motion.button
          type="button"
          tabIndex={-1}
          aria-hidden="true"
          className="scrim"
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          exit={{ opacity: 0 }}
          transition={{ duration: allowed ? 0.2 : 0.12 }}
          onClick={onClose}
        />
      )}
    </AnimatePresence>
  );
}
