// Talking with Wemi from the popover: the voice loop hears a question, the popover sends it to "main"
// as a spoken question, and the answer is read back from the chat "main" publishes. These rules
// find that answer and say when a talk cannot start.
import type { AvailabilityCode, ConversationAnswer } from "../speech";
import type { ChatMessage, PublishedRecording } from "./bridge";

export const TALK_WHILE_RECORDING = "Wemi is recording. Stop the recording to talk.";

const collapse = (text: string) => text.replace(/\s+/g, " ").trim();

// The chat's answer to the last user message with the question's text (blanks collapsed): the
// reply so far, or the error that ended it. Null while the question is not in the chat yet.
export function talkAnswer(messages: readonly ChatMessage[], question: string): ConversationAnswer | null {
  const asked = collapse(question);
  let at = -1;
  for (let i = messages.length - 1; i >= 0; i--) {
    const m = messages[i];
    if (m.role === "user" && collapse(m.text) === asked) {
      at = i;
      break;
    }
  }
  if (at < 0) return null;
  let reply: Extract<ChatMessage, { role: "ai" }> | null = null;
  for (const m of messages.slice(at + 1)) {
    if (m.role === "user") break;
    if (m.role === "ai" && reply === null) reply = m;
    else if (m.role === "error") {
      const text = reply ? reply.text : "";
      if (text.trim() === "") return { text: "", done: true, failed: m.text };
      return { text, done: true, cutOff: m.text, ...(reply?.made != null ? { made: reply.made } : {}) };
    }
  }
  if (!reply) return { text: "", done: false };
  return { text: reply.text, done: !reply.streaming, ...(reply.made != null ? { made: reply.made } : {}) };
}

// Availability codes that let a talk start (asking for permission happens on the first listen).
const LISTENS: readonly AvailabilityCode[] = ["available", "permission_undetermined"];

// Whether "Speak" can start a talk now: not while a recording holds the microphone, not before the
// microphone is known, and not when it cannot listen.
export type SpeakState = "ready" | "recording" | "checking" | "unavailable";

export function speakState(recording: PublishedRecording | null, availability: AvailabilityCode | null): SpeakState {
  if (recording) return "recording";
  if (availability === null) return "checking";
  return LISTENS.includes(availability) ? "ready" : "unavailable";
}
