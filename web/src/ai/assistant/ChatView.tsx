// The chat with Wemi as the panel shows it: the home of an empty chat, the messages, the composer,
// files dropped on it, and a scroll that follows the answer while the reader is near the end.
import { useEffect, useLayoutEffect, useRef, useState, type DragEvent, type ReactNode } from "react";
import { Link, useNavigate } from "react-router";
import { Button, NoteNotice, routes, useApp, useFrameSlots } from "../../frame";
import { AccessPrompt } from "../access";
import { useAiBlockReason, blockMessages } from "../policy";
import { NO_AI_AVAILABLE, type Scope } from "../turn";
import { AskBox } from "./AskBox";
import { Composer, placeholderFor } from "./composer";
import { greetingTexts, startersFor, type Starter } from "./starters";
import { TypedGreeting } from "./TypedGreeting";
import { MarkControl } from "./MarkControl";
import { MessageList, TurnLine } from "./messages";
import { ScopeChip } from "./ScopeChip";
import { useAssistant, useAssistantBusy } from "./state";
import { ChatCallView, ChatTalkButton, FaceTalkButton, useChatTalk, type TalkView } from "./talk";
import { CallVisual, useCallVisual } from "./callVisual";

// A reader further than this from the end is reading back, and is not pulled down by new text.
export const FOLLOW_PX = 96;
export const FOOTER_NOTE = "Wemi can make mistakes. Check important details against Canvas and your unit outline.";

export function greeting(now: Date, firstName: string | null): string {
  const h = now.getHours();
  const part = h < 12 ? "Good morning" : h < 17 ? "Good afternoon" : "Good evening";
  return firstName ? `${part}, ${firstName}.` : `${part}.`;
}

// Whether a scroller's reader is within the follow distance of its end.
export const nearEnd = (el: { scrollHeight: number; scrollTop: number; clientHeight: number }) => el.scrollHeight - el.scrollTop - el.clientHeight <= FOLLOW_PX;

function NotSetUp() {
  return (
    <NoteNotice
      title="Wemi is not set up yet"
      body={
        <>
          <p>{NO_AI_AVAILABLE}</p>
          <AccessPrompt />
        </>
      }
      action={
        <Link className="button" to={routes.settings("ai")}>
          Open settings
        </Link>
      }
    />
  );
}

// The panel's home: the time of day's greeting, Wemi's face and the suggestions typed out.
function CompactHome({ starters, typing, onPick, talk }: { starters: readonly Starter[]; typing: boolean; onPick: (text: string) => void; talk: TalkView | null }) {
  const { live } = useAssistant();
  const busy = useAssistantBusy();
  const { WemiFace } = useFrameSlots();
  const app = useApp();
  const first = firstName(app.live.me?.name);
  return (
    <div className="wemi-home">
      <p className="type-title">{greeting(app.today, first)}</p>
      {WemiFace && <FaceTalkButton talk={live ? talk : null}>{<WemiFace size={64} state={busy ? "thinking" : "listening"} />}</FaceTalkButton>}
      {live ? (
        <>
          {typing && <TypedGreeting texts={greetingTexts(starters)} onPick={onPick} />}
          <AccessPrompt />
        </>
      ) : (
        <NotSetUp />
      )}
    </div>
  );
}

// The page's home: a hello, the question, and the ask box with the starters.
function FullHome({ starters, talk }: { starters: readonly Starter[]; talk: TalkView | null }) {
  const { live } = useAssistant();
  const { WemiFace } = useFrameSlots();
  const app = useApp();
  const first = firstName(app.live.me?.name);
  return (
    <div className="wemi-home wemi-home-full">
      {WemiFace && <FaceTalkButton talk={live ? talk : null}>{<WemiFace size={64} state="listening" />}</FaceTalkButton>}
      <p className="type-title">{first ? `Hi, ${first}` : "Hi"}</p>
      <h2 className="type-heading">What are you working on?</h2>
      {live ? (
        <>
          <AskBox starters={starters} />
          <p className="type-small wemi-footer">{FOOTER_NOTE}</p>
        </>
      ) : (
        <NotSetUp />
      )}
    </div>
  );
}

const firstName = (name: string | null | undefined) => name?.trim().split(/\s+/)[0] || null;

// `homeBelow`: shown under the page's home while the chat is empty (a project's chats);
// `paneArtifact`: the artifact the page's side pane shows, which a call then does not show again.
export function ChatView({
  open,
  header,
  homeBelow,
  variant = "panel",
  paneArtifact = null,
}: {
  open: boolean;
  header?: ReactNode;
  homeBelow?: ReactNode;
  variant?: "panel" | "page";
  paneArtifact?: string | null;
}) {
  const a = useAssistant();
  const app = useApp();
  const scroller = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLTextAreaElement>(null);
  const following = useRef(true);
  const [dragging, setDragging] = useState(0);
  const talk = useChatTalk();
  const inCall = !!talk?.on;
  const onScreen = useCallVisual(inCall);
  const visual = onScreen && !(variant === "page" && paneArtifact === onScreen.artifact.id) ? <CallVisual pick={onScreen} variant={variant} /> : null;
  // On the page a call takes the whole column, centred; in the panel the composer stays under it.
  const callOnPage = inCall && variant === "page";
  const empty = a.chat.length === 0 && !a.busy;
  const blocked = useAiBlockReason({ unit: a.scope.kind === "none" ? null : a.scope.unit, assessmentId: a.scope.kind === "none" ? null : (a.scope.assessmentId ?? null) });
  const last = a.chat.at(-1);
  const lastUser = [...a.chat].reverse().findIndex((m) => m.role === "user");

  // Opening the panel and sending a question both follow the end again.
  useLayoutEffect(() => {
    if (open) following.current = true;
  }, [open, lastUser]);
  // A streaming answer writes many times a second; the view goes to the end at most once a frame,
  // when the frame is drawn, and only while the reader is following.
  const busyNow = useRef(a.busy);
  const frame = useRef(0);
  // Where the view was last seen: moving up reads back unless it stays near the end, and moving down
  // to the end follows again. A move down that stops short of the end changes nothing: a smooth
  // scroll on its way, or the view's own move to an end that has grown since.
  const lastTop = useRef(0);
  useLayoutEffect(() => {
    busyNow.current = a.busy;
    if (frame.current !== 0 || !following.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      const el = scroller.current;
      if (!el || !following.current) return;
      if (typeof el.scrollTo === "function") el.scrollTo({ top: el.scrollHeight, behavior: busyNow.current ? "auto" : "smooth" });
      else el.scrollTop = el.scrollHeight;
      lastTop.current = el.scrollTop;
    });
  }, [a.chat, a.busy, open]);
  useEffect(
    () => () => {
      cancelAnimationFrame(frame.current);
      frame.current = 0;
    },
    [],
  );

  const unitName = (code: string) => app.units.find((u) => u.code === code)?.name ?? code;
  const drop = {
    onDragEnter: (e: DragEvent) => {
      if (!a.live || !e.dataTransfer?.types.includes("Files")) return;
      e.preventDefault();
      setDragging((n) => n + 1);
    },
    onDragLeave: () => setDragging((n) => Math.max(0, n - 1)),
    onDragOver: (e: DragEvent) => {
      if (a.live) e.preventDefault();
    },
    onDrop: (e: DragEvent) => {
      setDragging(0);
      // The composer takes a drop on itself first.
      if (!a.live || e.defaultPrevented) return;
      e.preventDefault();
      const files = [...(e.dataTransfer?.files ?? [])];
      if (files.length > 0) void a.addFiles(files);
    },
  };
  const notice = composerNotice({
    blocked: blocked ? blockMessages[blocked] : null,
    scope: a.scope,
    unitName,
    attachError: a.attachError,
    pdfPages: a.pendingAttachments.reduce((n, att) => n + (att.kind === "pdf" ? (att.pages ?? 0) : 0), 0),
  });
  // Under a policy block only the starters that open a page are offered.
  const starters = startersFor(a.scope, !!app.live.vault, unitName).filter((s) => !blocked || !("text" in s));
  const putInBox = (text: string) => {
    a.setDraft(text);
    input.current?.focus();
  };
  const homeOnPage = empty && variant === "page" && !inCall;
  // A call ends when the panel it runs in closes.
  const endCall = talk?.end;
  useEffect(() => {
    if (variant === "panel" && !open && inCall) endCall?.();
  }, [variant, open, inCall, endCall]);
  const navigate = useNavigate();
  // A chip opens in the document view, which the panel shows on Wemi's page.
  const openAttachment = (id: string) => {
    const att = a.pendingAttachments.find((x) => x.id === id);
    if (!att) return;
    a.showDoc(att);
    if (variant === "panel") void navigate(routes.wemi());
  };

  return (
    <div className="wemi-view" {...drop}>
      {header}
      <div
        ref={scroller}
        className="wemi-scroll"
        onScroll={(e) => {
          const el = e.currentTarget;
          if (el.scrollTop < lastTop.current) following.current = nearEnd(el);
          else if (nearEnd(el)) following.current = true;
          lastTop.current = el.scrollTop;
        }}
      >
        {callOnPage ? (
          <div className="wemi-call-page">
            <ChatCallView talk={talk!} visual={visual} />
          </div>
        ) : inCall ? (
          <ChatCallView talk={talk!} visual={visual} />
        ) : homeOnPage ? (
          <>
            <FullHome starters={starters} talk={talk} />
            {homeBelow}
          </>
        ) : empty ? (
          <CompactHome starters={starters} typing={open && !blocked} onPick={putInBox} talk={talk} />
        ) : (
          <div className="wemi-list" aria-live="off">
            <MessageList chat={a.chat} status={a.pending} />
            {a.busy && !(last?.role === "ai" && last.streaming) && (
              <p className="type-small wemi-status" aria-live="polite">
                <TurnLine status={a.pending} />
              </p>
            )}
          </div>
        )}
      </div>
      {a.live && !homeOnPage && !callOnPage && (
        <div className="wemi-dock">
          <Composer
            placeholder={placeholderFor(a.scope, unitName)}
            disabled={blocked !== null}
            boxRef={input}
            onFiles={(files) => void a.addFiles(files)}
            onLongPaste={(text) => void a.addPastedText(text)}
            onOpenAttachment={openAttachment}
            openAttachmentLabel={variant === "panel" ? "Open beside chat" : "Open"}
            lead={
              <>
                <ScopeChip />
                {a.scope.kind === "project" && (!a.scope.wemi || a.projectIsWorkspace) && <MarkControl composer={input} noticeSaysIt={blocked !== null} />}
              </>
            }
            notice={notice?.text ?? null}
            noticeTone={notice?.tone ?? "quiet"}
            trailing={talk && !inCall ? <ChatTalkButton talk={talk} /> : null}
            noDictation={inCall}
          />
          <p className="type-small wemi-footer">{FOOTER_NOTE}</p>
        </div>
      )}
      {!empty && !a.live && (
        <div className="wemi-dock">
          <Button variant="ghost" size="sm" onClick={() => void a.newChat()}>
            New conversation
          </Button>
        </div>
      )}
      {dragging > 0 && (
        <div className="wemi-drop" aria-hidden="true">
          Drop to attach
        </div>
      )}
    </div>
  );
}

// PDFs this long make every question of the chat dearer and slower.
export const PDF_PAGES_WARN = 100;

// The line under the composer: a policy block first, then an attach failure, then the cost of long PDFs.
export function composerNotice(n: {
  blocked: string | null;
  scope: Scope;
  unitName: (code: string) => string;
  attachError: string | null;
  pdfPages: number;
}): { text: string; tone: "quiet" | "warn" } | null {
  if (n.blocked) {
    const s = n.scope;
    if (s.kind === "project" && s.wemi) return { text: `${n.blocked} Leave the project above to ask about something else.`, tone: "warn" };
    if (s.kind !== "none" && s.unit) return { text: `${n.blocked} Remove ${n.unitName(s.unit)} above to ask about something else.`, tone: "warn" };
    return { text: n.blocked, tone: "warn" };
  }
  if (n.attachError) return { text: n.attachError, tone: "warn" };
  if (n.pdfPages > PDF_PAGES_WARN) return { text: `${n.pdfPages} PDF pages go with every question in this chat, which costs more and answers slower.`, tone: "quiet" };
  return null;
}
