// The popover's model: what "main" last published, the files held for the next question, the
// docking and the drag, and the actions that send questions and intents back. The page holds no
// data of its own.
import { useCallback, useEffect, useRef, useState } from "react";
import {
  askNextUp,
  forgetDroppedFile,
  INITIAL_APPEARANCE,
  INITIAL_CHAT,
  INITIAL_DESK,
  INITIAL_NEXT_UP,
  notchStatus,
  onAppearance,
  onChat,
  onDesk,
  onDock,
  onDrag,
  onDropped,
  onNextUp,
  onRecording,
  onSaid,
  popoverClose,
  sendIntent,
  sendQuestion,
  type Appearance,
  type ChatSnapshot,
  type Desk,
  type DragKind,
  type HeldFile,
  type Intent,
  type NextUp,
  type PublishedRecording,
  type Said,
} from "./bridge";
import { aiBlockReason, blockMessages, useAiPolicy } from "../ai";
import { pasteLink } from "../references";
import { holdFile, NOT_ATTACHED } from "./popoverModel";

export type DockedPanel = "due" | "chat" | "refs";
export type FreeView = "chat" | "refs";

export interface PopoverModel {
  snapshot: NextUp;
  chat: ChatSnapshot;
  desk: Desk;
  said: Said | null;
  appearance: Appearance;
  recording: PublishedRecording | null;
  held: HeldFile[];
  docked: boolean;
  dragOver: DragKind;
  panel: DockedPanel;
  view: FreeView;
  // Why AI is off everywhere, and why it is off for the desk's unit; null when it is not.
  aiOff: string | null;
  unitOff: string | null;
  // The chat is live and AI is allowed for the desk's unit.
  canAsk: boolean;
  pasting: boolean;
  draft: string;
  setDraft: (text: string) => void;
  setSaid: (said: Said | null) => void;
  choosePanel: (panel: DockedPanel) => void;
  chooseView: (view: FreeView) => void;
  paste: () => Promise<void>;
  send: (text: string, options?: { deep?: boolean; images?: string[]; voice?: boolean }) => void;
  unhold: (token: string) => void;
  intent: (intent: Intent) => void;
}

export function usePopover(): PopoverModel {
  const [snapshot, setSnapshot] = useState<NextUp>(INITIAL_NEXT_UP);
  const [chat, setChat] = useState<ChatSnapshot>(INITIAL_CHAT);
  const [desk, setDesk] = useState<Desk>(INITIAL_DESK);
  const [said, setSaid] = useState<Said | null>(null);
  const [appearance, setAppearance] = useState<Appearance>(INITIAL_APPEARANCE);
  const [recording, setRecording] = useState<PublishedRecording | null>(null);
  const [held, setHeld] = useState<HeldFile[]>([]);
  const [docked, setDocked] = useState(false);
  const [dragOver, setDragOver] = useState<DragKind>(null);
  const [chosen, setChosen] = useState<DockedPanel | null>(null);
  const [draft, setDraft] = useState("");
  const [view, setView] = useState<FreeView>("chat");
  const [pasting, setPasting] = useState(false);

  // The policy lives in storage every window shares, so a change made in "main" reaches here too.
  const policy = useAiPolicy();
  const offEverywhere = aiBlockReason({ unit: null }, policy);
  const offForUnit = offEverywhere ? null : aiBlockReason({ unit: desk.unit }, policy);
  const aiOff = offEverywhere ? blockMessages[offEverywhere] : null;
  const unitOff = offForUnit ? blockMessages[offForUnit] : null;
  const canAsk = chat.live && aiOff === null && unitOff === null;
  const canAskNow = useRef(canAsk);
  canAskNow.current = canAsk;
  const heldNow = useRef(held);
  heldNow.current = held;

  useEffect(() => {
    const stops = [
      onNextUp(setSnapshot),
      onChat(setChat),
      onDesk(setDesk),
      onSaid(setSaid),
      onAppearance((a) => a && typeof a === "object" && setAppearance({ look: String(a.look), accent: String(a.accent) })),
      onRecording(setRecording),
      onDock(setDocked),
      onDrag(setDragOver),
      onDropped((file) => {
        if (!file || typeof file.token !== "string") return;
        if (!canAskNow.current) {
          forgetDroppedFile(file.token);
          setSaid({ text: NOT_ATTACHED, bad: false });
          return;
        }
        const next = holdFile(heldNow.current, { token: file.token, name: typeof file.name === "string" ? file.name : "file" });
        next.dropped.forEach((f) => forgetDroppedFile(f.token));
        heldNow.current = next.held;
        setHeld(next.held);
        setSaid(null);
        // A file dropped to ask about waits beside the composer, so docked the chat is shown with it.
        setChosen("chat");
        setView("chat");
      }),
    ];
    let live = true;
    void notchStatus().then((s) => live && s && setDocked(s.docked === true));
    // Everything "main" knows comes at once after this.
    askNextUp();
    return () => {
      live = false;
      stops.forEach((stop) => stop());
    };
  }, []);

  // Asking went off: the held files are let go.
  useEffect(() => {
    if (canAsk || heldNow.current.length === 0) return;
    heldNow.current.forEach((f) => forgetDroppedFile(f.token));
    heldNow.current = [];
    setHeld([]);
  }, [canAsk]);

  // Escape closes the popover from anywhere, the composer included.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !e.defaultPrevented) popoverClose();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  // "main" is told when the popover is opened: on docking, and on each focus while free.
  const dockedNow = useRef(docked);
  dockedNow.current = docked;
  useEffect(() => {
    if (docked) sendIntent({ kind: "opened" });
  }, [docked]);
  useEffect(() => {
    const onFocus = () => {
      if (!dockedNow.current) sendIntent({ kind: "opened" });
    };
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, []);

  const send = useCallback((text: string, options: { deep?: boolean; images?: string[]; voice?: boolean } = {}) => {
    const files = heldNow.current;
    heldNow.current = [];
    setHeld([]);
    setSaid(null);
    setChosen("chat");
    setView("chat");
    sendQuestion({
      text,
      deep: options.deep === true,
      ...(files.length > 0 ? { files } : {}),
      ...(options.images ? { images: options.images } : {}),
      ...(options.voice ? { voice: true } : {}),
    });
  }, []);

  const unhold = useCallback((token: string) => {
    forgetDroppedFile(token);
    heldNow.current = heldNow.current.filter((f) => f.token !== token);
    setHeld(heldNow.current);
  }, []);

  // Reads the copied link natively and asks "main" to keep the page under the unit worked on.
  const pastingNow = useRef(false);
  const paste = useCallback(async () => {
    if (pastingNow.current) return;
    pastingNow.current = true;
    setSaid(null);
    setPasting(true);
    try {
      const page = await pasteLink();
      sendIntent({ kind: "ref-add", page });
      setView("refs");
    } catch (error) {
      setSaid({ text: errorText(error), bad: true });
    } finally {
      pastingNow.current = false;
      setPasting(false);
    }
  }, []);

  const panel: DockedPanel = chosen ?? (chat.pending ? "chat" : "due");
  return {
    snapshot,
    chat,
    desk,
    said,
    appearance,
    recording,
    held,
    docked,
    dragOver,
    panel,
    view,
    aiOff,
    unitOff,
    canAsk,
    pasting,
    draft,
    setDraft,
    setSaid,
    choosePanel: setChosen,
    chooseView: setView,
    paste,
    send,
    unhold,
    intent: sendIntent,
  };
}

function errorText(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error !== "") return error;
  return "That link could not be read";
}
