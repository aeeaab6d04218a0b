import { Dialog as D } from "radix-ui";
import { createContext, useCallback, useContext, useEffect, useId, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { useApp, courseServices, useFrameSlots, type NoteHit } from "../data";
import { isDesktopShell } from "../platform";
import { useFeatures } from "../routes";
import { KeyHint } from "../ui";
import { buildFindIndex, findHeading, findResults, type FindEntry } from "./model";
import "./find.css";

// The Find palette: one field that reaches every page, unit, assessment and note. Opened and
// closed with ⌘K (Ctrl+K here) anywhere in the frame, or from the sidebar's search field.

interface FindControl {
  open: boolean;
  setOpen: (open: boolean) => void;
  toggle: () => void;
}

const FindContext = createContext<FindControl | null>(null);

export function useFind(): FindControl | null {
  return useContext(FindContext);
}

// ⌘ or Ctrl with K, without Alt.
export function isFindShortcut(e: { key: string; metaKey: boolean; ctrlKey: boolean; altKey: boolean }): boolean {
  return (e.metaKey || e.ctrlKey) && !e.altKey && e.key.toLowerCase() === "k";
}

export function FindProvider({ children }: { children?: ReactNode }) {
  const [open, setOpen] = useState(false);
  const toggle = useCallback(() => setOpen((o) => !o), []);
  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (!isFindShortcut(e)) return;
      e.preventDefault();
      toggle();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [toggle]);
  const value = useMemo(() => ({ open, setOpen, toggle }), [open, toggle]);
  return <FindContext.Provider value={value}>{children}</FindContext.Provider>;
}

const NOTE_LIMIT = 8;
const NOTE_DELAY_MS = 120;

export function FindPalette() {
  const find = useFind();
  if (!find) return null;
  return (
    <D.Root open={find.open} onOpenChange={find.setOpen}>
      <D.Portal>
        <D.Overlay className="scrim find-scrim" />
        <D.Content className="find-panel mat-pop" aria-describedby={undefined} onOpenAutoFocus={(e) => e.preventDefault()}>
          <D.Title className="sr-only">Find</D.Title>
          <FindBody onClose={() => find.setOpen(false)} />
        </D.Content>
      </D.Portal>
    </D.Root>
  );
}

// Mounted afresh at every opening, so the query, the notes found and the cursor start empty.
function FindBody({ onClose }: { onClose: () => void }) {
  const features = useFeatures();
  const { units, assessments, unitTone } = useApp();
  const slots = useFrameSlots();
  const navigate = useNavigate();
  const [query, setQuery] = useState("");
  const [notes, setNotes] = useState<NoteHit[]>([]);
  const [cursor, setCursor] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const baseId = useId();

  const index = useMemo(() => {
    const rules = courseServices();
    return buildFindIndex({
      pages: features
        .filter((f) => !f.fullscreen && f.routes.length > 0 && !(slots.noAi && f.id === "wemi"))
        .map((f) => ({ id: f.id, label: f.label, path: f.path })),
      units: units.map((u) => ({ code: u.code, name: u.name })),
      assessments: assessments.map((a) => ({ id: a.id, unit: a.unit, name: a.name, kind: rules.kindLabel(a) })),
    });
  }, [features, units, assessments, slots.noAi]);

  const help = useMemo(
    () => ({ tutorial: slots.tutorial?.sub, tour: slots.tour !== undefined }),
    [slots.tutorial, slots.tour],
  );
  const results = useMemo(() => findResults(index, query, notes, help), [index, query, notes, help]);
  // When the list shrinks the cursor stays at its end.
  const current = results.length === 0 ? -1 : Math.min(cursor, results.length - 1);
  useEffect(() => {
    if (current >= 0 && current !== cursor) setCursor(current);
  }, [current, cursor]);

  useEffect(() => {
    inputRef.current?.focus();
  }, []);

  // The notes search runs 120 ms after the last keystroke; a newer keystroke cancels it.
  const searchNotes = slots.searchNotes;
  useEffect(() => {
    const q = query.trim();
    if (!searchNotes || !isDesktopShell() || q.length < 2) {
      setNotes([]);
      return;
    }
    let live = true;
    const timer = setTimeout(() => {
      searchNotes(q, NOTE_LIMIT).then(
        (found) => live && setNotes(found.slice(0, NOTE_LIMIT)),
        () => live && setNotes([]),
      );
    }, NOTE_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [query, searchNotes]);

  useEffect(() => {
    if (current < 0) return;
    const option = listRef.current?.querySelector<HTMLElement>(`[data-index="${current}"]`);
    option?.scrollIntoView?.({ block: "nearest" });
  }, [current]);

  const choose = (entry: FindEntry | undefined) => {
    if (!entry) return;
    onClose();
    if (entry.to) navigate(entry.to);
    else if (entry.action === "tutorial") slots.tutorial?.open("find");
    else if (entry.action === "tour") slots.tour?.start("find");
  };

  const move = (step: number) => {
    if (results.length === 0) return;
    setCursor((current + step + results.length) % results.length);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    const key = e.key;
    if (key === "ArrowDown" || (e.ctrlKey && !e.altKey && key.toLowerCase() === "n")) {
      e.preventDefault();
      move(1);
    } else if (key === "ArrowUp" || (e.ctrlKey && !e.altKey && key.toLowerCase() === "p")) {
      e.preventDefault();
      move(-1);
    } else if (key === "Enter") {
      e.preventDefault();
      choose(results[current]);
    }
  };

  const optionId = (i: number) => `${baseId}-option-${i}`;
  const runs: Array<{ heading: string; entries: Array<{ entry: FindEntry; i: number }> }> = [];
  results.forEach((entry, i) => {
    const heading = findHeading(entry.kind);
    const last = runs[runs.length - 1];
    if (last && last.heading === heading) last.entries.push({ entry, i });
    else runs.push({ heading, entries: [{ entry, i }] });
  });

  return (
    <>
      <div className="find-field">
        <input
          ref={inputRef}
          className="find-input"
          role="combobox"
          aria-label="Find"
          aria-expanded="true"
          aria-controls={`${baseId}-list`}
          aria-activedescendant={current >= 0 ? optionId(current) : undefined}
          aria-autocomplete="list"
          placeholder="Find a page, unit, assessment or note"
          autoComplete="off"
          spellCheck={false}
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <KeyHint>esc</KeyHint>
      </div>
      <div ref={listRef} id={`${baseId}-list`} role="listbox" aria-label="Results" className="find-list">
        {results.length === 0 ? (
          <div className="find-empty" role="presentation">
            <p className="type-body-strong">Nothing found</p>
            {query.trim() !== "" && <p className="type-small">No page, unit, assessment or note matches.</p>}
          </div>
        ) : (
          runs.map((run) => (
            <div key={`${run.heading}-${run.entries[0]!.i}`} role="group" aria-label={run.heading} className="find-group">
              <div role="presentation" className="find-heading type-label">
                {run.heading}
              </div>
              {run.entries.map(({ entry, i }) => (
                <div
                  key={entry.key}
                  id={optionId(i)}
                  role="option"
                  aria-selected={i === current}
                  data-index={i}
                  className="find-option"
                  onMouseMove={() => i !== current && setCursor(i)}
                  onMouseDown={(e) => e.preventDefault()}
                  onClick={() => choose(entry)}
                >
                  {entry.unit && (
                    <span className="find-chip type-mono" data-tone={unitTone(entry.unit) ?? undefined}>
                      {courseServices().displayCode(entry.unit)}
                    </span>
                  )}
                  <span className="find-text">
                    <span className="find-label">{entry.label}</span>
                    {entry.sub && <span className="find-sub type-small">{entry.sub}</span>}
                  </span>
                </div>
              ))}
            </div>
          ))
        )}
      </div>
    </>
  );
}
