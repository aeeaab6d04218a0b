// The popover's talk: the voice loop bound to the chat "main" publishes. A question heard is sent as
// a spoken question, cancelling sends `stop`, and the answer spoken is the chat's answer to that
// question. A failed line "main" says reaches the talk, and the talk ends when the page is hidden.
import { useEffect, useRef, type ReactNode } from "react";
import { Button } from "../frame";
import { useTalk, type ConversationSource, type VoiceConversationDeps, type VoiceConversationView } from "../speech";
import { talkAnswer } from "./talk";
import type { PopoverModel } from "./usePopover";
import { WemiAvatar } from "./WemiAvatar";

export type PopoverTalk = VoiceConversationView;

export function usePopoverTalk(m: PopoverModel, deps?: VoiceConversationDeps): PopoverTalk {
  const source: ConversationSource = {
    // A chat still answering cannot take the question yet; the loop asks again shortly.
    ask: (question) => {
      if (m.chat.pending) return false;
      m.send(question, { voice: true });
      return true;
    },
    cancel: () => m.intent({ kind: "stop" }),
    answerTo: (question) => talkAnswer(m.chat.messages, question),
  };
  const talk = useTalk(source, deps);
  const now = useRef(talk);
  now.current = talk;

  useEffect(() => {
    if (m.said?.bad && now.current.on) now.current.fail(m.said.text);
  }, [m.said]);

  useEffect(() => {
    const onHidden = () => {
      if (document.visibilityState === "hidden" && now.current.on) now.current.end();
    };
    document.addEventListener("visibilitychange", onHidden);
    return () => document.removeEventListener("visibilitychange", onHidden);
  }, []);
  return talk;
}

const PHASE_LINES: Record<PopoverTalk["phase"], string> = { off: "", listening: "Listening", thinking: "Thinking", speaking: "Speaking" };

// A spoken exchange: Wemi in the phase's state (cut off while speaking), the phase, what Wemi says,
// what was heard, the error, an optional picture of what was made, and "End".
export function TalkView({ talk, size = 56, children }: { talk: PopoverTalk; size?: number; children?: ReactNode }) {
  const state = talk.phase === "listening" ? "listening" : talk.phase === "thinking" ? "thinking" : "idle";
  const face = <WemiAvatar state={state} size={size} />;
  const says = talk.sentence || talk.reply;
  return (
    <section className="wemi-talk" aria-label="Talk with Wemi" data-phase={talk.phase}>
      <div className="wemi-talk-face" data-wemi-avatar="">
        {talk.phase === "speaking" ? (
          <button type="button" className="wemi-talk-cut" title="Cut Wemi off" aria-label="Cut Wemi off" onClick={talk.interrupt}>
            {face}
          </button>
        ) : (
          face
        )}
      </div>
      <p className="type-small wemi-talk-phase" role="status" aria-live="polite">
        {PHASE_LINES[talk.phase]}
      </p>
      {says !== "" && (
        <p className="type-body wemi-talk-says" data-wemi-reply="">
          {says}
        </p>
      )}
      {talk.phase === "listening" && <p className="type-small wemi-talk-heard">{talk.heard || "Your turn. Take your time."}</p>}
      {talk.error && (
        <p className="type-small wemi-talk-error" role="alert">
          {talk.error}
        </p>
      )}
      {children}
      <Button size="sm" variant="destructive" className="wemi-talk-end" onClick={talk.end}>
        End
      </Button>
    </section>
  );
}
