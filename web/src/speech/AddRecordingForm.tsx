// The form that adds a recording that was not made live: a chosen audio or video file transcribed on
// this computer, or a pasted transcript. Either way the result is a recording note.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { AlertNotice, Button, courseServices, Field, Input, isDesktopShell, localDay, platformWording, ProgressLine, Segmented, useApp, useMounted } from "../frame";
import { defaultDay, guessFromName, type RecordingMeta } from "./addRecording";
import { AddRecordingError, addRecordingFromFile, addRecordingFromPaste, defaultEnvironment, type AddRecordingEnvironment, type SaveResult } from "./addRecordingSave";
import { durationText, FileTranscribeError, titleFromName, type PickedFile } from "./fileClient";
import { RECORDING_KIND_LABELS, RECORDING_KINDS, type RecordingKind } from "./recordingNotes";
import { readTranscript } from "./transcript";

export interface AddRecordingFormProps {
  fixed?: { kind: RecordingKind; unit: string | null; week: number | null };
  initialKind?: RecordingKind;
  onDone(result: SaveResult): void;
  onCancel(): void;
  className?: string;
  // The save flows' environment; the program's own unless a test gives one.
  environment?: AddRecordingEnvironment;
}

type Mode = "file" | "paste";
type Busy = "picking" | "working" | "saving" | null;

const MODES = [
  { value: "file" as const, label: "From a file" },
  { value: "paste" as const, label: "Paste a transcript" },
];
const KINDS = RECORDING_KINDS.map((k) => ({ value: k, label: RECORDING_KIND_LABELS[k] }));
const FAILED = "That didn't work. Try again.";

const isClassKind = (kind: RecordingKind) => kind === "lecture" || kind === "tutorial";

// "1:02:03", or "2:03" under an hour.
function clock(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const ss = String(s % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${ss}` : `${m}:${ss}`;
}

function pasteHint(text: string): string {
  if (text.trim() === "") return "Times are kept when it has them. Nothing is sent anywhere.";
  const reading = readTranscript(text);
  const n = reading.lines.length;
  if (n === 0) return "There is no speech in that yet.";
  const count = `${n} ${n === 1 ? "line" : "lines"}`;
  return reading.timed ? `${count}, with its times.` : `${count}. It has no times, so Wemi spaces the lines out and marks them as estimates.`;
}

function calendarDate(text: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return null;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return localDay(d) === text ? d : null;
}

export function AddRecordingForm({ fixed, initialKind, onDone, onCancel, className, environment = defaultEnvironment }: AddRecordingFormProps) {
  const { units, toast } = useApp();
  const desktop = isDesktopShell();
  const [mode, setMode] = useState<Mode>(desktop ? "file" : "paste");
  const [file, setFile] = useState<PickedFile | null>(null);
  const [pasted, setPasted] = useState("");
  const [kind, setKind] = useState<RecordingKind>(fixed?.kind ?? initialKind ?? "lecture");
  const [unit, setUnit] = useState(fixed?.unit ?? "");
  const [weekText, setWeekText] = useState(fixed?.week != null ? String(fixed.week) : "");
  const [weekSet, setWeekSet] = useState(!!fixed);
  const [title, setTitle] = useState("");
  const [day, setDay] = useState(() => localDay(environment.now()));
  const [busy, setBusy] = useState<Busy>(null);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const mounted = useMounted();
  const transcribing = useRef(false);

  useEffect(() => {
    return () => {
      // Leaving while a file is being transcribed stops it.
      if (transcribing.current) void environment.speech.cancel();
    };
  }, [environment]);

  const chosenKind = fixed?.kind ?? kind;
  const chosenUnit = fixed ? fixed.unit : unit || null;
  const weekShown = useMemo(() => {
    if (weekSet) return weekText;
    const date = calendarDate(day);
    if (!chosenUnit || !isClassKind(chosenKind) || !date) return "";
    const week = environment.teachingWeek(date);
    return week === null ? "" : String(week);
  }, [weekSet, weekText, day, chosenUnit, chosenKind, environment]);

  const meta = (): RecordingMeta => {
    const typed = Number(weekShown);
    const week = fixed ? fixed.week : chosenUnit && isClassKind(chosenKind) && /^\d{1,2}$/.test(weekShown) && typed >= 1 && typed <= 99 ? typed : null;
    return { kind: chosenKind, unit: chosenUnit, week, title, date: day };
  };

  const ready = mode === "file" ? file !== null : pasted.trim() !== "";

  const choose = async () => {
    if (busy) return;
    setBusy("picking");
    setError(null);
    try {
      const picked = await environment.speech.pick();
      if (!picked || !mounted.current) return;
      setFile(picked);
      setTitle((t) => (t === "" ? titleFromName(picked.name) : t));
      setDay(defaultDay(picked, environment.now()));
      if (!fixed) {
        const guess = guessFromName(picked.name, units.map((u) => u.code), environment.rules.kindFromTitle);
        if (guess.unit) setUnit(guess.unit);
        if (guess.kind) setKind(guess.kind);
        else if (guess.unit) setKind("lecture");
        if (guess.week !== null) {
          setWeekText(String(guess.week));
          setWeekSet(true);
        }
      }
    } catch (e) {
      if (mounted.current) setError(e instanceof FileTranscribeError ? e.message : FAILED);
    } finally {
      if (mounted.current) setBusy(null);
    }
  };

  const submit = async () => {
    if (busy || !ready) return;
    setError(null);
    setProgress(null);
    try {
      let result: SaveResult;
      if (mode === "file" && file) {
        setBusy("working");
        transcribing.current = true;
        result = await addRecordingFromFile(file, meta(), { onProgress: (done, total) => mounted.current && setProgress({ done, total }) }, environment);
      } else {
        setBusy("saving");
        result = await addRecordingFromPaste(pasted, meta(), environment);
      }
      toast(
        result.partial
          ? `Added the first part to ${result.where}. The rest could not be read`
          : result.estimated
            ? `Added to ${result.where}. It had no times, so they are estimates`
            : `Added to ${result.where}`,
      );
      onDone(result);
    } catch (e) {
      if (!mounted.current) return;
      if (e instanceof FileTranscribeError) {
        if (e.code !== "cancelled") setError(e.message);
      } else {
        setError(e instanceof AddRecordingError ? e.message : FAILED);
      }
    } finally {
      transcribing.current = false;
      if (mounted.current) {
        setBusy(null);
        setProgress(null);
      }
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLFormElement>) => {
    if (e.key === "Escape" && !busy) {
      e.stopPropagation();
      e.preventDefault();
      onCancel();
    }
  };

  const titlePlaceholder = fixed
    ? `${fixed.unit ? courseServices().displayCode(fixed.unit) + " " : ""}${isClassKind(fixed.kind) ? RECORDING_KIND_LABELS[fixed.kind] : ""}`.trim() || "Recording"
    : chosenKind === "meeting"
      ? "Meeting"
      : "Recording";
  const working = busy === "working";

  return (
    <form
      aria-label="Add a recording"
      className={["add-recording", className].filter(Boolean).join(" ")}
      onKeyDown={onKeyDown}
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <fieldset disabled={busy !== null} className="add-recording-modes">
        <Segmented label="Where the recording is" options={MODES} value={mode} onChange={(m) => busy === null && setMode(m)} size="sm" />
      </fieldset>
      {mode === "file" ? (
        <div className="add-recording-file">
          {file ? (
            <p className="add-recording-chosen">
              <span className="type-body-strong">{file.name}</span> <span className="type-small">{durationText(file.durationS)}</span>{" "}
              <Button size="sm" variant="ghost" disabled={busy !== null} onClick={() => void choose()}>
                Choose another
              </Button>
            </p>
          ) : (
            <Button disabled={busy !== null || !desktop} onClick={() => void choose()}>
              {busy === "picking" ? "Choosing" : "Choose a file"}
            </Button>
          )}
          <p className="type-small add-recording-hint">
            {desktop
              ? platformWording("Audio or video. It is turned into text on this Mac, and the file is never uploaded.")
              : "Choosing a file needs the Tuvora desktop app. You can paste a transcript here."}
          </p>
        </div>
      ) : (
        <div className="add-recording-paste">
          <label htmlFor="add-recording-text" className="sr-only">
            Transcript
          </label>
          <textarea
            id="add-recording-text"
            className="input add-recording-text"
            rows={7}
            value={pasted}
            disabled={busy !== null}
            placeholder="Paste a transcript from Echo360, Panopto, Zoom or Teams."
            onChange={(e) => setPasted(e.target.value)}
          />
          <p className="type-small add-recording-hint" aria-live="polite">
            {pasteHint(pasted)}
          </p>
        </div>
      )}
      {ready && (
        <div className="add-recording-details">
          {!fixed && (
            <>
              <Segmented label="Kind" options={KINDS} value={kind} onChange={(k) => busy === null && setKind(k)} size="sm" />
              <Field label="Unit">
                <select className="input" value={unit} disabled={busy !== null} onChange={(e) => setUnit(e.target.value)}>
                  <option value="">None</option>
                  {units.map((u) => (
                    <option key={u.code} value={u.code}>
                      {u.label || courseServices().displayCode(u.code)}
                    </option>
                  ))}
                </select>
              </Field>
              {unit && isClassKind(kind) && (
                <Field label="Week">
                  <Input
                    inputMode="numeric"
                    value={weekShown}
                    disabled={busy !== null}
                    onChange={(e) => {
                      setWeekText(e.target.value.replace(/\D/g, "").slice(0, 2));
                      setWeekSet(true);
                    }}
                  />
                </Field>
              )}
              <Field label="Day">
                <Input type="date" value={day} disabled={busy !== null} onChange={(e) => setDay(e.target.value)} />
              </Field>
            </>
          )}
          <Field label="Title">
            <Input value={title} disabled={busy !== null} placeholder={titlePlaceholder} onChange={(e) => setTitle(e.target.value)} />
          </Field>
        </div>
      )}
      {working && (
        <div className="add-recording-progress">
          <ProgressLine label="Transcribing" value={progress && progress.total > 0 ? progress.done / progress.total : null} />
          <p className="type-small">
            {progress ? `Transcribing, ${clock(progress.done)} of ${clock(progress.total)}.` : "Getting ready."}
            {"  "}
            {platformWording("This happens on your Mac.")}
          </p>
        </div>
      )}
      {error && <AlertNotice title={error} />}
      <div className="add-recording-actions">
        {working ? (
          <Button onClick={() => void environment.speech.cancel()}>Stop</Button>
        ) : (
          <>
            <Button type="submit" variant="primary" disabled={!ready || busy !== null}>
              {busy === "saving" ? "Adding" : "Add recording"}
            </Button>
            <Button variant="ghost" disabled={busy !== null} onClick={onCancel}>
              Cancel
            </Button>
          </>
        )}
      </div>
    </form>
  );
}

export { AddRecordingForm as transcribeFileForm };
