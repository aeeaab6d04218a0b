// The popover's model: what "main" last published, the files held for the next question, the
// docking and the drag, and the actions that send questions and intents back. The page holds no
// data of its own.
import { useCallback, useEffect, useRef, useState } from "react";
import {
  askNextUp,
  forgetDroppedFile,
  INITIAL_CHAT,
  INITIAL_DESK,
  INITIAL_NEXT_UP,
  notchStatus,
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
  type ChatSnapshot,
  type Desk,
  type DragKind,
  type HeldFile,
  type Intent,
  type NextUp,
  type PublishedRecording,
  type Said,
} from "./bridge";
import { holdFile, NOT_ATTACHED } from "./popoverModel";

export type DockedPanel = "due" | "chat";

export interface PopoverModel {
  snapshot: NextUp;
  chat: ChatSnapshot;
  desk: Desk;
  said: Said | null;
  recording: PublishedRecording | null;
  held: HeldFile[];
  docked: boolean;
  dragOver: DragKind;
  panel: DockedPanel;
  canAsk: boolean;
  draft: string;
  setDraft: (text: string) => void;
  setSaid: (said: Said | null) => void;
  choosePanel: (panel: DockedPanel) => void;
  send: (text: string, options?: { deep?: boolean; images?: string[] }) => void;
  unhold: (token: string) => void;
  intent: (intent: Intent) => void;
}

export function usePopover(): PopoverModel {
  const [snapshot, setSnapshot] = useState<NextUp>(INITIAL_NEXT_UP);
  const [chat, setChat] = useState<ChatSnapshot>(INITIAL_CHAT);
  const [desk, setDesk] = useState<Desk>(INITIAL_DESK);
  const [said, setSaid] = useState<Said | null>(null);
  const [recording, setRecording] = useState<PublishedRecording | null>(null);
  const [held, setHeld] = useState<HeldFile[]>([]);
  const [docked, setDocked] = useState(false);
  const [dragOver, setDragOver] = useState<DragKind>(null);
  const [chosen, setChosen] = useState<DockedPanel | null>(null);
  const [draft, setDraft] = useState("");

  const canAsk = chat.live;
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

  const send = useCallback((text: string, options: { deep?: boolean; images?: string[] } = {}) => {
    const files = heldNow.current;
    heldNow.current = [];
    setHeld([]);
    setSaid(null);
    setChosen("chat");
    sendQuestion({
      text,
      deep: options.deep === true,
      ...(files.length > 0 ? { files } : {}),
      ...(options.images ? { images: options.images } : {}),
    });
  }, []);

  const unhold = useCallback((token: string) => {
    forgetDroppedFile(token);
    heldNow.current = heldNow.current.filter((f) => f.token !== token);
    setHeld(heldNow.current);
  }, []);

  const panel: DockedPanel = chosen ?? (chat.pending ? "chat" : "due");
  return {
    snapshot,
    chat,
    desk,
    said,
    recording,
    held,
    docked,
    dragOver,
    panel,
    canAsk,
    draft,
    setDraft,
    setSaid,
    choosePanel: setChosen,
    send,
    unhold,
    intent: sendIntent,
  };
}
