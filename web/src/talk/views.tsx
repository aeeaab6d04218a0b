// The pieces every talk call shows: Wemi's orb with the call's phase, the talk button, the caption,
// the notices about the voice, the privacy line, the microphone's availability and the turn list.
import { useEffect, useRef, type ReactNode } from "react";
import { Link } from "react-router";
import { Mic, PhoneOff } from "lucide-react";
import { providerMakers, useProvidersStatus } from "../ai";
import { platformWording, routePaths, useFrameSlots } from "../frame";
import type { AvailabilityCode } from "../speech";
import { useVoiceState, type VoiceState } from "../voice";
import type { Phase } from "./engine";
import type { Turn } from "./reply";

const PHASE_LABELS: Record<Phase, string> = { idle: "", listening: "Listening", thinking: "Thinking", speaking: "Speaking" };

export function CallOrb({ phase, level, onInterrupt, writing = false }: { phase: Phase; level: number; onInterrupt?: () => void; writing?: boolean }) {
  const { WemiFace } = useFrameSlots();
  const scale = 1 + Math.min(Math.max(level, 0), 1) * 0.07;
  const state = phase === "thinking" ? "thinking" : phase === "listening" ? "listening" : "idle";
  const face = (
    <span className="talk-orb-face" style={{ transform: `scale(${scale})` }}>
      {WemiFace ? <WemiFace size={112} state={state} /> : <span className="talk-orb-plain" aria-hidden />}
    </span>
  );
  const interruptible = onInterrupt && (phase === "speaking" || (phase === "thinking" && writing));
  const label = phase === "thinking" && writing ? "Answering" : PHASE_LABELS[phase];
  return (
    <div className="talk-orb" data-phase={phase}>
      {interruptible ? (
        <button type="button" className="talk-orb-button" title="Interrupt Wemi" aria-label="Interrupt Wemi" onClick={onInterrupt}>
          {face}
        </button>
      ) : (
        face
      )}
      <p className="talk-orb-status type-small" role="status" aria-live="polite">
        {phase === "listening" && (
          <span className="voice-wave" aria-hidden>
            {[0, 1, 2, 3, 4].map((i) => (
              <i key={i} />
            ))}
          </span>
        )}
        {label}
      </p>
    </div>
  );
}

export function TalkButton({ live, onPress, disabled, label }: { live: boolean; onPress: () => void; disabled?: boolean; label?: string }) {
  return (
    <button type="button" className="talk-button" data-live={live || undefined} onClick={onPress} disabled={disabled}>
      {live ? <PhoneOff size={18} aria-hidden /> : <Mic size={18} aria-hidden />}
      <span>{live ? "End" : (label ?? "Start talking")}</span>
    </button>
  );
}

export function CallCaption({ reply, sentence, turns, listening, heard }: { reply: string; sentence: string; turns: readonly Turn[]; listening: boolean; heard: string }) {
  const lastWemi = [...turns].reverse().find((t) => t.who === "wemi")?.text ?? "";
  const shown = reply || sentence || lastWemi;
  return (
    <div className="talk-caption">
      {shown !== "" && (
        <p className="talk-caption-wemi" data-wemi-reply={reply !== "" ? "" : undefined}>
          {shown}
        </p>
      )}
      {listening && <p className="talk-caption-you type-small">{heard || "Your turn. Take your time."}</p>}
    </div>
  );
}

// What the voice's state means for a call; null when Wemi can speak (or the state is not known yet).
export function voiceNoticeText(state: VoiceState): ReactNode {
  switch (state.state) {
    case "downloading":
      return `Wemi's voice is downloading (${Math.round(state.progress * 100)}% of 340 MB). Until it's in, Wemi's replies show as text.`;
    case "error":
      return `Wemi's voice couldn't download (${state.message}). It tries again next time Tuvora opens; replies show as text until then.`;
    case "missing":
      if (state.reason === "browser") return platformWording("Wemi speaks in the Mac app. Here, replies show as text.");
      if (state.reason === "removed")
        return (
          <>
            Wemi's voice is off. Get it back in <Link to={routePaths.settings("general")}>Settings</Link>; until then, replies show as text.
          </>
        );
      return null;
    default:
      return null;
  }
}

export function VoiceNotice() {
  const text = voiceNoticeText(useVoiceState());
  return text ? <p className="talk-notice type-small">{text}</p> : null;
}

export function PrivacyLine({ sends, purpose = "to write Wemi's replies" }: { sends: string; purpose?: string }) {
  const { status } = useProvidersStatus();
  const provider = status.active ? providerMakers[status.active] : "Anthropic";
  return (
    <p className="talk-privacy type-small">
      {platformWording(`Wemi hears you on this Mac. ${sends} go to ${provider} ${purpose}; audio never leaves the Mac.`)}{" "}
      <Link to={routePaths.settings("privacy")}>Privacy</Link>
    </p>
  );
}

export function availabilityText(availability: AvailabilityCode | null): string {
  switch (availability) {
    case "permission_denied":
      return platformWording("Tuvora isn't allowed to use the microphone. Allow it in System Settings, Privacy & Security, Microphone.");
    case "on_device_unavailable":
      return platformWording("This Mac has no on-device speech recognition for English yet. Turn on Dictation in System Settings, Keyboard.");
    case "restricted":
      return platformWording("The microphone is restricted on this Mac.");
    case "not_supported":
      return platformWording("Talking needs the Tuvora app on a Mac.");
    default:
      return "";
  }
}

export function AvailabilityNotice({ availability }: { availability: AvailabilityCode | null }) {
  const text = availabilityText(availability);
  return text ? (
    <p className="talk-warning type-small" role="note">
      {text}
    </p>
  ) : null;
}

export const verdictWords = (v: Turn["verdict"]) => (v === "partly" ? "partly right" : (v ?? ""));

export function TurnList({ turns, extra }: { turns: readonly Turn[]; extra?: (turn: Turn, index: number) => ReactNode }) {
  const list = useRef<HTMLOListElement>(null);
  useEffect(() => {
    const el = list.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [turns.length]);
  return (
    <ol className="talk-turns" ref={list}>
      {turns.map((t, i) => (
        <li key={i} data-who={t.who}>
          <strong>{t.who === "wemi" ? "Wemi" : "You"}</strong>
          {t.verdict && <span className="talk-verdict"> · {verdictWords(t.verdict)}</span>}
          {": "}
          {t.text}
          {extra?.(t, i)}
        </li>
      ))}
    </ol>
  );
}
