// The record control in the top bar of the main window: the Record button (with the consent form
// the first time), the recording bar with its editor of what is being recorded, and the notes after
// a save. Every state is the lecture recorder's; these only show it and call it.
import { Mic } from "lucide-react";
import { useEffect, useId, useRef, useState, useSyncExternalStore } from "react";
import { useNavigate } from "react-router";
import {
  Button,
  CONSENT_LABEL,
  CONSENT_REMINDER,
  CONSENT_WARNING,
  courseServices,
  giveRecordingConsent,
  hasRecordingConsent,
  isDesktopShell,
  Popover,
  PopoverContent,
  PopoverTrigger,
  routes,
  subscribeRecordingConsent,
  useApp,
  useMotionAllowed,
} from "../frame";
import { lectureRecorder } from "./lectureRecorder";
import { useRecorder, type Recorder } from "./recorder";
import { RECORDING_KIND_LABELS, RECORDING_KINDS, type RecordingKind } from "./recordingNotes";
import { clockText } from "./clock";
import "./recordings.css";

export const SAVED_SHOWN_MS = 12_000;
const AUDIO_STOPPED = "The audio stopped saving. The transcript continues.";

export function ConsentCheckbox({ checked, onChange, label = CONSENT_LABEL, id }: { checked: boolean; onChange: (checked: boolean) => void; label?: string; id?: string }) {
  return (
    <label className="rec-consent-check">
      <input id={id} type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

// The student confirms they may record; the box starts unticked each time the form is shown.
export function ConsentForm({ onConfirm, buttonLabel = "Start recording" }: { onConfirm: () => void; buttonLabel?: string }) {
  const [ticked, setTicked] = useState(false);
  const id = useId();
  return (
    <div className="rec-consent">
      <p>{CONSENT_WARNING}</p>
      <ConsentCheckbox checked={ticked} onChange={setTicked} id={id} />
      <Button variant="secondary" disabled={!ticked} onClick={onConfirm}>
        {buttonLabel}
      </Button>
    </div>
  );
}

const popoverStyle = { width: "min(340px, calc(100vw - 24px))" };

// A clock that redraws every second from a start time.
function useElapsed(startedAt: number | null): string {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  return clockText(startedAt === null ? 0 : (now - startedAt) / 1000);
}

export function KindEditor({ recorder = lectureRecorder }: { recorder?: Recorder }) {
  const r = useRecorder(recorder);
  const { units } = useApp();
  const [title, setTitle] = useState(r.title);
  const titleRef = useRef(title);
  titleRef.current = title;
  const [week, setWeek] = useState(r.week === null ? "" : String(r.week));
  useEffect(() => setTitle(r.title), [r.title]);
  useEffect(() => setWeek(r.week === null ? "" : String(r.week)), [r.week]);
  const commitTitle = () => {
    if (titleRef.current !== recorder.getState().title) void recorder.rename({ title: titleRef.current });
  };
  // The editor closing commits what was typed.
  useEffect(() => () => commitTitle(), []);
  const services = courseServices();
  const kindName = useId();
  return (
    <div className="rec-editor">
      <div className="rec-editor-label">What is this?</div>
      <div role="radiogroup" aria-label="Kind" className="rec-kinds">
        {RECORDING_KINDS.map((kind) => (
          <label key={kind}>
            <input type="radio" name={kindName} checked={r.kind === kind} onChange={() => kind !== r.kind && void recorder.rename({ kind })} />
            {RECORDING_KIND_LABELS[kind]}
          </label>
        ))}
      </div>
      <label className="rec-field">
        <span>Unit</span>
        <select
          value={r.unit ?? ""}
          onChange={(e) => void recorder.rename(e.target.value === "" ? { unit: null, week: null } : { unit: e.target.value })}
        >
          <option value="">None</option>
          {units.map((u) => (
            <option key={u.code} value={u.code}>
              {services.displayCode(u.code)}
            </option>
          ))}
        </select>
      </label>
      {r.unit && (r.kind === "lecture" || r.kind === "tutorial") && (
        <label className="rec-field">
          <span>Week</span>
          <input
            inputMode="numeric"
            value={week}
            onChange={(e) => {
              setWeek(e.target.value);
              void recorder.rename({ week: weekOf(e.target.value, services.teachingWeeks()) });
            }}
          />
        </label>
      )}
      <label className="rec-field">
        <span>Title</span>
        <input
          value={title}
          placeholder={r.kind === "meeting" ? "Meeting" : "Recording"}
          onChange={(e) => setTitle(e.target.value)}
          onBlur={commitTitle}
          onKeyDown={(e) => e.key === "Enter" && commitTitle()}
        />
      </label>
      <p className="rec-reminder">{CONSENT_REMINDER}</p>
    </div>
  );
}

// A typed week, or null when it is not one of the term's teaching weeks.
export function weekOf(typed: string, teachingWeeks: number): number | null {
  const digits = typed.replace(/\D/g, "");
  const n = digits === "" ? NaN : Number(digits);
  return n >= 1 && n <= teachingWeeks ? n : null;
}

const shownTitle = (title: string, kind: RecordingKind) => title.trim() || (kind === "other" ? "Recording" : RECORDING_KIND_LABELS[kind]);

export function RecordingBar({ recorder = lectureRecorder }: { recorder?: Recorder }) {
  const r = useRecorder(recorder);
  const elapsed = useElapsed(r.startedAt);
  const still = !useMotionAllowed();
  return (
    <div role="group" aria-label="Recording" className="rec-bar">
      <span className={still ? "rec-dot" : "rec-dot rec-pulse"} aria-hidden="true" />
      <span className="rec-clock">{elapsed}</span>
      {r.audioStopped && (
        <span className="rec-warn rec-wide" title={AUDIO_STOPPED}>
          Audio stopped<span className="sr-only">: {AUDIO_STOPPED}</span>
        </span>
      )}
      <Popover>
        <PopoverTrigger asChild>
          <button type="button" className="rec-title" title="Change what this is">
            {shownTitle(r.title, r.kind)}
          </button>
        </PopoverTrigger>
        <PopoverContent side="bottom" align="end" sideOffset={8} style={popoverStyle}>
          <KindEditor recorder={recorder} />
        </PopoverContent>
      </Popover>
      <Button size="sm" onClick={() => void r.stop()}>
        Stop
      </Button>
    </div>
  );
}

function useSavedShown(at: number | null): boolean {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (at === null) return;
    const left = at + SAVED_SHOWN_MS - Date.now();
    if (left <= 0) return;
    const timer = setTimeout(() => setNow(Date.now()), left);
    return () => clearTimeout(timer);
  }, [at]);
  return at !== null && Math.max(now, Date.now()) < at + SAVED_SHOWN_MS;
}

export function RecordControl({ recorder = lectureRecorder }: { recorder?: Recorder }) {
  const r = useRecorder(recorder);
  const consented = useSyncExternalStore(subscribeRecordingConsent, hasRecordingConsent, hasRecordingConsent);
  const [open, setOpen] = useState(false);
  const navigate = useNavigate();
  const savedShown = useSavedShown(r.saved?.at ?? null);
  const busy = r.status === "starting" || r.status === "stopping";
  useEffect(() => {
    if (busy) setOpen(false);
  }, [busy]);
  if (!isDesktopShell()) return null;
  if (r.status === "recording") return <RecordingBar recorder={recorder} />;

  const label = r.status === "starting" ? "Starting" : r.status === "stopping" ? "Saving" : "Record";
  const button = (
    <Button
      size="sm"
      variant="ghost"
      className="rec-button"
      disabled={busy}
      title={r.error ?? "Record a lecture or a meeting"}
      onClick={consented ? () => void r.start() : undefined}
    >
      <Mic size={16} aria-hidden="true" />
      <span className="rec-label">{label}</span>
    </Button>
  );
  return (
    <div className="rec-control">
      {savedShown && r.saved && (
        <span className="rec-saved rec-widest" role="status">
          Saved to {r.saved.where}.{" "}
          <a
            href="#"
            onClick={(e) => {
              e.preventDefault();
              navigate(routes.brain(r.saved!.path));
            }}
          >
            Open
          </a>
          {r.summarising && " Wemi is writing the summary."}
        </span>
      )}
      {r.unsaved && (
        <span className="rec-unsaved rec-wide">
          Couldn't save the recording.{" "}
          <Button size="sm" variant="secondary" onClick={() => void r.retrySave()}>
            Save again
          </Button>
        </span>
      )}
      {r.error && (
        <span className="rec-error rec-wide" role="alert" title={r.error}>
          {r.error}
        </span>
      )}
      {consented ? (
        button
      ) : (
        <Popover open={open && !busy} onOpenChange={setOpen}>
          <PopoverTrigger asChild>{button}</PopoverTrigger>
          <PopoverContent side="bottom" align="end" sideOffset={8} style={popoverStyle}>
            <ConsentForm
              onConfirm={() => {
                giveRecordingConsent();
                setOpen(false);
                void r.start();
              }}
            />
          </PopoverContent>
        </Popover>
      )}
    </div>
  );
}
