// Memorise on the Study hub's stage: paste a script, learn it line by line with the help fading as
// each line comes back right, then say the whole thing from memory and see every missed word.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { Button, Segmented } from "../frame";
import { speech } from "../speech";
import {
  allKnownShown,
  CUE_LABELS,
  cueHelp,
  newRun,
  PERFECT,
  readKept,
  scriptLines,
  speechWords,
  weekStudyText,
  wholeThing,
  writeKept,
  type AlignOp,
  type Kept,
  type Line,
  type StageProps,
  type WholeResult,
} from "../study";
import { VoiceSpeaker } from "../voice";
import { LineLoop, listenForAnswer, WHOLE_QUIET_MS, type Answer, type Listener, type Voice } from "./loop";
import "./memorise.css";

export interface MemoriseDeps {
  listener: Listener;
  voice: Voice;
}

let defaultVoice: VoiceSpeaker | null = null;
const programDeps = (): MemoriseDeps => ({ listener: speech, voice: (defaultVoice ??= new VoiceSpeaker()) });

export const INTRO =
  "Paste a script, a speech or anything you need word for word. Wemi reads a line, you say it back, and the help fades until you can say it from memory.";
export const WHOLE_PROMPT = "Say the whole thing from memory. Take your time: it ends after six seconds of quiet, or press End.";
export const MODEL_NOTE = "Listening uses the US English speech model, so some words may be heard differently.";

const linesLabel = (n: number) => `${n} ${n === 1 ? "line" : "lines"}`;

export function MemoriseStage({ unit, week, deps }: StageProps & { deps?: MemoriseDeps }) {
  const [kept, setKept] = useState<Kept | null>(() => readKept(unit));
  const [draft, setDraft] = useState(() => kept?.text ?? "");
  const [view, setView] = useState<"script" | "run">(() => (kept ? "run" : "script"));
  const [mode, setMode] = useState<"lines" | "whole">("lines");
  const [notice, setNotice] = useState<string | null>(null);
  const using = useMemo(() => deps ?? programDeps(), [deps]);

  useEffect(() => {
    const again = readKept(unit);
    setKept(again);
    setDraft(again?.text ?? "");
    setView(again ? "run" : "script");
  }, [unit]);

  const draftLines = useMemo(() => scriptLines(draft), [draft]);
  const keep = (next: Kept | null) => {
    setKept(next);
    writeKept(unit, next);
  };

  const useWeek = async () => {
    setNotice(null);
    const text = await weekStudyText(unit, week);
    if (text.trim() === "") setNotice(`There are no notes for week ${week} yet.`);
    else setDraft(text);
  };

  return (
    <section className="memorise" aria-label="Memorise">
      {/* The hub's stage heading names Memorise; the unit and week go under it. */}
      <p className="type-small memorise-head">{`${unit} · Week ${week}`}</p>
      {view === "script" || !kept ? (
        <div className="memorise-script">
          <p className="type-body">{INTRO}</p>
          <label className="field">
            <span className="type-label field-label">Your script</span>
            <textarea className="input memorise-text" placeholder="Paste your script here" value={draft} onChange={(e) => setDraft(e.target.value)} />
          </label>
          <div className="memorise-actions">
            <Button
              disabled={draftLines.length === 0}
              onClick={() => {
                keep({ text: draft, run: newRun(draftLines) });
                setMode("lines");
                setView("run");
              }}
            >
              {`Start learning · ${linesLabel(draftLines.length)}`}
            </Button>
            <Button variant="outline" onClick={() => void useWeek()}>{`Use my week ${week} notes`}</Button>
            {kept ? (
              <Button variant="ghost" onClick={() => setView("run")}>
                Back to my run
              </Button>
            ) : null}
          </div>
          {notice ? <p className="type-small">{notice}</p> : null}
        </div>
      ) : (
        <RunView key={kept.text} kept={kept} mode={mode} setMode={setMode} deps={using} onRun={(run) => keep({ text: kept.text, run })} onChange={() => {
          setDraft(kept.text);
          setView("script");
        }} />
      )}
      <p className="type-small memorise-note">{MODEL_NOTE}</p>
    </section>
  );
}

function RunView({
  kept,
  mode,
  setMode,
  deps,
  onRun,
  onChange,
}: {
  kept: Kept;
  mode: "lines" | "whole";
  setMode: (m: "lines" | "whole") => void;
  deps: MemoriseDeps;
  onRun: (run: Kept["run"]) => void;
  onChange: () => void;
}) {
  const lines = useMemo(() => scriptLines(kept.text), [kept.text]);
  return (
    <div className="memorise-run">
      <div className="memorise-actions">
        <Segmented
          label="How to practise"
          value={mode}
          onChange={setMode}
          options={[
            { value: "lines", label: "Line by line" },
            { value: "whole", label: "Whole thing" },
          ]}
        />
        <Button variant="ghost" size="sm" onClick={onChange}>
          Change script
        </Button>
      </div>
      {mode === "lines" ? <LinesMode lines={lines} kept={kept} deps={deps} onRun={onRun} /> : <WholeMode lines={lines} deps={deps} />}
    </div>
  );
}

function LinesMode({ lines, kept, deps, onRun }: { lines: Line[]; kept: Kept; deps: MemoriseDeps; onRun: (run: Kept["run"]) => void }) {
  const onRunRef = useRef(onRun);
  onRunRef.current = onRun;
  const [loop] = useState(() => new LineLoop(lines, kept.run, { ...deps, onRun: (run) => onRunRef.current(run) }));
  const state = useSyncExternalStore(loop.subscribe, loop.get);
  useEffect(() => () => loop.stop(), [loop]);

  const run = kept.run;
  const id = state.current ?? run.queue[0] ?? null;
  const line = lines.find((l) => l.id === id) ?? null;
  const lineState = run.lines.find((l) => l.id === id) ?? null;
  const known = run.lines.filter((l) => l.mastered).length;
  const running = loop.running;
  return (
    <div className="memorise-lines">
      <div className="memorise-actions">
        <Button onClick={() => (running ? loop.stop() : void loop.start())}>{running ? "Stop" : "Start"}</Button>
        <span className="type-small">{`${known} of ${linesLabel(lines.length)} known`}</span>
      </div>
      {run.queue.length === 0 ? (
        <p className="type-body-strong" role="status">
          {allKnownShown(lines.length)}
        </p>
      ) : line && lineState ? (
        <div className="memorise-line" data-cue={lineState.cue}>
          <p className="type-label">{CUE_LABELS[lineState.cue]}</p>
          <p className="type-body-strong memorise-help">{cueHelp(line.text, lineState.cue)}</p>
        </div>
      ) : null}
      {state.phase === "listening" ? <p className="type-small">{state.heard === "" ? "Listening…" : state.heard}</p> : null}
      {state.reply ? (
        <p className="type-body memorise-reply" role="status">
          {state.reply}
        </p>
      ) : null}
      {state.error ? (
        <p className="type-small memorise-error" role="alert">
          {state.error}
        </p>
      ) : null}
      <ol className="memorise-list">
        {lines.map((l) => {
          const s = run.lines.find((x) => x.id === l.id);
          return (
            <li key={l.id} data-mastered={s?.mastered ? "" : undefined} data-current={l.id === id ? "" : undefined}>
              <span className="type-small">{l.text}</span>
              <span className="type-small num">{s?.mastered ? "Known" : s && s.tries > 0 ? `${Math.round(s.best * 100)}%` : ""}</span>
            </li>
          );
        })}
      </ol>
    </div>
  );
}

// The line's words with what went wrong marked: each written word covers one or more spoken words.
function MarkedLine({ line, start, ops }: { line: Line; start: number; ops: AlignOp[] }) {
  const tokens = line.text.split(/\s+/).filter((t) => t !== "");
  let at = start;
  const out: ReactNode[] = [];
  tokens.forEach((token, k) => {
    const count = speechWords(token).length;
    const covers = (o: AlignOp) => o.at >= at && o.at < at + count;
    const mine = ops.filter((o) => o.kind !== "extra" && covers(o));
    const swap = mine.find((o) => o.kind === "swap") as { said: string } | undefined;
    if (mine.some((o) => o.kind === "miss"))
      out.push(
        <mark key={`w${k}`} className="memorise-missed" title="Missed">
          {token}
        </mark>,
      );
    else if (swap)
      out.push(
        <mark key={`w${k}`} className="memorise-swapped" title={`You said "${swap.said}"`}>
          {token}
        </mark>,
      );
    else out.push(<span key={`w${k}`}>{token}</span>);
    for (const [e, o] of ops.entries())
      if (o.kind === "extra" && covers(o))
        out.push(
          <mark key={`e${k}-${e}`} className="memorise-extra" title="Not in the script">
            {o.said}
          </mark>,
        );
    at += count;
  });
  return <p className="type-body memorise-marked">{out.flatMap((node, i) => (i === 0 ? [node] : [" ", node]))}</p>;
}

function WholeMode({ lines, deps }: { lines: Line[]; deps: MemoriseDeps }) {
  const [phase, setPhase] = useState<"ready" | "listening" | "result">("ready");
  const [heard, setHeard] = useState("");
  const [result, setResult] = useState<WholeResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const answer = useRef<Answer | null>(null);
  useEffect(() => () => answer.current?.cancel(), []);

  const begin = async () => {
    setError(null);
    setHeard("");
    setResult(null);
    setPhase("listening");
    const current = (answer.current = listenForAnswer(deps.listener, WHOLE_QUIET_MS, setHeard));
    try {
      const said = await current.heard;
      if (answer.current !== current) return;
      answer.current = null;
      if (said === null) {
        setPhase("ready");
        return;
      }
      setResult(wholeThing(lines, speechWords(said)));
      setPhase("result");
    } catch (e) {
      if (answer.current === current) answer.current = null;
      setError(e instanceof Error ? e.message : String(e));
      setPhase("ready");
    }
  };

  return (
    <div className="memorise-whole">
      <p className="type-body">{WHOLE_PROMPT}</p>
      <div className="memorise-actions">
        {phase === "listening" ? (
          <Button onClick={() => answer.current?.end()}>End</Button>
        ) : phase === "result" ? (
          <Button onClick={() => void begin()}>Try again</Button>
        ) : (
          <Button onClick={() => void begin()}>Start</Button>
        )}
      </div>
      {phase === "listening" ? <p className="type-small">{heard === "" ? "Listening…" : heard}</p> : null}
      {error ? (
        <p className="type-small memorise-error" role="alert">
          {error}
        </p>
      ) : null}
      {result ? (
        <ol className="memorise-result">
          {lines.map((line, k) => {
            const scored = result.lines[k];
            const weak = scored.score < PERFECT;
            return (
              <li key={line.id} data-weak={weak ? "" : undefined}>
                <MarkedLine line={line} start={result.starts[k]} ops={result.ops} />
                {weak ? <p className="type-small memorise-missed-words">{`Missed: ${scored.missed.join(", ")}`}</p> : null}
              </li>
            );
          })}
        </ol>
      ) : null}
    </div>
  );
}
