// "Quiz me": the unit's cards due today read out one by one, answered out loud and marked.
import { useEffect, useMemo, useRef, useState } from "react";
import { isAiAllowed, useAiAllowed } from "../ai";
import { dueQueueFor, recordReview, todayDay } from "../study";
import { unitLabel } from "./CallScreen";
import { SpokenQuiz, type DueCard } from "./quiz";
import { programCallDeps, useCallSpeaker, useOutlineRules, useTurnListener, useWatched, type CallDeps } from "./useCall";
import { AvailabilityNotice, CallOrb, PrivacyLine, TalkButton, VoiceNotice } from "./views";

export interface QuizScreenProps {
  unit: string;
  week?: number;
  onLive?: (live: boolean) => void;
  deps?: CallDeps;
  // The queue and the record of a review; the study store's by default.
  due?: (unit: string, day: string) => Promise<{ queue: DueCard[] }>;
  record?: (key: string, grade: 1 | 3 | 4 | 5, day: string) => void;
}

export const dueLine = (k: number, label: string) =>
  k === 0
    ? `Nothing is due in ${label} today. Cards you keep from a Learn call, or make from your notes, turn up here.`
    : `${k} ${k === 1 ? "card is" : "cards are"} due in ${label}. Wemi asks, you answer out loud, Wemi marks it and moves on. Good for a walk with AirPods.`;

export const lastQuizLine = (n: number) => `Last quiz: ${n} ${n === 1 ? "card" : "cards"} reviewed.`;

export function QuizScreen({ unit, onLive, deps: given, due = dueQueueFor, record = recordReview }: QuizScreenProps) {
  const deps = useMemo(() => given ?? programCallDeps(), [given]);
  const voice = useCallSpeaker(deps);
  const rules = useOutlineRules();
  const quizRef = useRef<SpokenQuiz | null>(null);
  const ear = useTurnListener(deps, (text) => quizRef.current?.heard(text));
  const quiz = useMemo(
    () =>
      (quizRef.current = new SpokenQuiz(ear, {
        voice,
        ask: deps.ask,
        rules,
        aiAllowed: () => isAiAllowed({ unit }),
        record,
        today: todayDay,
      })),
    [ear, voice, deps, rules, unit, record],
  );
  useEffect(() => () => quiz.end(), [quiz]);
  const state = useWatched(quiz);
  const heard = useWatched(ear);
  const spoken = useWatched(voice);
  const aiAllowed = useAiAllowed({ unit });
  const [queue, setQueue] = useState<DueCard[] | null>(null);
  const label = unitLabel(unit);

  useEffect(() => {
    if (state.running) return;
    let live = true;
    due(unit, todayDay()).then(
      (d) => live && setQueue(d.queue),
      () => live && setQueue([]),
    );
    return () => {
      live = false;
    };
  }, [unit, due, state.running]);
  useEffect(() => onLive?.(state.running), [state.running, onLive]);

  if (state.running)
    return (
      <section className="talk-call" aria-label="Quiz me" data-live="">
        {state.progress && <p className="type-small">{`Card ${state.progress.at} of ${state.progress.of}`}</p>}
        <CallOrb phase={state.phase === "listening" && !heard.listening ? "idle" : state.phase} level={spoken.level} onInterrupt={() => quiz.interrupt()} />
        {state.front && <p className="talk-front">{state.front}</p>}
        {state.phase === "listening" ? (
          <p className="talk-caption-you">{heard.heard || "Your turn. Take your time."}</p>
        ) : (
          state.answer && (
            <p className="talk-answer">
              <strong>{`${state.answer.word}.`}</strong> {state.answer.back}
            </p>
          )
        )}
        {heard.error && (
          <p className="talk-error" role="alert">
            {heard.error}
          </p>
        )}
        <TalkButton live onPress={() => quiz.end()} />
        <VoiceNotice />
      </section>
    );

  const k = queue?.length ?? 0;
  return (
    <section className="talk-call" aria-label="Quiz me">
      <CallOrb phase="idle" level={0} />
      <h3 className="type-title">Quiz me</h3>
      {queue && <p className="talk-intro">{dueLine(k, label)}</p>}
      {state.lastCount !== null && <p className="talk-summary" role="status">{lastQuizLine(state.lastCount)}</p>}
      {k > 0 && (
        <>
          <TalkButton live={false} label="Start the quiz" onPress={() => void quiz.start(queue!)} />
          {aiAllowed && <PrivacyLine sends="Only when the Mac can't mark an answer, the card and what you said" purpose="to mark it" />}
        </>
      )}
      <AvailabilityNotice availability={heard.availability} />
      <VoiceNotice />
    </section>
  );
}
