// The point-and-ask part of Wemi's settings: the switch, the shortcut of every action (recorded from
// the keys the student presses), editing, adding and removing actions, and how Wemi answers. Every
// change is written at once, one write after another, and the engine rebinds after the list or the
// switch changed.
import { useCallback, useEffect, useRef, useState } from "react";
import { Button, isDesktopShell, Label, OnOff, Segmented, SettingsRow, useCardSettings, useMounted, writeSettings } from "../frame";
import { pointBridge } from "../shell";
import {
  chordGlyphs,
  chordHasButton,
  chordProblem,
  chordText,
  chordWords,
  clipText,
  DEFAULT_ACTIONS,
  MOST_ACTIONS,
  newActionId,
  readActions,
  recordError,
  speakOf,
  writeActions,
  type PointAction,
  type Speak,
} from "./actions";
import "./settings.css";

// What the card edits: the three plain settings, and the action list read from the stored list and
// the older single chord.
interface Loaded {
  wemiPoint: string;
  wemiPointSpeak: string;
  wemiPointTalkBack: string;
  actions: PointAction[];
}

const FALLBACK: Loaded = { wemiPoint: "on", wemiPointSpeak: "auto", wemiPointTalkBack: "on", actions: readActions("", "cmd-opt") };

export const SAVE_AFTER_MS = 400;

interface SavingFieldProps {
  value: string;
  max: number;
  label: string;
  multiline?: boolean;
  autoFocus?: boolean;
  onSave: (text: string) => void;
}

// A text field that saves a moment after typing stops, on leaving it and when it goes away; a field
// left blank shows its saved value again.
export function SavingField({ value, max, label, multiline = false, autoFocus = false, onSave }: SavingFieldProps) {
  const [text, setText] = useState(value);
  const pending = useRef<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latest = useRef({ value, onSave });
  latest.current = { value, onSave };

  const flush = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    const next = pending.current;
    pending.current = null;
    if (next && next !== latest.current.value) latest.current.onSave(next);
  }, []);
  useEffect(() => flush, [flush]);

  const change = (next: string) => {
    setText(next);
    pending.current = clipText(next, max);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(flush, SAVE_AFTER_MS);
  };
  const blur = () => {
    flush();
    if (!clipText(text, max)) setText(latest.current.value);
  };
  const common = { "aria-label": label, maxLength: max, value: text, autoFocus, className: "input", onBlur: blur };
  return multiline ? (
    <textarea {...common} rows={2} className="input point-settings-prompt" onChange={(e) => change(e.target.value)} />
  ) : (
    <input {...common} type="text" onChange={(e) => change(e.target.value)} />
  );
}

const SPEAK_CHOICES: { value: Speak; label: string }[] = [
  { value: "auto", label: "When I speak" },
  { value: "always", label: "Always" },
  { value: "never", label: "Never" },
];

interface ActionRowProps {
  action: PointAction;
  recording: boolean;
  busy: boolean;
  problem: string | null;
  fresh: boolean;
  onRecord: () => void;
  onChange: (next: PointAction) => void;
  onRemove: () => void;
}

export function ActionRow({ action, recording, busy, problem, fresh, onRecord, onChange, onRemove }: ActionRowProps) {
  const [editing, setEditing] = useState(fresh);
  const ask = action.id === "ask";
  const open = editing && !ask;
  return (
    <li className="point-action" data-action={action.id}>
      <div className="point-action-head">
        <div className="point-action-text">
          {open ? (
            <SavingField value={action.name} max={30} label={`Name of ${action.name}`} autoFocus={fresh} onSave={(name) => onChange({ ...action, name })} />
          ) : (
            <>
              <strong className="type-body-strong">{action.name}</strong>
              <span className="type-small point-muted">{ask ? "Hold to ask. Double-tap to keep Wemi following your pointer." : action.prompt}</span>
            </>
          )}
        </div>
        <span className={action.keys || recording ? "point-keys" : "point-keys point-muted"} aria-live="polite">
          {recording ? "Press the keys, then let go" : action.keys ? chordGlyphs(action.keys) : "No shortcut"}
        </span>
        <Button size="sm" variant="secondary" aria-label={`Record keys for ${action.name}`} disabled={busy} onClick={onRecord}>
          Record
        </Button>
        {!ask && (
          <Button size="sm" variant="ghost" aria-label={editing ? `Done editing ${action.name}` : `Edit ${action.name}`} onClick={() => setEditing((e) => !e)}>
            {editing ? "Done" : "Edit"}
          </Button>
        )}
      </div>
      {problem && (
        <p role="alert" className="type-small point-problem">
          {problem}
        </p>
      )}
      {open && (
        <div className="point-action-edit">
          <SavingField value={action.prompt} max={400} multiline label={`What Wemi is asked for ${action.name}`} onSave={(prompt) => onChange({ ...action, prompt })} />
          <div className="point-action-edit-row">
            <Segmented label={`Wemi speaks for ${action.name}`} size="sm" tone="quiet" value={action.speak} onChange={(speak) => onChange({ ...action, speak })} options={SPEAK_CHOICES} />
            {action.keys && (
              <Button size="sm" variant="ghost" aria-label={`Clear keys for ${action.name}`} onClick={() => onChange({ ...action, keys: "" })}>
                Clear keys
              </Button>
            )}
            <Button size="sm" variant="ghost" aria-label={`Remove ${action.name}`} onClick={onRemove}>
              Remove
            </Button>
          </div>
        </div>
      )}
    </li>
  );
}

const PRIVACY = "Wemi sees only the window under your pointer, only while you ask, and nothing is kept.";

export function PointSettings() {
  const [loaded, setLoaded] = useCardSettings<Loaded>(
    (s) => ({
      wemiPoint: s.wemiPoint ?? FALLBACK.wemiPoint,
      wemiPointSpeak: s.wemiPointSpeak ?? FALLBACK.wemiPointSpeak,
      wemiPointTalkBack: s.wemiPointTalkBack ?? FALLBACK.wemiPointTalkBack,
      actions: readActions(s.wemiPointActions ?? "", s.wemiPointChord ?? "cmd-opt"),
    }),
    FALLBACK,
  );
  // The list as last changed, for the changes that follow before the next render; until the first
  // change, the list as read.
  const lastList = useRef<PointAction[] | null>(null);
  const latest = () => lastList.current ?? loaded?.actions ?? [];
  const [recording, setRecording] = useState<string | null>(null);
  const [problems, setProblems] = useState<Record<string, string | null>>({});
  const [restored, setRestored] = useState(0);
  const [fresh, setFresh] = useState<string | null>(null);
  const mounted = useMounted();
  const queue = useRef<Promise<void>>(Promise.resolve());

  // Writes run one after another; a write that changes what the engine binds is followed by a
  // rebind. Failures leave the screen as edited.
  const write = (entries: Parameters<typeof writeSettings>[0], rebind: boolean) => {
    queue.current = queue.current.then(async () => {
      await writeSettings(entries);
      if (rebind && isDesktopShell()) await pointBridge.apply().catch(() => {});
    });
  };

  const setActions = (list: PointAction[]) => {
    lastList.current = list;
    setLoaded((l) => l && { ...l, actions: list });
  };

  const setProblem = (id: string, problem: string | null) => setProblems((p) => ({ ...p, [id]: problem }));

  const storeList = (list: PointAction[]) => {
    setActions(list);
    write([["wemiPointActions", writeActions(list)]], true);
  };

  const change = (next: PointAction) => {
    setProblem(next.id, null);
    storeList(latest().map((a) => (a.id === next.id ? next : a)));
  };

  const record = async (id: string) => {
    if (recording) return;
    setRecording(id);
    setProblem(id, null);
    try {
      const answer = await pointBridge.record();
      if (!mounted.current) return;
      if (typeof answer !== "string" || !answer) {
        setProblem(id, recordError(null));
        return;
      }
      const others = latest().filter((a) => a.id !== id);
      const problem = chordProblem(answer, others);
      if (problem) setProblem(id, problem);
      else storeList(latest().map((a) => (a.id === id ? { ...a, keys: chordText(answer) } : a)));
    } catch (e) {
      if (mounted.current) {
        const message = recordError(e);
        if (message) setProblem(id, message);
      }
    } finally {
      if (mounted.current) setRecording(null);
    }
  };

  const add = () => {
    const list = latest();
    const id = newActionId(list);
    setFresh(id);
    storeList([...list, { id, name: "New action", keys: "", prompt: "Explain this in more detail.", speak: "auto" }]);
  };

  const remove = (id: string) => {
    setProblem(id, null);
    storeList(latest().filter((a) => a.id !== id));
  };

  const restore = () => {
    setActions(readActions("", ""));
    setProblems({});
    setFresh(null);
    setRestored((n) => n + 1);
    write(
      [
        ["wemiPointActions", ""],
        ["wemiPointChord", ""],
      ],
      true,
    );
  };

  if (!loaded) return null;
  const { actions } = loaded;
  const on = loaded.wemiPoint !== "off";
  const ask = actions.find((a) => a.id === "ask");
  const note = on
    ? `${ask?.keys ? `Hold ${chordWords(ask.keys)}, point at anything and ask. Double-tap them to keep Wemi following your pointer.` : "Ask has no shortcut yet. Record one below."} ${PRIVACY}`
    : "Off. Wemi never looks at your screen.";
  const changed = writeActions(actions) !== writeActions(DEFAULT_ACTIONS);

  return (
    <div className="point-settings">
      <SettingsRow
        label="Point and ask"
        description={note}
        control={() => (
          <OnOff
            label="Point and ask"
            size="sm"
            on={on}
            onChange={(next) => {
              const value = next ? "on" : "off";
              setLoaded((l) => l && { ...l, wemiPoint: value });
              write([["wemiPoint", value]], true);
            }}
          />
        )}
      />
      {on && (
        <>
          <div className="point-shortcuts">
            <Label>Shortcuts</Label>
            <ul className="point-actions" aria-label="Shortcuts" data-tour="point-keys">
              {actions.map((a) => (
                <ActionRow
                  key={`${a.id}-${restored}`}
                  action={a}
                  recording={recording === a.id}
                  busy={recording !== null}
                  problem={problems[a.id] ?? null}
                  fresh={fresh === a.id}
                  onRecord={() => void record(a.id)}
                  onChange={change}
                  onRemove={() => remove(a.id)}
                />
              ))}
            </ul>
            <div className="point-actions-foot">
              {actions.length < MOST_ACTIONS ? (
                <Button size="sm" variant="secondary" onClick={add}>
                  Add an action
                </Button>
              ) : (
                <span className="type-small point-muted">That is the most actions there can be.</span>
              )}
              {changed && (
                <Button size="sm" variant="ghost" onClick={restore}>
                  Restore the defaults
                </Button>
              )}
            </div>
            {actions.some((a) => chordHasButton(a.keys)) && (
              <p className="type-small point-muted">
                A mouse button still does its usual thing in the app under it, like Back in a browser. Most mice let you set a side button to a key combination in their own app instead.
              </p>
            )}
          </div>
          <SettingsRow
            label="Talk back"
            description="After Wemi answers out loud, it listens for a few seconds so you can reply without pressing anything."
            control={() => (
              <OnOff
                label="Talk back"
                size="sm"
                on={loaded.wemiPointTalkBack !== "off"}
                onChange={(next) => {
                  const value = next ? "on" : "off";
                  setLoaded((l) => l && { ...l, wemiPointTalkBack: value });
                  write([["wemiPointTalkBack", value]], false);
                }}
              />
            )}
          />
          <SettingsRow
            label="Wemi speaks"
            description="When you speak means a question you type, in a library, is answered on screen only."
            control={() => (
              <Segmented
                label="Wemi speaks"
                size="sm"
                tone="quiet"
                value={speakOf(loaded.wemiPointSpeak)}
                onChange={(value) => {
                  setLoaded((l) => l && { ...l, wemiPointSpeak: value });
                  write([["wemiPointSpeak", value]], false);
                }}
                options={[
                  { value: "auto", label: "When you speak" },
                  { value: "always", label: "Always" },
                  { value: "never", label: "Never" },
                ]}
              />
            )}
          />
        </>
      )}
    </div>
  );
}
