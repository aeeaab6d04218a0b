// Talking to Wemi out loud from the chat: the voice loop (lent by the speech layer, which builds on this
// folder) bound to the open chat, the talk button beside the composer and the call's view. Until the
// speech layer has lent its loop there is no talk button.
import { useEffect, useRef, type ReactNode } from "react";
import { Button, platformWording, useFrameSlots } from "../../frame";
import type { ChatMessage } from "./state";
import { useAssistant } from "./state";
import type { DictationAvailability } from "./dictation";

export type TalkPhase = "off" | "listening" | "thinking" | "speaking";

// The reply so far to a question asked out loud.
export interface TalkAnswer {
  text: string;
  done: boolean;
  failed?: string;
  cutOff?: string;
}

// What the chat gives the voice loop.
export interface TalkSource {
  // Exactly false when the chat cannot take a question now.
  ask(question: string): unknown;
  cancel(): void;
  answerTo(question: string): TalkAnswer | null;
}

// What the voice loop shows and offers.
export interface TalkView {
  phase: TalkPhase;
  on: boolean;
  heard: string;
  sentence: string;
  reply: string;
  error: string | null;
  availability: DictationAvailability | null;
  start(): void;
  end(): void;
  interrupt(): void;
}

type UseTalk = (source: TalkSource) => TalkView;
let lent: UseTalk | null = null;

// Lends the voice loop's hook to the chat; answers a function that puts the previous one back. Lent
// once when the speech layer loads, before any chat view mounts, so a view calls the same hooks on
// every render.
export function installChatTalk(useTalk: UseTalk): () => void {
  const before = lent;
  lent = useTalk;
  return () => {
    lent = before;
  };
}

const squash = (text: string) => text.replace(/\s+/g, " ").trim();

// The reply to a question: after the last user message with the same words, the first answer or
// error. An error is a failure; an answer is done once it has stopped streaming and no turn runs,
// and cut off when a cut-off error follows it.
export function answerTo(chat: readonly ChatMessage[], busy: boolean, question: string): TalkAnswer | null {
  const q = squash(question);
  let at = -1;
  for (let i = chat.length - 1; i >= 0; i--) {
    const m = chat[i]!;
    if (m.role === "user" && squash(m.text) === q) {
      at = i;
      break;
    }
  }
  if (at < 0) return null;
  for (let i = at + 1; i < chat.length; i++) {
    const m = chat[i]!;
    if (m.role === "error") return { text: "", done: true, failed: m.text };
    if (m.role === "ai" && !m.mark) {
      const next = chat[i + 1];
      const answer: TalkAnswer = { text: m.text, done: !m.streaming && !busy };
      if (next?.role === "error" && next.cutOff) answer.cutOff = next.text;
      return answer;
    }
  }
  return null;
}

// Whether the microphone can be tried for a call.
export const canTalk = (availability: DictationAvailability | null) => availability === "available" || availability === "permission_undetermined";

export const TALK_LABEL = "Talk to Wemi";
export const TALK_TITLE = "Talk to Wemi out loud";
export const NO_MICROPHONE = "The microphone isn't available on this Mac";

const PHASE_LINES: Record<TalkPhase, string> = { off: "", listening: "Listening", thinking: "Thinking", speaking: "Speaking" };

// The chat's voice call: null while the speech layer has not lent its loop.
export function useChatTalk(): TalkView | null {
  const a = useAssistant();
  const latest = useRef({ chat: a.chat, busy: a.busy, ask: a.ask, stop: a.stop });
  latest.current = { chat: a.chat, busy: a.busy, ask: a.ask, stop: a.stop };
  const source = useRef<TalkSource>({
    ask: (question) => {
      const now = latest.current;
      if (now.busy) return false;
      void now.ask(question, { voice: true });
      return true;
    },
    cancel: () => latest.current.stop(),
    answerTo: (question) => answerTo(latest.current.chat, latest.current.busy, question),
  }).current;
  const use = lent;
  // `lent` is set before the first view mounts and stays, so this is the same hook on every render.
  return use ? use(source) : null;
}

// The talk button beside the composer.
export function ChatTalkButton({ talk }: { talk: TalkView }) {
  const ok = canTalk(talk.availability);
  const title = ok ? TALK_TITLE : platformWording(NO_MICROPHONE);
  return (
    <Button variant="ghost" size="sm" className="wemi-talk" disabled={!ok} title={title} aria-label={TALK_LABEL} onClick={talk.start}>
      Talk
    </Button>
  );
}

// Wemi's face on the chat's home: a talk button while the microphone can be tried, else the face.
export function FaceTalkButton({ talk, children }: { talk: TalkView | null; children: ReactNode }) {
  if (!talk || !canTalk(talk.availability)) return <>{children}</>;
  return (
    <button type="button" className="wemi-call-face" aria-label={TALK_LABEL} title={TALK_TITLE} onClick={talk.start}>
      {children}
    </button>
  );
}

// The call: Wemi's face in the call's state (a button that cuts Wemi off while speaking), the phase,
// what Wemi says, what was heard, the error and End.
export function ChatCallView({ talk, visual }: { talk: TalkView; visual?: ReactNode }) {
  const { WemiFace } = useFrameSlots();
  const face = WemiFace ? <WemiFace size={96} state={talk.phase === "thinking" ? "thinking" : talk.phase === "listening" ? "listening" : "idle"} /> : null;
  const end = useRef<HTMLButtonElement>(null);
  useEffect(() => end.current?.focus(), []);
  return (
    <section className="wemi-call" aria-label="Voice call with Wemi">
      {talk.phase === "speaking" ? (
        <button type="button" className="wemi-call-face" aria-label="Cut Wemi off" onClick={talk.interrupt}>
          {face}
        </button>
      ) : (
        <span className="wemi-call-face">{face}</span>
      )}
      <p className="type-small wemi-call-phase" role="status" aria-live="polite">
        {PHASE_LINES[talk.phase]}
      </p>
      {(talk.reply || talk.sentence) && <p className="wemi-call-reply">{talk.reply || talk.sentence}</p>}
      {talk.heard && <p className="type-small wemi-call-heard">{talk.heard}</p>}
      {talk.error && (
        <p className="type-small wemi-notice" data-tone="warn" role="alert">
          {talk.error}
        </p>
      )}
      {visual}
      <Button ref={end} variant="outline" size="sm" onClick={talk.end}>
        End
      </Button>
    </section>
  );
}
