// The card window's page: the point-and-ask conversation of `PointSession` wired to the native events,
// the main window's chat, dictation and the voice, and the card that shows the answer beside what the
// student pointed at.
import { useEffect, useMemo, useRef, useSyncExternalStore, type FormEvent } from "react";
import { readAiRoute } from "../ai";
import { onChat, onSaid, sendQuestion, useDarkSurface, WemiAvatar } from "../companion";
import { readSettingsOf } from "../frame";
import { pointBridge, pointEvents } from "../shell";
import { speechErrorText, start as startDictation, type SpeechErrorCode } from "../speech";
import { refreshVoice, VoiceSpeaker } from "../voice";
import { offerOf, PointSession, titleOf, type SessionDeps, type SessionView } from "./session";
import type { PointCapture, PointStatus } from "./types";
import "./surface.css";

// The settings the card follows, read afresh at every hold so that a change in the settings applies at
// the next one.
const CARD_SETTINGS = ["wemiPointSpeak", "wemiPointTalkBack", "wemiPointActions", "wemiPointChord"] as const;

// The card's page as the program runs it: the native bridge, the settings store, the AI route, the
// companion's hub, dictation and the voice.
export function liveDeps(focusInput: () => void): SessionDeps {
  const voice = new VoiceSpeaker();
  return {
    bridge: {
      ...pointBridge,
      status: () => pointBridge.status<PointStatus>(),
      capture: () => pointBridge.capture<PointCapture>(),
    },
    settings: () => readSettingsOf(CARD_SETTINGS),
    route: () => readAiRoute(),
    ask: (q) => void sendQuestion(q),
    dictate: (options) => startDictation({ onSegment: options.onSegment, onError: (code) => options.onError(code) }),
    speechErrorText: (code) => speechErrorText(code as SpeechErrorCode),
    voice,
    now: () => Date.now(),
    random: () => Math.random(),
    focusInput,
  };
}

// The sentence the capture itself gives where other windows cannot be seen.
const SCREEN_REFUSED = "Tuvora cannot look at other windows in a Wayland session. Log in with an X11 session, then open Tuvora again.";

const STATUS: Partial<Record<SessionView["phase"], string>> = { listening: "Listening", replying: "Listening", looking: "Looking", thinking: "Thinking" };

function titleFor(view: SessionView): string {
  const ex = view.exchanges[view.exchanges.length - 1];
  if (view.phase === "permission") return "Let Wemi see what you point at";
  if (view.phase === "typing" && !ex) return "Ask about this";
  if (ex) return titleOf(ex);
  return view.phase === "listening" ? "Listening" : "Wemi";
}

function listeningLine(view: SessionView): string {
  if (view.heard) return view.heard;
  if (view.circled) return "Circled. Let go to ask.";
  if (view.hovered) return `Looking at “${view.hovered}”`;
  return "Circle what you want explained, or ask about what you're pointing at.";
}

export function PointSurface({ deps }: { deps?: (focusInput: () => void) => SessionDeps } = {}) {
  const input = useRef<HTMLInputElement>(null);
  const card = useRef<HTMLDivElement>(null);
  const session = useMemo(() => new PointSession((deps ?? liveDeps)(() => input.current?.focus())), [deps]);
  const view = useSyncExternalStore(session.subscribe, () => session.state);
  useDarkSurface(true);

  useEffect(() => {
    if (!deps) void refreshVoice();
    const subscriptions = [
      pointEvents.holdStart((e) => void session.holdStart(e)),
      pointEvents.holdEnd(() => session.holdEnd()),
      pointEvents.holdCancel(() => session.holdCancel()),
      pointEvents.latch((on) => session.latch(on === true)),
      pointEvents.hover((w) => session.hover(typeof w === "string" ? w : null)),
      pointEvents.circled(() => session.circled()),
      onChat((chat) => session.chat(chat)),
      onSaid((said) => session.said(said.text)),
    ];
    const escape = (e: KeyboardEvent) => {
      if (e.key === "Escape") session.reset();
    };
    window.addEventListener("keydown", escape);
    const focus = () => session.focused(true);
    const blur = () => session.focused(false);
    window.addEventListener("focus", focus);
    window.addEventListener("blur", blur);
    return () => {
      window.removeEventListener("keydown", escape);
      window.removeEventListener("focus", focus);
      window.removeEventListener("blur", blur);
      for (const s of subscriptions) void Promise.resolve(s).then((off) => off());
    };
  }, [session, deps]);

  useEffect(() => {
    const el = card.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const watch = new ResizeObserver(() => session.resized(el.getBoundingClientRect().height));
    watch.observe(el);
    return () => watch.disconnect();
  }, [session]);

  const { phase, exchanges } = view;
  const ex = exchanges[exchanges.length - 1];
  const finished = phase === "done" || phase === "replying";
  const offer = finished ? offerOf(ex) : null;
  const sentences = ex ? ex.steps.slice(0, ex.drawn).filter((s) => !(offer && s === ex.steps[ex.steps.length - 1])) : [];
  const sketch = ex?.steps.slice(0, ex.drawn).find((s) => s.sketch)?.sketch;
  const status = STATUS[phase] ?? (view.app ? `In ${view.app}` : "Wemi");
  const face = phase === "looking" || phase === "thinking" ? "thinking" : phase === "listening" || phase === "replying" ? "listening" : "idle";
  const glow = phase === "looking" || phase === "thinking";
  const submit = (e: FormEvent) => {
    e.preventDefault();
    session.submit();
  };

  return (
    <div ref={card} className="point-card" data-surface="point" data-phase={phase}>
      <div className="point-card-glow" style={{ opacity: glow ? 1 : 0.86 }} aria-hidden="true" />
      <div className="point-card-grain" aria-hidden="true" />
      <header className="point-card-head">
        <WemiAvatar state={face} size={28} />
        <span className="point-card-status">
          {(phase === "listening" || phase === "replying") && <span className="point-card-dot" aria-hidden="true" />}
          {status}
        </span>
        {phase !== "permission" && (
          <button type="button" className="point-card-button" onClick={() => session.setOutLoud(!view.outLoud)}>
            {view.outLoud ? "Answer quietly" : "Answer out loud"}
          </button>
        )}
        <button type="button" className="point-card-button" title="Close (Esc)" onClick={() => session.reset()}>
          Close
        </button>
      </header>
      <div className="point-card-body" key={ex?.id ?? phase}>
        {exchanges.length > 1 && (
          <nav className="point-card-crumbs" aria-label="Earlier in this explanation">
            {exchanges.slice(0, -1).map((e, i) => (
              <span key={e.id}>
                {i > 0 && <span aria-hidden="true"> › </span>}
                <button type="button" title={`Back to ${titleOf(e)}`} onClick={() => session.back(i)}>
                  {titleOf(e)}
                </button>
              </span>
            ))}
          </nav>
        )}
        <h1 className="point-card-title">{titleFor(view)}</h1>
        {ex && !ex.typed && ex.question !== "Explain this." && phase !== "listening" && <p className="point-card-question">“{ex.question}”</p>}
        {phase === "permission" && (
          <>
            <p>Wemi needs an X11 session to see other windows. Wemi sees only the window under your pointer, only while you hold the keys, and nothing is kept.</p>
            <button type="button" className="point-card-button" onClick={() => void session.allow()}>
              Allow
            </button>
            {view.screenRefused && <p className="point-card-error">{SCREEN_REFUSED}</p>}
          </>
        )}
        {phase === "listening" && <p className="point-card-heard">{listeningLine(view)}</p>}
        {sentences.length > 0 && (
          <div className="point-card-answer">
            {sentences.map((s) => (
              <p key={s.index} className={finished || s.index === view.step ? "is-now" : s.index < view.step ? "is-said" : "is-next"}>
                {s.text}
              </p>
            ))}
          </div>
        )}
        {phase === "looking" && sentences.length === 0 && <p className="point-card-wait">Reading the window</p>}
        {phase === "thinking" && sentences.length === 0 && <p className="point-card-wait">Thinking it through</p>}
        {sketch && <pre className="point-card-sketch">{String((sketch as { title?: unknown }).title ?? "")}</pre>}
        {offer && (
          <p className="point-card-offer">
            <span>{offer}</span>
            <button type="button" className="point-card-button" onClick={() => session.yes()}>
              Yes
            </button>
          </p>
        )}
        {phase === "replying" && <p className="point-card-heard">{view.heard || "Say your reply, or stay quiet to finish."}</p>}
        {view.error && (
          <p role="alert" className="point-card-error">
            {view.error}
          </p>
        )}
        {phase !== "permission" && phase !== "listening" && (
          <form className="point-card-form" onSubmit={submit}>
            <input
              ref={input}
              className="point-card-input"
              value={view.input}
              placeholder={exchanges.length ? "Ask a follow-up" : "Ask about this"}
              aria-label={exchanges.length ? "Ask a follow-up" : "Ask about this"}
              onChange={(e) => session.setInput(e.target.value)}
            />
            <button type="submit" className="point-card-button" disabled={exchanges.length > 0 && !view.input.trim()}>
              Ask
            </button>
          </form>
        )}
      </div>
    </div>
  );
}
