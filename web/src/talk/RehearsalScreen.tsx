// "Practice presentation": the student presents out loud while the speech layer transcribes; the
// clock, pace and fillers run live, and the report after shows time, pace, fillers, pauses and
// sections, with written feedback and the examiner's questions from Wemi when AI is allowed.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { aiBlockReason, blockMessages, useAiPolicy } from "../ai";
import { Button, Markdown, platformWording, useApp, type Assessment } from "../frame";
import { LISTEN_LOCALE, MIC_COULD_NOT_START, micBusyMessage, type SpeechHandle } from "../speech";
import { CallScreen, type CallSpec } from "./CallScreen";
import {
  clockText,
  countFillers,
  deliveryReport,
  examinerBrief,
  feedbackPrompt,
  isPresentationLike,
  overallPace,
  rehearsalRubric,
  sectionDue,
  sectionPlan,
  type DeliveryReport,
  type RunSegment,
  type Section,
} from "./rehearsal";
import { programCallDeps, useOutlineRules, type CallDeps } from "./useCall";
import { AvailabilityNotice, CallOrb } from "./views";

export const REHEARSAL_INTRO = "Present out loud as if it's the real thing. Wemi stays quiet and keeps time, then shows your pace, filler words, pauses and timing per section.";
export const MIC_STOPPED_RUN = "The microphone stopped. Your run so far is below.";
export const FILLER_NOTE = 'Fillers are counted from the Mac\'s transcript, which drops many "um"s, so the real number is likely higher.';
const CLOCK_MS = 250;

// The unit's assessments still to hand in, presentation-like names first.
export function rehearsalAssessments(all: readonly Assessment[], unit: string): Assessment[] {
  const open = all.filter((a) => a.unit === unit && a.status !== "submitted" && a.status !== "marked");
  return [...open.filter((a) => isPresentationLike(a.name)), ...open.filter((a) => !isPresentationLike(a.name))];
}

export function examinerSpec(unit: string, assessment: string): CallSpec {
  return {
    title: "Questions from the examiner",
    intro: `Wemi asks three questions a marker might ask about your ${assessment}, one at a time, and tells you how each answer landed.`,
    brief: (transcript) => examinerBrief({ assessment, unit, transcript }),
    opener: "I've finished my presentation. Ask me your first question.",
    material: async () => "",
    materialLabel: "Your presentation transcript",
    cards: false,
  };
}

// The examiner's questions about the run just given, as a call with a way back to the report.
export function ExaminerCall({
  unit,
  week,
  assessment,
  transcript,
  onLive,
  onClose,
  deps,
}: {
  unit: string;
  week: number;
  assessment: string;
  transcript: string;
  onLive?: (live: boolean) => void;
  onClose: () => void;
  deps?: CallDeps;
}) {
  const spec = useMemo(() => ({ ...examinerSpec(unit, assessment), material: async () => transcript }), [unit, assessment, transcript]);
  return <CallScreen spec={spec} unit={unit} week={week} onLive={onLive} onClose={onClose} deps={deps} />;
}

const paceAdvice = { steady: "A steady pace", fast: "Fast: slow down a little", slow: "Slow: pick it up a little" } as const;

export function RehearsalScreen({ unit, week, onLive, deps: given }: { unit: string; week: number; onLive?: (live: boolean) => void; deps?: CallDeps }) {
  const deps = useMemo(() => given ?? programCallDeps(), [given]);
  const app = useApp();
  const policy = useAiPolicy();
  const rules = useOutlineRules();
  const assessments = useMemo(() => rehearsalAssessments(app.assessments ?? [], unit), [app.assessments, unit]);
  const [chosen, setChosen] = useState<string>("");
  const assessment = assessments.find((a) => a.id === chosen) ?? assessments[0] ?? null;
  const block = aiBlockReason({ unit, assessmentId: assessment?.id ?? null }, policy);
  const restriction = block ? blockMessages[block] : null;

  const [phase, setPhase] = useState<"setup" | "running" | "report" | "examiner">("setup");
  const [minutes, setMinutes] = useState("10");
  const [plan, setPlan] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [availability, setAvailability] = useState<Awaited<ReturnType<CallDeps["speech"]["availability"]>> | null>(null);
  const [report, setReport] = useState<DeliveryReport | null>(null);
  const [lastRun, setLastRun] = useState<DeliveryReport | null>(null);
  const [feedback, setFeedback] = useState<{ state: "idle" | "working" | "done" | "error"; text: string }>({ state: "idle", text: "" });
  const [now, setNow] = useState(0);
  const run = useRef<{ start: number; finals: RunSegment[]; partial: RunSegment | null; sections: Section[]; plan: ReturnType<typeof sectionPlan>; handle: SpeechHandle | null; session: number }>({
    start: 0,
    finals: [],
    partial: null,
    sections: [],
    plan: [],
    handle: null,
    session: 0,
  });
  const [, redraw] = useState(0);

  useEffect(() => {
    let live = true;
    deps.speech.availability().then(
      (a) => live && setAvailability(a),
      () => live && setAvailability("not_supported"),
    );
    return () => {
      live = false;
    };
  }, [deps]);
  useEffect(() => onLive?.(phase === "running"), [phase, onLive]);
  useEffect(() => {
    if (phase !== "running") return;
    const t = setInterval(() => setNow(Date.now()), CLOCK_MS);
    return () => clearInterval(t);
  }, [phase]);

  const minutesNumber = Number(minutes);
  const targetMs = minutesNumber > 0 ? Math.round(minutesNumber * 60000) : undefined;

  const stopSession = () => {
    const r = run.current;
    r.session++;
    const h = r.handle;
    r.handle = null;
    void h?.stop().catch(() => undefined);
  };
  useEffect(() => () => stopSession(), []);

  const start = async () => {
    const refused = micBusyMessage("other");
    const gate = deps.gate();
    if (gate ?? refused) {
      setError(gate ?? refused);
      return;
    }
    setError(null);
    setReport(null);
    setFeedback({ state: "idle", text: "" });
    const r = run.current;
    r.plan = sectionPlan(plan);
    r.sections = r.plan.length > 0 ? [{ ...r.plan[0], startMs: 0 }] : [];
    r.finals = [];
    r.partial = null;
    r.start = Date.now();
    const session = ++r.session;
    setNow(r.start);
    setPhase("running");
    try {
      const handle = await deps.speech.start({
        locale: LISTEN_LOCALE,
        onSegment: (s) => {
          if (session !== r.session) return;
          const seg = { text: s.text, startMs: Math.max(0, s.startedAt - r.start), endMs: Math.max(0, (s.endedAt ?? Date.now()) - r.start) };
          if (s.final) {
            r.finals.push(seg);
            r.partial = null;
          } else r.partial = seg;
          redraw((n) => n + 1);
        },
        onError: () => {
          if (session === r.session) setError(MIC_STOPPED_RUN);
        },
      });
      if (session !== r.session) void handle.stop().catch(() => undefined);
      else r.handle = handle;
    } catch (e) {
      if (session === r.session) setError(MIC_COULD_NOT_START + (e instanceof Error ? e.message : String(e)));
    }
  };

  const nextSection = useCallback(() => {
    const r = run.current;
    const n = r.sections.length;
    const line = r.plan[n];
    r.sections = [...r.sections, { title: line?.title ?? `Part ${n + 1}`, ...(line?.targetMs !== undefined ? { targetMs: line.targetMs } : {}), startMs: Date.now() - r.start }];
    redraw((x) => x + 1);
  }, []);

  useEffect(() => {
    if (phase !== "running") return;
    const onKey = (e: KeyboardEvent) => {
      const t = e.target as HTMLElement | null;
      if (e.key !== "ArrowRight" || (t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.tagName === "SELECT" || t.isContentEditable))) return;
      nextSection();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [phase, nextSection]);

  const end = () => {
    const r = run.current;
    stopSession();
    const totalMs = Date.now() - r.start;
    const segs = [...r.finals, ...(r.partial ? [r.partial] : [])];
    setLastRun(report);
    setReport(deliveryReport({ segs, totalMs, targetMs, sections: r.sections.length > 0 ? r.sections : undefined }));
    setPhase("report");
  };

  const askFeedback = async () => {
    if (!report || !assessment || report.transcript.trim() === "" || block) return;
    setFeedback({ state: "working", text: "" });
    try {
      const prompt = feedbackPrompt({ assessment: assessment.name, unit, report, transcript: report.transcript, rubric: await rehearsalRubric(assessment.id) });
      const reply = await deps.ask({ messages: [{ role: "user", content: prompt }], rules: rules(), mode: "quick" });
      setFeedback({ state: "done", text: reply.text });
    } catch (e) {
      setFeedback({ state: "error", text: e instanceof Error ? e.message : String(e) });
    }
  };

  if (phase === "examiner" && report && assessment)
    return <ExaminerCall unit={unit} week={week} assessment={assessment.name} transcript={report.transcript} onLive={onLive} onClose={() => setPhase("report")} deps={given} />;

  if (phase === "running") {
    const r = run.current;
    const elapsed = Math.max(0, now - r.start);
    const segs = [...r.finals, ...(r.partial ? [r.partial] : [])];
    const current = r.sections.at(-1)?.title ?? "Presenting";
    const due = sectionDue(
      r.sections.length > 0 ? r.sections.map((s, i) => ({ title: s.title, targetMs: s.targetMs ?? r.plan[i]?.targetMs })) : r.plan,
      elapsed,
    );
    const fillers = countFillers(segs).reduce((n, f) => n + f.count, 0);
    const latest = r.partial?.text ?? r.finals.at(-1)?.text ?? "";
    return (
      <section className="talk-call" aria-label="Practice presentation" data-live="">
        <p className={`talk-clock type-title${targetMs !== undefined && elapsed > targetMs ? " talk-over" : ""}`} role="timer">
          {clockText(elapsed)}
        </p>
        {targetMs !== undefined && (
          <div className="talk-bar">
            <div className="talk-bar-track">
              <div className="talk-bar-fill" style={{ width: `${Math.min(1, elapsed / targetMs) * 100}%` }} />
            </div>
            <div className="talk-bar-labels type-small">
              <span>{current}</span>
              <span>{`of ${clockText(targetMs)}`}</span>
            </div>
          </div>
        )}
        <div className="talk-figures">
          <div className="talk-figure">
            <span className="type-small">Pace</span>
            <span>
              {overallPace(segs, Math.max(1, elapsed))} <span className="type-small">wpm</span>
            </span>
          </div>
          <div className="talk-figure">
            <span className="type-small">Fillers heard</span>
            <span>{fillers}</span>
          </div>
          <div className="talk-figure">
            <span className="type-small">Should be on</span>
            <span>{due ?? "Any"}</span>
          </div>
        </div>
        <p className="talk-caption-you">{latest || "Start when you're ready. Wemi is listening, not talking."}</p>
        {error && (
          <p className="talk-error" role="alert">
            {error}
          </p>
        )}
        <div className="talk-actions">
          <Button variant="destructive" onClick={end}>
            End
          </Button>
          <Button variant="ghost" size="sm" title="Or press the right arrow" onClick={nextSection}>
            Next section
          </Button>
        </div>
      </section>
    );
  }

  if (phase === "report" && report) {
    const totalFillers = report.fillers.reduce((n, f) => n + f.count, 0);
    const longest = report.pauses.reduce((m, p) => Math.max(m, p.ms), 0);
    const lastFillers = lastRun?.fillers.reduce((n, f) => n + f.count, 0) ?? 0;
    return (
      <section className="talk-call" aria-label="Practice presentation">
        <div className="talk-figures">
          <div className="talk-figure">
            <span className="type-small">Time</span>
            <span>{clockText(report.totalMs)}</span>
            {report.targetMs !== undefined &&
              (report.overBy > 0 ? <span className="type-small talk-over">{`${clockText(report.overBy)} over`}</span> : <span className="type-small">{`${clockText(-report.overBy)} under`}</span>)}
          </div>
          <div className="talk-figure">
            <span className="type-small">Pace</span>
            <span>{`${report.overallWpm} wpm`}</span>
            <span className="type-small">{paceAdvice[report.paceWord]}</span>
          </div>
          <div className="talk-figure">
            <span className="type-small">Fillers heard</span>
            <span>{totalFillers}</span>
            <span className="type-small">{report.fillers.length > 0 ? report.fillers.slice(0, 3).map((f) => `${f.word} ${f.count}`).join(", ") : "None heard"}</span>
          </div>
        </div>
        {lastRun && <p className="type-small">{`Last run: ${clockText(lastRun.totalMs)} at ${lastRun.overallWpm} wpm with ${lastFillers} fillers.`}</p>}
        {report.sectionTimes.length > 0 && (
          <div className="talk-feedback">
            <h4 className="type-body-strong">Sections</h4>
            <ul>
              {report.sectionTimes.map((s, i) => (
                <li key={i} className={s.over ? "talk-over" : undefined}>
                  {`${s.title}: ${clockText(s.ms)}${s.targetMs !== undefined ? ` of ${clockText(s.targetMs)}` : ""}`}
                </li>
              ))}
            </ul>
          </div>
        )}
        {report.pauses.length > 0 && (
          <p className="type-small">{`${report.pauses.length} ${report.pauses.length === 1 ? "pause" : "pauses"} over three seconds, the longest ${clockText(longest)}.`}</p>
        )}
        <p className="talk-notice type-small">{platformWording(FILLER_NOTE)}</p>
        <div className="talk-actions">
          <Button variant="secondary" onClick={() => void start()}>
            Run it again
          </Button>
          {restriction ? (
            <p className="type-small">{`${restriction} Timing, pace and fillers still work.`}</p>
          ) : (
            <>
              <Button variant="secondary" disabled={feedback.state === "working" || !assessment || report.transcript.trim() === ""} onClick={() => void askFeedback()}>
                {feedback.state === "working" ? "Wemi is reading it" : "Feedback from Wemi"}
              </Button>
              <Button variant="secondary" disabled={report.transcript.trim() === "" || !assessment} onClick={() => setPhase("examiner")}>
                Questions from the examiner
              </Button>
            </>
          )}
          <Button variant="ghost" onClick={() => setPhase("setup")}>
            Change setup
          </Button>
        </div>
        {error && (
          <p className="talk-error" role="alert">
            {error}
          </p>
        )}
        {feedback.state === "done" && <Markdown className="talk-feedback" source={feedback.text} />}
        {feedback.state === "error" && (
          <p className="talk-error" role="alert">
            {feedback.text}
          </p>
        )}
        <details className="talk-conversation">
          <summary>Transcript</summary>
          <p>{report.transcript || "Nothing was heard."}</p>
        </details>
      </section>
    );
  }

  return (
    <section className="talk-call" aria-label="Practice presentation">
      <CallOrb phase="idle" level={0} />
      <p className="talk-intro">{REHEARSAL_INTRO}</p>
      <form
        className="talk-form"
        onSubmit={(e) => {
          e.preventDefault();
          void start();
        }}
      >
        <label>
          Which assessment
          <select value={assessment?.id ?? ""} onChange={(e) => setChosen(e.target.value)}>
            {assessments.length === 0 ? (
              <option value="">Just practising</option>
            ) : (
              assessments.map((a) => (
                <option key={a.id} value={a.id}>
                  {a.name}
                </option>
              ))
            )}
          </select>
        </label>
        <label>
          Target time, in minutes
          <input inputMode="decimal" value={minutes} onChange={(e) => setMinutes(e.target.value.replace(/[^\d.]/g, ""))} />
        </label>
        <label>
          Sections, one a line, with minutes if you like (optional)
          <textarea rows={3} placeholder={"Intro 1\nMethod 3\nFindings 4\nConclusion 2"} value={plan} onChange={(e) => setPlan(e.target.value)} />
        </label>
        {restriction && assessment && <p className="type-small">{platformWording(`${restriction}  Timing, pace, fillers and pauses still work, because they are worked out on this Mac.`)}</p>}
        <div className="talk-actions">
          <Button type="submit">Start presenting</Button>
        </div>
      </form>
      <AvailabilityNotice availability={availability} />
      {error && (
        <p className="talk-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
