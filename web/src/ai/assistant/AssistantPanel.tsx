// The panel that slides in from the right over any page with the chat: it takes the work another
// surface handed over, follows the page's unit while the chat is not a project's, and closes on
// Escape, giving focus back to what opened it.
import { motion, useMotionValueEvent, useTransform } from "motion/react";
import { useEffect, useRef, useState } from "react";
import { Link, useLocation } from "react-router";
import { IconButton, routes, useApp, useAssistantOpen, useFrameSlots, useMotionAllowed, type AssistantPanelProps } from "../../frame";
import { scopeFromPage } from "../turn";
import { ChatView } from "./ChatView";
import { useAssistant, useOptionalAssistant, type Handoff } from "./state";
import "./assistant.css";

const dialogOpen = () => document.querySelector('[role="dialog"][data-state="open"], [role="alertdialog"]') !== null;

function PanelHeader({ onClose }: { onClose: () => void }) {
  const a = useAssistant();
  return (
    <header className="wemi-panel-head">
      <h2 className="type-heading">Wemi</h2>
      <span className="wemi-composer-space" />
      {a.chat.length > 0 && (
        <IconButton label="New conversation" disabled={a.busy} onClick={() => void a.clear()}>
          +
        </IconButton>
      )}
      <Link className="wemi-full" to={routes.wemi()} onClick={onClose}>
        Open full page
      </Link>
      <IconButton label="Close Wemi" onClick={onClose}>
        ×
      </IconButton>
    </header>
  );
}

// The page's unit (and week or assessment) handed to the chat as its scope whenever it changes.
function useFollowPage() {
  const { pathname, search } = useLocation();
  const { assessments } = useApp();
  const { followScope } = useAssistant();
  useEffect(() => {
    if (pathname.startsWith("/wemi")) return;
    let scope;
    try {
      scope = scopeFromPage(pathname, search, { workspaces: [], assessments: assessments.map((x) => ({ id: x.id, name: x.name, unit: x.unit })) });
    } catch {
      return;
    }
    followScope(scope);
  }, [pathname, search, assessments, followScope]);
}

// The panel needs the assistant's store; a frame mounted without it shows no panel.
export function AssistantPanel(props: AssistantPanelProps) {
  return useOptionalAssistant() ? <SlideOver {...props} /> : null;
}

function SlideOver({ open, onClose, progress, anchor }: AssistantPanelProps) {
  const { noAi = false } = useFrameSlots();
  const opener = useAssistantOpen();
  const { receive } = useAssistant();
  const allowed = useMotionAllowed();
  const panel = useRef<HTMLElement>(null);
  const x = useTransform(progress, [0, 1], ["100%", "0%"]);
  // Once it has finished closing the panel is taken out of the layout: slid away, or only faded
  // where motion is reduced, it would otherwise still lay out a second copy of the chat over the page.
  const [away, setAway] = useState(!open && progress.get() === 0);
  useMotionValueEvent(progress, "change", (v) => setAway(v === 0));
  useFollowPage();

  useEffect(() => {
    if (noAi && open) onClose();
  }, [noAi, open, onClose]);

  // A hand-off waiting for the panel is taken once.
  useEffect(() => {
    if (!opener.queued) return;
    const h = opener.takeQueued();
    if (h) receive(h as Handoff);
  }, [opener, receive]);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented || dialogOpen()) return;
      e.preventDefault();
      onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open, onClose]);

  // Focus goes back where it came from when the panel closes from inside.
  const wasOpen = useRef(open);
  useEffect(() => {
    if (wasOpen.current && !open) {
      const active = document.activeElement;
      if (!active || active === document.body || panel.current?.contains(active)) anchor.current?.focus?.();
    }
    wasOpen.current = open;
  }, [open, anchor]);

  if (noAi) return null;
  return (
    <motion.aside
      ref={panel}
      id="agent-panel"
      aria-label="Wemi"
      className="wemi-panel"
      aria-hidden={!open || undefined}
      inert={!open || undefined}
      data-open={open ? "" : undefined}
      data-away={!open && away ? "" : undefined}
      style={allowed ? { x } : { opacity: progress }}
    >
      <ChatView open={open} header={<PanelHeader onClose={onClose} />} />
    </motion.aside>
  );
}
