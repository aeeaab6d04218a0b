// The popover: Wemi's small front door outside the main window. The free layout stacks the greeting,
// the recording strip, what the student works on, next up, the chat or the kept references, and the
// composer; docked under the notch card it turns black and splits into the day on the left and due
// items, the chat or the references on the right. Everything shown is what "main" published; everything done is sent back to it.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { ArrowDown, ArrowUp, Mic, Trash2 } from "lucide-react";
import { AlertNotice, Button, BusyButton, IconButton, Markdown, platformWording, ProposalCard, routes, Skeleton, dueText } from "../frame";
import { NOTE_LIMIT } from "../references";
import { PopoverRecordButton, RecordingStrip } from "../speech";
import { AvailabilityNotice } from "../talk";
import { screenCapture, screenRequest, screenStatus, sendProposalAnswer, showMain, useDarkSurface, type ChatMessage, type NextUp } from "./bridge";
import { useAccent } from "./accent";
import { CompanionFace } from "./CompanionFace";
import {
  answerLink,
  dayStrip,
  deskReferences,
  dueList,
  explainQuestion,
  fieldWords,
  hourMinute,
  missingLine,
  NOTHING_DUE,
  NOTHING_KEPT,
  NOTHING_KEPT_HINT,
  popoverGreeting,
  todayList,
  type ShownReference,
} from "./popoverModel";
import { speakState, TALK_WHILE_RECORDING } from "./talk";
import { TalkView, usePopoverTalk, type PopoverTalk } from "./TalkPanel";
import { usePopover, type PopoverModel } from "./usePopover";
import "./companion.css";
import "./popover.css";

export const SCREEN_NOTE_TITLE = "Wemi needs permission to see one window";
export const SCREEN_NOTE_BODY = "macOS will ask next. Nothing is captured until you pick a window, and only that window goes to Wemi, with your question.";
export const SCREEN_REFUSED =
  "macOS has not given Tuvora permission to record the screen. Turn Tuvora on in System Settings, Privacy and Security, Screen Recording, then quit and open Tuvora again.";
const FOLLOW_PX = 24;
const NOTE_MAX = NOTE_LIMIT;

function useNow(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 60_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

export function PopoverView() {
  const m = usePopover();
  useDarkSurface(m.docked);
  useAccent(m.appearance.accent);
  const talk = usePopoverTalk(m);
  return m.docked ? <DockedLayout m={m} talk={talk} /> : <FreeLayout m={m} talk={talk} />;
}

function faceOf(m: PopoverModel): string {
  return m.chat.pending?.orb ?? "breathing";
}

function FreeLayout({ m, talk }: { m: PopoverModel; talk: PopoverTalk }) {
  const now = useNow();
  return (
    <div className="wemi-popover" data-surface="popover" data-layout="free" data-view={m.view}>
      <header className="wemi-pop-head">
        <CompanionFace face={faceOf(m)} size={32} />
        <p className="type-title wemi-greeting">{popoverGreeting(now, m.snapshot.name)}</p>
      </header>
      {m.recording && <RecordingStrip recording={m.recording} onIntent={m.intent} />}
      <WorkingOn m={m} />
      <NextUpPart snapshot={m.snapshot} now={now} open={(to) => open(m, to)} />
      {talk.on ? <TalkView talk={talk} size={44} /> : m.view === "refs" ? <ReferencesView m={m} /> : <Chat m={m} />}
      <ComposerArea m={m} talk={talk} />
      <Button className="wemi-open-main" variant={m.canAsk ? "outline" : "secondary"} onClick={showMain}>
        Open Tuvora
      </Button>
    </div>
  );
}

function DockedLayout({ m, talk }: { m: PopoverModel; talk: PopoverTalk }) {
  const now = useNow();
  const unit = unitLabelOf(m);
  const refCount = deskReferences(m.desk).length;
  return (
    <div className="wemi-popover wemi-docked" data-surface="popover" data-layout="docked">
      <section className="wemi-dock-left">
        <header className="wemi-pop-head">
          <CompanionFace face={faceOf(m)} size={36} />
          <p className="type-body-strong wemi-greeting">{popoverGreeting(now, m.snapshot.name)}</p>
        </header>
        <WorkingOn m={m} compact />
        <NextUpPart snapshot={m.snapshot} now={now} open={(to) => open(m, to)} />
        <Today snapshot={m.snapshot} now={now} />
      </section>
      <section className="wemi-dock-right">
        {m.recording && <RecordingStrip recording={m.recording} compact onIntent={m.intent} />}
        <div className="wemi-show" role="group" aria-label="Show">
          {(
            [
              ["due", "Due soon"],
              ["chat", "Wemi"],
              ...(refCount > 0 || m.panel === "refs" ? ([["refs", `References ${refCount}`]] as const) : []),
            ] as const
          ).map(([key, label]) => (
            <Button key={key} size="sm" variant={m.panel === key ? "secondary" : "ghost"} aria-pressed={m.panel === key} onClick={() => m.choosePanel(key)}>
              {label}
            </Button>
          ))}
        </div>
        {talk.on ? (
          <TalkView talk={talk} size={36} />
        ) : m.panel === "due" ? (
          <>
            <DueListPart snapshot={m.snapshot} now={now} open={(to) => open(m, to)} />
            <p className="type-small wemi-muted">
              {"Drop a file here to file it under " + (unit ?? "your notes") + (m.canAsk ? ", or to ask Wemi about it. Nothing is sent until you press Send." : ".")}
            </p>
          </>
        ) : m.panel === "refs" ? (
          <ReferencesView m={m} />
        ) : (
          <>
            <Chat m={m} />
            <ComposerArea m={m} talk={talk} compact />
          </>
        )}
      </section>
      {m.dragOver && <DropOverlay m={m} unit={unit} />}
    </div>
  );
}

function DropOverlay({ m, unit }: { m: PopoverModel; unit: string | null }) {
  const fileLit = m.dragOver === "file" || !m.canAsk;
  return (
    <div className="wemi-drop" aria-hidden="true">
      <div className="wemi-drop-box" data-lit={fileLit || undefined}>
        {unit ? `File to ${unit}` : "File to your notes"}
      </div>
      {m.canAsk && (
        <div className="wemi-drop-box" data-lit={m.dragOver === "ask" || undefined}>
          Ask Wemi about it
        </div>
      )}
    </div>
  );
}

// The unit's own name for the lines that name it, without the session.
function unitLabelOf(m: PopoverModel): string | null {
  return m.desk.unit ? m.desk.unitLabel || m.desk.unit : null;
}

function open(m: PopoverModel, to: string): void {
  m.intent({ kind: "open", to });
  showMain();
}

function WorkingOn({ m, compact = false }: { m: PopoverModel; compact?: boolean }) {
  const [choosing, setChoosing] = useState(false);
  const label = m.desk.label || (m.desk.unit ? m.desk.unit + (m.desk.session ? `, ${m.desk.session}` : "") : "No unit");
  return (
    <section className={compact ? "wemi-part wemi-compact" : "wemi-part"} aria-label="Working on">
      <div className="wemi-part-row">
        <p className="type-small wemi-muted">Working on</p>
        {m.desk.units.length > 0 && (
          <Button size="sm" variant="ghost" aria-expanded={choosing} onClick={() => setChoosing((c) => !c)}>
            {choosing ? "Done" : "Change"}
          </Button>
        )}
      </div>
      <p className="type-body-strong">{label}</p>
      {m.desk.caption && !compact && <p className="type-small wemi-muted">{m.desk.caption}</p>}
      {choosing && (
        <ul className="wemi-units" role="list">
          {[...m.desk.units, null].map((unit) => (
            <li key={unit ?? ""}>
              <Button
                size="sm"
                variant={m.desk.unit === unit ? "secondary" : "ghost"}
                onClick={() => {
                  m.intent({ kind: "context", unit });
                  setChoosing(false);
                }}
              >
                {unit ?? "No unit"}
              </Button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function NextUpPart({ snapshot, now, open }: { snapshot: NextUp; now: Date; open: (to: string) => void }) {
  const next = snapshot.next;
  return (
    <section className="wemi-part" aria-label="Next up">
      <p className="type-small wemi-muted">Next up</p>
      {snapshot.loading && !next ? (
        <Skeleton className="wemi-skeleton" />
      ) : next ? (
        <button type="button" className="wemi-item" onClick={() => open(next.to)}>
          <span className="type-body-strong">{next.title}</span>
          <span className="type-small" data-urgent={(next.kind === "assessment" && next.overdue) || undefined}>
            {next.kind === "class" ? `${hourMinute(next.at)}, ${dueText(new Date(next.at), now).text}` : dueText(new Date(next.at), now).text}
          </span>
          {(next.unit || next.where) && <span className="type-small wemi-muted">{[next.unit, next.where].filter(Boolean).join(" · ")}</span>}
        </button>
      ) : (
        <p className="type-small">{NOTHING_DUE}</p>
      )}
    </section>
  );
}

function DueListPart({ snapshot, now, open }: { snapshot: NextUp; now: Date; open: (to: string) => void }) {
  const list = dueList(snapshot.due, now);
  return (
    <section className="wemi-part" aria-label="Due soon">
      {list.length === 0 ? (
        <p className="type-small">{snapshot.loading ? "Reading your deadlines" : NOTHING_DUE}</p>
      ) : (
        <ul className="wemi-due" role="list">
          {list.map(({ item, phrase, urgent }) => (
            <li key={item.to + item.at}>
              <button type="button" className="wemi-item" onClick={() => open(item.to)}>
                {item.unit && <span className="type-small wemi-muted">{item.unit}</span>}
                <span className="type-body-strong">{item.title}</span>
                <span className="type-small" data-urgent={urgent || undefined}>
                  {phrase}
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function Today({ snapshot, now }: { snapshot: NextUp; now: Date }) {
  const bars = dayStrip(snapshot.today, now);
  const items = todayList(snapshot.today, now, snapshot.next?.kind === "class");
  return (
    <section className="wemi-part" aria-label="Today">
      <p className="type-small wemi-muted">Today</p>
      <div className="wemi-strip" role="img" aria-label="Your day from 8am to 9pm">
        {bars.map((b) => (
          <span key={b.hour} className="wemi-bar" data-kind={b.kind ?? undefined} data-now={b.now || undefined} />
        ))}
      </div>
      <ul className="wemi-today" role="list">
        {items.map((t) => (
          <li key={t.start + t.title} className="type-small">
            <span className="wemi-time">{hourMinute(t.start)}</span> {t.kind === "block" ? `Study block: ${t.title}` : t.title}
          </li>
        ))}
      </ul>
    </section>
  );
}

// A link to an in-app route in an answer opens it in "main"; the text's own handler sends secure web
// addresses to the browser and keeps every other link as plain text.
function followRoute(m: PopoverModel, href: string): void {
  const where = answerLink(href);
  if (where?.to === "main") open(m, where.route);
}

function Chat({ m }: { m: PopoverModel }) {
  const scroller = useRef<HTMLDivElement>(null);
  const follow = useRef(true);
  const { messages, pending, earlier } = m.chat;
  useLayoutEffect(() => {
    const el = scroller.current;
    if (el && follow.current) el.scrollTop = el.scrollHeight;
  }, [messages, pending]);
  return (
    <div
      className="wemi-chat"
      ref={scroller}
      aria-live="polite"
      onScroll={(e) => {
        const el = e.currentTarget;
        follow.current = el.scrollHeight - el.scrollTop - el.clientHeight <= FOLLOW_PX;
      }}
    >
      {messages.length === 0 && (
        <>
          {m.docked && <p className="type-small wemi-muted">Ask below and the answer appears here.</p>}
          {earlier && (
            <Button variant="link" size="sm" onClick={() => open(m, routes.wemi())}>
              Earlier chats are in Tuvora
            </Button>
          )}
        </>
      )}
      {messages.map((msg, i) => (
        <Message key={i} msg={msg} onRoute={(href) => followRoute(m, href)} />
      ))}
      {pending && (
        <div className="wemi-pending">
          <span className="type-small wemi-muted">{pending.label}</span>
          <Button size="sm" variant="ghost" onClick={() => m.intent({ kind: "stop" })}>
            Stop
          </Button>
        </div>
      )}
    </div>
  );
}

function Message({ msg, onRoute }: { msg: ChatMessage; onRoute: (href: string) => void }) {
  switch (msg.role) {
    case "user":
      return (
        <div className="wemi-msg" data-role="user">
          <p className="type-body">{msg.text}</p>
          {msg.withImage && <p className="type-small wemi-muted">Image sent, not saved</p>}
        </div>
      );
    case "ai":
      return (
        <div className="wemi-msg" data-role="ai">
          <Markdown source={msg.text} onRoute={onRoute} />
        </div>
      );
    case "error":
      return msg.setup ? (
        <p className="type-small wemi-muted">{msg.text}</p>
      ) : (
        <AlertNotice title={msg.cutOff ? "That reply stopped part way" : "Couldn't get an answer"} body={msg.text} />
      );
    case "proposal":
      return <Proposal msg={msg} />;
  }
}

function Proposal({ msg }: { msg: Extract<ChatMessage, { role: "proposal" }> }) {
  const answer = (a: "accept" | "dismiss") => sendProposalAnswer({ id: msg.id, answer: a });
  if (msg.state === "dismissed") return <p className="type-small wemi-muted">{`Not now: ${msg.text}`}</p>;
  if (msg.state === "done") return <p className="type-small">{msg.result ?? msg.text}</p>;
  if (msg.error)
    return (
      <AlertNotice
        title="That didn't work"
        body={msg.error}
        action={
          <>
            <Button size="sm" variant="outline" onClick={() => answer("accept")}>
              Try again
            </Button>
            <Button size="sm" variant="ghost" onClick={() => answer("dismiss")}>
              Not now
            </Button>
          </>
        }
      />
    );
  return (
    <ProposalCard
      title={msg.text.endsWith("?") ? msg.text : `${msg.text}?`}
      why={msg.why}
      busy={msg.state === "working"}
      acceptLabel={msg.accept}
      onAccept={() => answer("accept")}
      onDismiss={() => answer("dismiss")}
    />
  );
}

function ComposerArea({ m, talk, compact = false }: { m: PopoverModel; talk: PopoverTalk; compact?: boolean }) {
  const input = useRef<HTMLTextAreaElement>(null);
  const busy = m.chat.pending !== null;
  // The composer takes the focus whenever the page comes into view.
  useEffect(() => {
    const take = () => {
      if (document.visibilityState === "visible") input.current?.focus();
    };
    take();
    document.addEventListener("visibilitychange", take);
    window.addEventListener("focus", take);
    return () => {
      document.removeEventListener("visibilitychange", take);
      window.removeEventListener("focus", take);
    };
  }, []);

  // Questions can be typed while the chat is live and AI is not off everywhere; with AI off for the
  // desk's unit alone, a question about another unit is still answered.
  const asks = m.chat.live && m.aiOff === null;
  const ask = (deep: boolean) => {
    const text = m.draft.trim();
    if (text === "" || busy) return;
    m.setDraft("");
    m.send(text, { deep });
  };
  const noteThis = () => {
    const text = m.draft.trim();
    if (text === "") return;
    m.setSaid(null);
    m.setDraft("");
    m.intent({ kind: "capture", text });
  };
  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== "Enter" || e.shiftKey || e.nativeEvent.isComposing) return;
    e.preventDefault();
    if (asks) ask(e.metaKey || e.ctrlKey);
    else noteThis();
  };
  return (
    <section className="wemi-composer-area" aria-label="Ask Wemi">
      {/* While talking, the talk panel stands in for the composer. */}
      {!talk.on && (
        <>
          {m.canAsk && m.held.length > 0 && (
            <div className="wemi-held">
              <ul role="list">
                {m.held.map((f) => (
                  <li key={f.token} className="wemi-held-file">
                    <span className="type-small">{f.name}</span>
                    <Button size="sm" variant="ghost" aria-label={`Remove ${f.name}`} onClick={() => m.unhold(f.token)}>
                      ×
                    </Button>
                  </li>
                ))}
              </ul>
              <p className="type-small wemi-muted">Nothing is sent until you press Send.</p>
            </div>
          )}
          <div className="wemi-composer">
            <textarea
              ref={input}
              className="input wemi-draft"
              rows={compact ? 1 : 2}
              aria-label={asks ? "Ask Wemi" : "Note for Wemi"}
              placeholder={asks ? "Ask anything" : "Write a note"}
              value={m.draft}
              onChange={(e) => m.setDraft(e.target.value)}
              onKeyDown={onKey}
            />
            {asks && (
              <BusyButton size="sm" busy={busy} busyLabel="Sending" disabled={m.draft.trim() === ""} onClick={() => ask(false)}>
                Send
              </BusyButton>
            )}
          </div>
          {m.aiOff !== null ? (
            <p className="type-small wemi-muted">{m.aiOff}</p>
          ) : !m.chat.live ? (
            <p className="type-small wemi-muted">Add your own AI key in Settings to ask about your units and notes.</p>
          ) : (
            m.unitOff !== null && (
              <p className="type-small wemi-muted">{`AI is off for ${unitLabelOf(m) ?? "this unit"}, so Wemi won't answer about it. Ask about another unit and it will.`}</p>
            )
          )}
        </>
      )}
      {!compact && (
        <div className="wemi-actions">
          {asks && !talk.on && <SpeakButton m={m} talk={talk} />}
          {!m.recording && <PopoverRecordButton callActive={talk.on} onIntent={m.intent} />}
          <BusyButton size="sm" variant="secondary" busy={m.pasting} busyLabel="Reading" onClick={() => void m.paste()}>
            Paste link
          </BusyButton>
          <Button size="sm" variant="secondary" disabled={m.draft.trim() === ""} onClick={noteThis}>
            Note this
          </Button>
          {m.canAsk && <ExplainScreen m={m} />}
          <ReferencesToggle m={m} />
        </div>
      )}
      {!compact && asks && !talk.on && <SpeakNote m={m} talk={talk} />}
      <SaidLine said={m.said} />
      {m.chat.incognito && <p className="type-small wemi-muted">Incognito is on. Nothing is saved.</p>}
    </section>
  );
}

function SpeakButton({ m, talk }: { m: PopoverModel; talk: PopoverTalk }) {
  const state = speakState(m.recording, talk.availability);
  return (
    <Button size="sm" variant="secondary" disabled={state !== "ready"} title={state === "recording" ? TALK_WHILE_RECORDING : undefined} onClick={talk.start}>
      <Mic size={14} aria-hidden="true" />
      Speak
    </Button>
  );
}

// Why "Speak" is off, under the action row.
function SpeakNote({ m, talk }: { m: PopoverModel; talk: PopoverTalk }) {
  const state = speakState(m.recording, talk.availability);
  if (state === "recording") return <p className="type-small wemi-muted">{TALK_WHILE_RECORDING}</p>;
  if (state === "unavailable") return <AvailabilityNotice availability={talk.availability} />;
  return null;
}

function SaidLine({ said }: { said: PopoverModel["said"] }): ReactNode {
  if (!said || said.text === "") return null;
  if (said.bad) return <AlertNotice className="wemi-said" title="That didn't work" body={said.text} />;
  return (
    <p className="type-small wemi-said" role="status">
      {said.text}
    </p>
  );
}

function ExplainScreen({ m }: { m: PopoverModel }) {
  const [allowed, setAllowed] = useState<boolean | null>(null);
  const [working, setWorking] = useState(false);
  const [refused, setRefused] = useState(false);
  useEffect(() => {
    let live = true;
    void screenStatus().then((ok) => live && setAllowed(ok));
    return () => {
      live = false;
    };
  }, []);
  const press = async () => {
    setWorking(true);
    try {
      if (!allowed) {
        const ok = await screenRequest();
        setAllowed(ok);
        setRefused(!ok);
        if (!ok) return;
      }
      const png = await screenCapture();
      const q = explainQuestion(m.draft, png);
      m.setDraft("");
      m.send(q.text, { images: q.images });
    } catch (error) {
      m.setSaid({ text: error instanceof Error && error.message ? error.message : "No window was picked", bad: true });
    } finally {
      setWorking(false);
    }
  };
  return (
    <>
      <BusyButton size="sm" variant="secondary" busy={working} busyLabel="Pick a window" disabled={allowed === null} onClick={() => void press()}>
        Explain my screen
      </BusyButton>
      {allowed === false &&
        (refused ? (
          <p className="type-small wemi-screen-note" role="alert">
            {platformWording(SCREEN_REFUSED)}
          </p>
        ) : (
          <div className="wemi-screen-note" role="note">
            <p className="type-body-strong">{SCREEN_NOTE_TITLE}</p>
            <p className="type-small wemi-muted">{platformWording(SCREEN_NOTE_BODY)}</p>
          </div>
        ))}
    </>
  );
}

// "References " with the count while the chat shows and there are references; "Back to Wemi" while
// the references show.
function ReferencesToggle({ m }: { m: PopoverModel }): ReactNode {
  if (m.view === "refs")
    return (
      <Button size="sm" variant="ghost" onClick={() => m.chooseView("chat")}>
        Back to Wemi
      </Button>
    );
  const count = deskReferences(m.desk).length;
  if (count === 0) return null;
  return (
    <Button size="sm" variant="ghost" onClick={() => m.chooseView("refs")}>
      {`References ${count}`}
    </Button>
  );
}

function ReferencesView({ m }: { m: PopoverModel }) {
  const refs = deskReferences(m.desk);
  // The desk has one busy flag; the button pressed last shows it.
  const [pressed, setPressed] = useState<"sheet" | "fill" | null>(null);
  const missing = refs.filter((r) => r.missing.length > 0).length;
  const line = missingLine(missing);
  const aiAllowed = m.aiOff === null && m.unitOff === null;
  if (refs.length === 0)
    return (
      <section className="wemi-refs" aria-label="References">
        <p className="type-body-strong">{NOTHING_KEPT}</p>
        <p className="type-small wemi-muted">{NOTHING_KEPT_HINT}</p>
      </section>
    );
  return (
    <section className="wemi-refs" aria-label="References">
      <ul className="wemi-ref-list" role="list">
        {refs.map((r, i) => (
          <ReferenceRow key={r.id} r={r} first={i === 0} last={i === refs.length - 1} m={m} />
        ))}
      </ul>
      <div className="wemi-ref-sheet">
        <BusyButton
          size="sm"
          busy={m.desk.busy && pressed !== "fill"}
          busyLabel="Writing"
          disabled={m.desk.busy}
          onClick={() => {
            setPressed("sheet");
            m.intent({ kind: "ref-sheet" });
          }}
        >
          Make a reference sheet
        </BusyButton>
        {aiAllowed && (
          <Button
            size="sm"
            variant="secondary"
            disabled={m.desk.busy}
            onClick={() => {
              setPressed("fill");
              m.intent({ kind: "ref-fill" });
            }}
          >
            {`Ask Wemi to fill ${missing}`}
          </Button>
        )}
      </div>
      {line && <p className="type-small wemi-muted">{line}</p>}
    </section>
  );
}

function ReferenceRow({ r, first, last, m }: { r: ShownReference; first: boolean; last: boolean; m: PopoverModel }) {
  const title = r.title || "Untitled page";
  const [note, setNote] = useState(r.note);
  const editing = useRef(false);
  const saved = useRef(r.note);
  // A note changed elsewhere shows here unless the student is typing one.
  useEffect(() => {
    saved.current = r.note;
    if (!editing.current) setNote(r.note);
  }, [r.note]);
  const save = () => {
    const text = note.slice(0, NOTE_MAX);
    if (text === saved.current) return;
    saved.current = text;
    m.intent({ kind: "ref-note", id: r.id, note: text });
  };
  return (
    <li className="wemi-ref">
      <div className="wemi-ref-head">
        <p className="type-body-strong wemi-ref-title">{title}</p>
        <div className="wemi-ref-actions">
          <IconButton label="Move up" size="icon-xs" disabled={first} onClick={() => m.intent({ kind: "ref-move", id: r.id, by: -1 })}>
            <ArrowUp size={14} aria-hidden="true" />
          </IconButton>
          <IconButton label="Move down" size="icon-xs" disabled={last} onClick={() => m.intent({ kind: "ref-move", id: r.id, by: 1 })}>
            <ArrowDown size={14} aria-hidden="true" />
          </IconButton>
          <IconButton label="Delete" size="icon-xs" onClick={() => m.intent({ kind: "ref-delete", id: r.id })}>
            <Trash2 size={14} aria-hidden="true" />
          </IconButton>
        </div>
      </div>
      <p className="type-small wemi-muted">
        {r.caption}
        {r.filled.length > 0 && <span className="wemi-ref-filled">{`Wemi filled ${fieldWords(r.filled)}`}</span>}
        {r.missing.length > 0 && <span data-urgent>{`No ${fieldWords(r.missing)}`}</span>}
      </p>
      <input
        className="input wemi-ref-note"
        aria-label={`Note on ${title}`}
        placeholder="One line about this"
        maxLength={NOTE_MAX}
        value={note}
        onFocus={() => (editing.current = true)}
        onChange={(e) => setNote(e.target.value)}
        onBlur={() => {
          editing.current = false;
          save();
        }}
        onKeyDown={(e) => {
          if (e.key !== "Enter" || e.nativeEvent.isComposing) return;
          e.preventDefault();
          save();
        }}
      />
    </li>
  );
}
