// The call view every conversational call shares: at rest its title, intro and start button; live the
// orb, the caption, a typed turn and End; after a call its summary, the cards worth keeping and the
// conversation.
import { useEffect, useMemo, useState } from "react";
import { Button, courseServices, isDesktopShell } from "../frame";
import { keepCards } from "../study";
import type { CallDeps } from "./useCall";
import { programCallDeps, useConversation } from "./useCall";
import { saveTalk, talkMarkdown, type TalkCard, type Turn } from "./reply";
import { AvailabilityNotice, CallCaption, CallOrb, PrivacyLine, TalkButton, TurnList, VoiceNotice } from "./views";

export interface CallSpec {
  title: string;
  intro: string;
  brief: (material: string) => string;
  opener: string;
  material: () => Promise<string>;
  materialLabel: string;
  cards: boolean;
}

export const unitLabel = (unit: string) => courseServices().displayCode(unit);

// "Kept in" names the last three parts of the saved path.
export const keptIn = (path: string) => `Kept in ${path.split("/").slice(-3).join("/")}`;

function KeepButton({ card, unit, week }: { card: TalkCard; unit: string; week: number }) {
  const [state, setState] = useState<"idle" | "saving" | "kept">("idle");
  if (state === "kept") return <span className="talk-kept type-small">Kept for Revise</span>;
  const keep = async () => {
    setState("saving");
    try {
      await keepCards({ unit, week, stream: "lecture", source: `Talk with Wemi, ${unitLabel(unit)} week ${week}` }, [card]);
      setState("kept");
    } catch {
      setState("idle");
    }
  };
  return (
    <Button variant="secondary" size="sm" disabled={state === "saving"} onClick={() => void keep()}>
      Keep
    </Button>
  );
}

export function CallScreen({
  spec,
  unit,
  week,
  onLive,
  onClose,
  deps: given,
}: {
  spec: CallSpec;
  unit: string;
  week: number;
  onLive?: (live: boolean) => void;
  onClose?: () => void;
  deps?: CallDeps;
}) {
  const deps = useMemo(() => given ?? programCallDeps(), [given]);
  const { conversation, state, ear, spoken } = useConversation(spec, deps);
  const [summary, setSummary] = useState<string | null>(null);
  const [ended, setEnded] = useState<Turn[] | null>(null);
  const [typed, setTyped] = useState("");
  const [loadError, setLoadError] = useState<string | null>(null);

  useEffect(() => onLive?.(state.started), [state.started, onLive]);

  const start = async () => {
    setSummary(null);
    setEnded(null);
    setLoadError(null);
    let material = "";
    try {
      material = await spec.material();
    } catch (e) {
      setLoadError(e instanceof Error ? e.message : String(e));
    }
    conversation.begin(material);
  };

  const end = async () => {
    const turns = conversation.end();
    setEnded(turns);
    if (turns.length < 2 || !isDesktopShell()) return;
    try {
      const path = await saveTalk(unit, week, talkMarkdown({ unit, week, mode: spec.title, turns, at: new Date() }), new Date());
      setSummary(keptIn(path));
    } catch (e) {
      setSummary(`The transcript could not be kept: ${e instanceof Error ? e.message : String(e)}`);
    }
  };

  const phase = state.phase === "listening" && !ear.listening ? "idle" : state.phase;
  const error = state.error ?? ear.error ?? loadError;

  if (state.started)
    return (
      <section className="talk-call" aria-label={spec.title} data-live="">
        <CallOrb phase={phase} level={spoken.level} writing={state.reply !== ""} onInterrupt={() => conversation.interrupt()} />
        <CallCaption reply={state.reply} sentence={spoken.sentence} turns={state.turns} listening={ear.listening} heard={ear.heard} />
        {error && (
          <p className="talk-error" role="alert">
            {error}
          </p>
        )}
        <form
          className="talk-type"
          onSubmit={(e) => {
            e.preventDefault();
            conversation.send(typed);
            setTyped("");
          }}
        >
          <input aria-label="Type instead" placeholder="Or type here" value={typed} onChange={(e) => setTyped(e.target.value)} />
        </form>
        <TalkButton live onPress={() => void end()} />
        <VoiceNotice />
      </section>
    );

  const cards = spec.cards ? (ended ?? []).filter((t) => t.card) : [];
  return (
    <section className="talk-call" aria-label={spec.title}>
      <CallOrb phase="idle" level={0} />
      <h3 className="type-title">{spec.title}</h3>
      <p className="talk-intro">{spec.intro}</p>
      <TalkButton live={false} onPress={() => void start()} />
      <PrivacyLine sends={`${spec.materialLabel} and what you say, as text,`} />
      <AvailabilityNotice availability={ear.availability} />
      <VoiceNotice />
      {error && (
        <p className="talk-error" role="alert">
          {error}
        </p>
      )}
      {onClose && (
        <Button variant="ghost" size="sm" onClick={onClose}>
          Back to your run
        </Button>
      )}
      {summary && <p className="talk-summary" role="status">{`Call ended. ${summary}.`}</p>}
      {cards.length > 0 && (
        <div className="talk-cards">
          <h4 className="type-body-strong">Worth keeping as cards</h4>
          <ul>
            {cards.map((t, i) => (
              <li key={i}>
                <span>{t.card!.front}</span> <KeepButton card={t.card!} unit={unit} week={week} />
              </li>
            ))}
          </ul>
        </div>
      )}
      {ended && ended.length > 0 && (
        <details className="talk-conversation">
          <summary>The conversation</summary>
          <TurnList turns={ended} />
        </details>
      )}
    </section>
  );
}
