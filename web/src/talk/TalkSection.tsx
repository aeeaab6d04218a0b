// "Talk with Wemi" in a unit's week: the menu of call kinds and the chosen call. Memorise is the
// Study hub's own stage, shown here when its owner has installed it.
import { useCallback, useMemo, useState, type ComponentType } from "react";
import { useSearchParams } from "react-router";
import { BookOpen, Mic2, Presentation } from "lucide-react";
import { useNoAi } from "../ai";
import { EmptyState } from "../frame";
import { useStudyPieces, type StageProps } from "../study";
import { CallScreen, unitLabel, type CallSpec } from "./CallScreen";
import { OPENERS, talkBrief, weekMaterial, type LearnMode } from "./reply";
import type { CallDeps } from "./useCall";
import "./talk.css";

export type TalkChoice = "explain" | "teachback" | "memorise" | "present" | "quiz";
type Group = "learn" | "memorise" | "practice";

export const TALK_GROUPS: { group: Group; title: string; line: string; icon: ComponentType<{ size?: number }>; choices: { value: TalkChoice; title: string; line: string }[] }[] = [
  {
    group: "learn",
    title: "Learn",
    line: "Talk a topic through with Wemi",
    icon: BookOpen,
    choices: [
      { value: "explain", title: "Explain it to me", line: "Wemi teaches, you ask" },
      { value: "teachback", title: "I'll explain it", line: "You teach, Wemi checks you" },
    ],
  },
  { group: "memorise", title: "Memorise", line: "A script or speech, word for word", icon: Mic2, choices: [{ value: "memorise", title: "Memorise", line: "" }] },
  {
    group: "practice",
    title: "Practice",
    line: "Rehearse it, or be quizzed",
    icon: Presentation,
    choices: [
      { value: "present", title: "Practice presentation", line: "Timer, pace and filler words" },
      { value: "quiz", title: "Quiz me", line: "Your flashcards, out loud" },
    ],
  },
];

// The choice shown: the page's "talk" parameter when it names a choice whose group is shown, else the
// one asked for, else Memorise with AI off and "Explain it to me" otherwise.
export function talkChoice(param: string | null, initial: TalkChoice | undefined, noAi: boolean): TalkChoice {
  const shown = TALK_GROUPS.filter((g) => !(noAi && g.group === "learn"));
  const known = (c: string | null | undefined): c is TalkChoice => !!c && shown.some((g) => g.choices.some((x) => x.value === c));
  if (known(param)) return param;
  if (known(initial)) return initial;
  return noAi ? "memorise" : "explain";
}

export function learningSpec(mode: LearnMode, unit: string, week: number): CallSpec {
  const label = unitLabel(unit);
  return {
    title: mode === "explain" ? "Explain it to me" : "I'll explain it",
    intro:
      mode === "explain"
        ? `Wemi teaches ${label} week ${week} out loud, one idea at a time, from your notes, and checks you're following. Jump in whenever you like.`
        : `Wemi picks an idea from your week ${week} notes and asks you to explain it, then tells you if you're right, partly right or not quite, and what's missing.`,
    brief: (notes) => talkBrief({ mode, unit, week, notes }),
    opener: OPENERS[mode],
    material: () => weekMaterial(unit, week),
    materialLabel: `Your week ${week} notes`,
    cards: mode === "teachback",
  };
}

// The other calls of the section, filled by their owners.
export interface TalkCalls {
  quiz?: ComponentType<{ unit: string; week: number; onLive: (live: boolean) => void; deps?: CallDeps }>;
  present?: ComponentType<{ unit: string; week: number; onLive: (live: boolean) => void; deps?: CallDeps }>;
}

function NotYet({ label }: { label: string }) {
  return <EmptyState title={`${label} is not available yet`} body="It comes with a later version of Tuvora." />;
}

export function TalkSection({ unit, week, initial, calls = {}, deps }: { unit: string; week: number; initial?: TalkChoice; calls?: TalkCalls; deps?: CallDeps }) {
  const noAi = useNoAi();
  const [params, setParams] = useSearchParams();
  const choice = talkChoice(params.get("talk"), initial, noAi);
  const [live, setLive] = useState(false);
  const onLive = useCallback((l: boolean) => setLive(l), []);
  const stages = useStudyPieces().stages ?? {};
  const groups = TALK_GROUPS.filter((g) => !(noAi && g.group === "learn"));
  const current = groups.find((g) => g.choices.some((c) => c.value === choice))!;
  const choose = (value: TalkChoice) => {
    const next = new URLSearchParams(params);
    next.set("talk", value);
    setParams(next, { replace: true });
  };
  const spec = useMemo(() => (choice === "explain" || choice === "teachback" ? learningSpec(choice, unit, week) : null), [choice, unit, week]);

  const call = () => {
    if (spec) return <CallScreen key={`${choice}|${unit}|${week}`} spec={spec} unit={unit} week={week} onLive={onLive} deps={deps} />;
    if (choice === "quiz") return calls.quiz ? <calls.quiz unit={unit} week={week} onLive={onLive} deps={deps} /> : <NotYet label="Quiz me" />;
    if (choice === "present") return calls.present ? <calls.present unit={unit} week={week} onLive={onLive} deps={deps} /> : <NotYet label="Practice presentation" />;
    const Memorise = stages.memorise as ComponentType<StageProps> | undefined;
    return Memorise ? <Memorise unit={unit} week={week} stream="lecture" /> : <NotYet label="Memorise" />;
  };

  return (
    <section className="talk-section" aria-label="Talk with Wemi">
      {!live && (
        <>
          <div className="talk-groups" role="group" aria-label="What kind of call">
            {groups.map((g) => (
              <button
                key={g.group}
                type="button"
                className="talk-group"
                aria-pressed={g === current}
                data-tour={`talk-${g.group}`}
                onClick={() => choose(g.choices[0].value)}
              >
                <g.icon size={20} />
                <span className="type-body-strong">{g.title}</span>
                <span className="type-small">{g.line}</span>
              </button>
            ))}
          </div>
          {current.choices.length > 1 && (
            <div className="talk-options" role="group" aria-label={`${current.title} options`}>
              {current.choices.map((c) => (
                <button key={c.value} type="button" className="talk-option" aria-pressed={c.value === choice} onClick={() => choose(c.value)}>
                  <span className="type-body-strong">{c.title}</span>
                  {c.line && <span className="type-small">{c.line}</span>}
                </button>
              ))}
            </div>
          )}
        </>
      )}
      {call()}
    </section>
  );
}
