// How each kind of chat message reads: the student's question, Wemi's answer with its lookups,
// thinking and status, an offer, and a failure.
import { createContext, memo, useContext, useMemo, useState } from "react";
import { Link, useNavigate } from "react-router";
import { AlertNotice, Button, NoteNotice, ProposalCard, routes, useApp } from "../../frame";
import { AccessPrompt } from "../access";
import { proposalTitle, visualTexts } from "../turn";
import { ArtifactChips } from "./ArtifactChips";
import { MarkingCard } from "./MarkingCard";
import { ChatText, pointReplyText, sourceList, sourceMarks } from "./chatText";
import { ThinkingLine } from "./ThinkingLine";
import { useAssistant, type AssistantValue, type AiMessage, type ChatMessage, type ErrorMessage, type ProposalMessage, type TurnStatus, type UserMessage } from "./state";

export const lookupsLabel = (n: number) => (n === 1 ? "1 lookup" : `${n} lookups`);
export const memoriesLabel = (n: number) => (n === 1 ? "Using 1 memory" : `Using ${n} memories`);
const INCOGNITO_TITLE = "Incognito is on, so nothing is remembered.";

// What the messages read from the assistant besides their own message. None of it changes with the
// text of a streaming answer, so the earlier messages are not drawn again for every piece of it.
type MessageNeeds = Pick<AssistantValue, "showDoc" | "rememberMessage" | "incognito" | "busy" | "memories" | "scope" | "acceptProposal" | "dismissProposal">;
const NeedsContext = createContext<MessageNeeds | null>(null);

function useNeeds(): MessageNeeds {
  const needs = useContext(NeedsContext);
  if (!needs) throw new Error("A chat message is drawn only inside MessageList");
  return needs;
}

// "Remember this": saves one message as a memory note and says so in the toast line.
function RememberButton({ index }: { index: number }) {
  const { rememberMessage, incognito, busy } = useNeeds();
  const { toast } = useApp();
  const [saving, setSaving] = useState(false);
  if (busy) return null;
  const remember = async () => {
    setSaving(true);
    try {
      const note = await rememberMessage(index);
      toast(`Remembered: ${note.topic}`);
    } catch (error) {
      toast(error instanceof Error ? error.message : String(error));
    } finally {
      setSaving(false);
    }
  };
  return (
    <Button
      variant="ghost"
      size="sm"
      className="wemi-remember"
      disabled={saving || incognito}
      title={incognito ? INCOGNITO_TITLE : "Keep this in Wemi's memory"}
      onClick={() => void remember()}
    >
      Remember this
    </Button>
  );
}

function UserView({ m, index }: { m: UserMessage; index: number }) {
  const { showDoc } = useNeeds();
  return (
    <div className="wemi-msg" data-role="user">
      {m.images && m.images.length > 0 && (
        <div className="wemi-pictures" aria-label="Attached">
          {m.images.map((src, i) => (
            <img key={i} src={src} alt="" width={80} height={80} />
          ))}
        </div>
      )}
      {m.context?.label && <p className="type-small wemi-about">About: {m.context.label}</p>}
      {m.attachments && m.attachments.length > 0 && (
        <div className="wemi-chips">
          {m.attachments.map((a) => (
            <button key={a.id} type="button" className="wemi-chip" onClick={() => showDoc(a)}>
              {a.name}
            </button>
          ))}
        </div>
      )}
      <div className="wemi-bubble">{m.text}</div>
      <RememberButton index={index} />
    </div>
  );
}

// What Wemi is doing while a turn runs: the turn's status first, then the thinking line's own.
export function TurnLine({ status }: { status: TurnStatus | null }) {
  return <ThinkingLine kind="ask" first={status?.label ?? null} />;
}

function AnswerView({ m, index, status, point }: { m: AiMessage; index: number; status: TurnStatus | null; point: boolean }) {
  const { memories, scope } = useNeeds();
  const navigate = useNavigate();
  const text = point ? pointReplyText(m.text) : m.text;
  const used = (m.memories ?? []).map((id) => memories.find((n) => n.id === id)).filter((n) => n !== undefined);
  const usedCount = used.length + (m.projectMemory ? 1 : 0);
  const waiting = m.streaming && m.text === "";
  if (m.mark)
    return (
      <div className="wemi-msg" data-role="ai" aria-busy={m.streaming || undefined}>
        <div className="wemi-avatar-line">
          <span className="type-small-strong">Wemi</span>
        </div>
        <MarkingCard mark={m.mark} unit={scope.kind === "none" ? "" : scope.unit} assessmentId={scope.kind === "none" ? null : (scope.assessmentId ?? null)} />
      </div>
    );
  return (
    <div className="wemi-msg" data-role="ai" aria-busy={m.streaming || undefined}>
      <div className="wemi-avatar-line">
        {waiting ? <TurnLine status={status} /> : <span className="type-small-strong">Wemi</span>}
        {m.mode === "deep" && <span className="wemi-badge">Deep think</span>}
      </div>
      {usedCount > 0 && (
        <details className="wemi-disclosure">
          <summary>{memoriesLabel(usedCount)}</summary>
          <ul>
            {used.map((n) => (
              <li key={n.id}>{n.topic}</li>
            ))}
            {m.projectMemory ? <li>{m.projectMemory === 1 ? "1 point from this project's memory" : `${m.projectMemory} points from this project's memory`}</li> : null}
          </ul>
        </details>
      )}
      {m.trace.length > 0 && (
        <details className="wemi-disclosure">
          <summary>{lookupsLabel(m.trace.length)}</summary>
          <ul>
            {m.trace.map(([tool, arg, summary], i) => (
              <li key={i}>
                <code>
                  {tool}({arg})
                </code>{" "}
                {summary}
              </li>
            ))}
          </ul>
        </details>
      )}
      {m.thinking !== "" && (
        <details className="wemi-disclosure" open={waiting}>
          <summary>{waiting ? "Thinking" : "Show thinking"}</summary>
          <p className="type-small wemi-thought">{m.thinking}</p>
        </details>
      )}
      {text !== "" && <ChatText text={text} marks={point ? [] : sourceMarks(m.citations ?? [])} onLink={(path) => void navigate(path)} className="wemi-answer" />}
      {m.artifacts && m.artifacts.length > 0 && <ArtifactChips refs={m.artifacts} />}
      {!m.streaming && m.citations && m.citations.length > 0 && (
        <section className="wemi-sources">
          <h4 className="type-small-strong">Sources</h4>
          <ol>
            {sourceList(m.citations).map((c) => {
              const line = (
                <>
                  <span className="wemi-source-n">{c.n}</span> {c.title}
                  {c.where ? ` · ${c.where}` : ""}
                  {c.quote && <q className="wemi-quote">{c.quote}</q>}
                </>
              );
              return <li key={c.n}>{c.href ? <Link to={c.href}>{line}</Link> : line}</li>;
            })}
          </ol>
        </section>
      )}
      {m.stopped && <p className="type-small wemi-stopped">{m.text.trim() === "" ? "Stopped before answering." : "Stopped."}</p>}
      {m.streaming && m.text !== "" && <p className="type-small wemi-status" aria-live="polite"><TurnLine status={status} /></p>}
      {!m.streaming && m.text.trim() !== "" && <RememberButton index={index} />}
    </div>
  );
}

function ErrorView({ m }: { m: ErrorMessage }) {
  if (m.text.startsWith("Wemi needs the Tuvora desktop app")) return <NoteNotice title="Setup needs the Tuvora desktop app" body={m.text} />;
  if (m.text.startsWith("Add your own AI key in Settings"))
    return (
      <NoteNotice
        title="Wemi is not set up yet"
        body={
          <>
            <p>Ask Tuvora to turn AI on for you, up to a set limit, or add your own key.</p>
            <AccessPrompt />
          </>
        }
      />
    );
  if (m.code === "ai_off")
    return (
      <NoteNotice
        title="Not sent"
        body={
          <>
            {m.text} <Link to={routes.settings("ai")}>AI settings</Link>
          </>
        }
      />
    );
  return <AlertNotice title={m.cutOff ? "That reply stopped part way" : "Couldn't get an answer"} body={m.text} />;
}

function ProposalView({ m }: { m: ProposalMessage }) {
  const { acceptProposal, dismissProposal } = useNeeds();
  const navigate = useNavigate();
  const title = proposalTitle(m.proposal).replace(/\?$/, "");
  if (m.state === "done") return <p className="type-small wemi-offer-done">{m.result ?? title}</p>;
  if (m.state === "dismissed") return <p className="type-small wemi-offer-done">Not now: {title}</p>;
  // Accepting opens what the offer made, when it made something with a page.
  const accept = () =>
    void acceptProposal(m.proposal.id).then((href) => {
      if (href) void navigate(href);
    });
  if (m.error)
    return (
      <AlertNotice
        title="That didn't work"
        body={m.error}
        action={
          <>
            <Button variant="outline" size="sm" onClick={accept}>
              Try again
            </Button>
            <Button variant="ghost" size="sm" onClick={() => dismissProposal(m.proposal.id)}>
              Not now
            </Button>
          </>
        }
      />
    );
  const label = m.proposal.kind === "visual" ? visualTexts(m.proposal).button : undefined;
  return (
    <ProposalCard
      title={`${title}?`}
      why={m.proposal.why}
      busy={m.state === "working"}
      onAccept={accept}
      onDismiss={() => dismissProposal(m.proposal.id)}
      {...(label ? { acceptLabel: label } : {})}
    />
  );
}

// Whether an answer replies to a question asked by pointing at the screen: its text carries lines
// for the pointer that the chat does not show.
function answersPoint(chat: readonly ChatMessage[], index: number): boolean {
  for (let i = index - 1; i >= 0; i--) {
    const m = chat[i]!;
    if (m.role === "user") return !!m.pointId;
  }
  return false;
}

// One message; the list passes a finished message the same props every time, so it is skipped.
const MessageItem = memo(function MessageItem({ m, index, status, point }: { m: ChatMessage; index: number; status: TurnStatus | null; point: boolean }) {
  switch (m.role) {
    case "user":
      return <UserView m={m} index={index} />;
    case "ai":
      return <AnswerView m={m} index={index} status={status} point={point} />;
    case "error":
      return <ErrorView m={m} />;
    case "proposal":
      return <ProposalView m={m} />;
  }
});

export function MessageList({ chat, status }: { chat: readonly ChatMessage[]; status: TurnStatus | null }) {
  const { showDoc, rememberMessage, incognito, busy, memories, scope, acceptProposal, dismissProposal } = useAssistant();
  const needs = useMemo(
    () => ({ showDoc, rememberMessage, incognito, busy, memories, scope, acceptProposal, dismissProposal }),
    [showDoc, rememberMessage, incognito, busy, memories, scope, acceptProposal, dismissProposal],
  );
  return (
    <NeedsContext.Provider value={needs}>
      {chat.map((m, i) => (
        // Only an answer still streaming shows the turn's status.
        <MessageItem key={i} m={m} index={i} status={m.role === "ai" && m.streaming ? status : null} point={m.role === "ai" && answersPoint(chat, i)} />
      ))}
    </NeedsContext.Provider>
  );
}
