// The import of existing notes: choose or drop files and folders, see where each one goes, change
// the unit, week and stream per file or per group, then import. Shown inside a dialog (Brain's
// "Import notes") or embedded (the setup's notes step).
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type ReactNode } from "react";
import { Link } from "react-router";
import { dialog, fs } from "../shell";
import { Button, courseServices, isDesktopShell, platformWording, routes, useApp } from "../frame";
import { configuredNotesFolder, NOTES_FOLDER_EVENT, vaultReveal } from "../notes";
import { ImportedStudySet, type ImportedFile } from "../study";
import { collectDropped, collectFiles, collectFolder } from "./collect";
import { importText, runImport, readyToFile, type FileResult, type ImportText } from "./file";
import { destination, placeFromPath, placeImport, type Choice, type ImportContext, type Placement, type Stream } from "./place";
import { ACCEPTED_KINDS, BATCH_LIMIT, OTHER_APP_LIMIT, emptySkipped, screenBatch, TREATMENTS, type Candidate, type ImportEntry, type Skipped } from "./screen";
import { bigNotesLine, counted, failedLine, importToast, noTextLine, skippedLines, skippedTitle, skippedTotal, stoppedLine, summaryLine, number, type RunTally } from "./texts";
import { CardsImport } from "./CardsImport";
import { readObsidianVault, type OtherAppBatch } from "./otherApps";
import { readNotionExport } from "./notion";
import "./imports.css";

// A batch another importer hands over.
export type IncomingBatch = OtherAppBatch;

export interface ImportNotesProps {
  presetUnit?: string | null;
  presetWeek?: number | null;
  presetStream?: Stream | null;
  batch?: IncomingBatch | null;
  embedded?: boolean;
  onClose?: () => void;
  onWritten?: (paths: string[]) => void;
}

const READ_AHEAD = 60;
const SHOWN_IN_FOLDER = 60;
const FOLDER_PREVIEW = 3;

let nextNumber = 0;
const nextId = () => `n${++nextNumber}`;

interface Summary {
  tally: RunTally;
  perUnit: [string, number][];
  noText: number;
  bigNotes: number;
  stoppedWith: number | null;
  first: string | null;
  // The imported files with text, offered to the study set maker.
  study: ImportedFile[];
  run: number;
}

function folderPlace(folder: string | null): string {
  if (!folder) return "your Tuvora folder";
  const parts = folder.replace(/\/+$/, "").split("/");
  const name = parts.pop() || "Tuvora";
  const parent = parts.pop();
  if (parts.length === 1 && parts[0] === "" && parent) return `${name} in ${parent}`;
  const inHome = parts.length === 2 && parts[1] === "home";
  return inHome ? `${name} in your home folder` : parent ? `${name} in ${parent}` : name;
}

export function ImportNotes({ presetUnit = null, presetWeek = null, presetStream = null, batch: given = null, embedded = false, onWritten }: ImportNotesProps) {
  const { units, toast } = useApp();
  const desktop = isDesktopShell();
  const [folder, setFolder] = useState<string | null | undefined>(undefined);
  const [batch, setBatch] = useState<IncomingBatch | null>(given);
  const [list, setList] = useState<ImportEntry[]>([]);
  const [skipped, setSkipped] = useState<Skipped>(() => emptySkipped(batch?.limit ?? BATCH_LIMIT));
  const [choices, setChoices] = useState<Record<string, Choice>>({});
  const [accepted, setAccepted] = useState<string[]>([]);
  const [texts, setTexts] = useState<Record<string, ImportText>>({});
  const [failed, setFailed] = useState<Record<string, string>>({});
  const [progress, setProgress] = useState<{ done: number; total: number; name: string } | null>(null);
  const [summary, setSummary] = useState<Summary | null>(null);
  const [collecting, setCollecting] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const [dragging, setDragging] = useState(false);
  const stop = useRef(false);
  const runs = useRef(0);
  const [view, setView] = useState<"notes" | "cards">("notes");
  const [otherProblem, setOtherProblem] = useState<string | null>(null);
  const [readingExport, setReadingExport] = useState(false);
  const keepNames = batch?.keepNames ?? false;

  useEffect(() => {
    if (!desktop) return setFolder(null);
    let live = true;
    const read = () => void configuredNotesFolder().then((f) => live && setFolder(f), () => live && setFolder(null));
    read();
    window.addEventListener(NOTES_FOLDER_EVENT, read);
    return () => {
      live = false;
      window.removeEventListener(NOTES_FOLDER_EVENT, read);
    };
  }, [desktop]);

  const ctx: ImportContext = useMemo(
    () => ({
      units: units.map((u) => ({ code: u.code, label: u.label })),
      accepted,
      presetUnit,
      presetWeek,
      presetStream,
      keepNames,
      weeks: courseServices().teachingWeeks(),
    }),
    [units, accepted, presetUnit, presetWeek, presetStream, keepNames],
  );

  // The list as last set, so that screening runs once per batch, outside any state update.
  const listNow = useRef<ImportEntry[]>([]);
  const putList = useCallback((next: ImportEntry[]) => {
    listNow.current = next;
    setList(next);
  }, []);
  const add = useCallback(
    (incoming: Candidate[], more: Skipped) => {
      setSummary(null);
      putList(screenBatch(listNow.current, incoming, more, nextId));
      setSkipped({ ...more });
    },
    [putList],
  );

  useEffect(() => {
    if (given) add(given.files, emptySkipped(given.limit));
  }, [given, add]);

  // Another app's batch replaces the list, with its own limit and names kept.
  const takeBatch = (next: IncomingBatch) => {
    setBatch(next);
    listNow.current = [];
    setChoices({});
    setTexts({});
    setFailed({});
    add(next.files, emptySkipped(next.limit));
  };

  const chooseVault = async () => {
    setOtherProblem(null);
    try {
      const picked = await dialog.open({ directory: true, title: "Choose your Obsidian vault" });
      if (typeof picked !== "string" || !picked) return;
      const files = await collectFolder(picked, emptySkipped(OTHER_APP_LIMIT));
      const settings = await fs.exists(`${picked.replace(/\/+$/, "")}/.obsidian`).catch(() => false);
      takeBatch(readObsidianVault(files, settings));
    } catch (e) {
      setOtherProblem(e instanceof Error && e.message ? e.message : "That export could not be read.");
    }
  };

  // A Notion export: the chosen .zip is read whole (within the export's limits) before anything is
  // listed, and nothing is written until the list is imported.
  const chooseExport = async () => {
    setOtherProblem(null);
    try {
      const picked = await dialog.open({ title: "Choose your Notion export", filters: [{ name: "Notion export", extensions: ["zip"] }] });
      if (typeof picked !== "string" || !picked) return;
      setReadingExport(true);
      const info = await fs.stat(picked);
      const name = picked.replace(/\/+$/, "").split("/").pop() ?? picked;
      takeBatch(await readNotionExport({ name, size: info.size, read: () => fs.readFile(picked) }));
    } catch (e) {
      setOtherProblem(e instanceof Error && e.message ? e.message : "That export could not be read.");
    } finally {
      setReadingExport(false);
    }
  };

  // What each path names depends only on the list and the context, not on choices or texts read.
  const analyses = useMemo(() => new Map(list.map((e) => [e.id, placeFromPath(e.path, ctx)])), [list, ctx]);
  const placements = useMemo(() => {
    const out = new Map<string, Placement>();
    for (const e of list) out.set(e.id, placeImport(e, analyses.get(e.id)!, choices[e.id] ?? {}, ctx, texts[e.id]?.text?.slice(0, 2000)));
    return out;
  }, [list, analyses, ctx, choices, texts]);

  // With no preset unit and a short list, the text of files that ask for a unit is read ahead. Each
  // text that arrives runs this again; a file whose read has started is not read a second time.
  const reading = useRef(new Set<string>());
  useEffect(() => {
    if (presetUnit || list.length > READ_AHEAD) return;
    const queue = list.filter((e) => placements.get(e.id)?.state === "ask" && placements.get(e.id)?.treatment !== "copy" && !texts[e.id] && !reading.current.has(e.id));
    if (queue.length === 0) return;
    for (const e of queue) reading.current.add(e.id);
    let live = true;
    void (async () => {
      while (live && queue.length > 0) {
        const e = queue.shift()!;
        const t = await importText(e, placements.get(e.id)!.treatment);
        setTexts((old) => ({ ...old, [e.id]: t }));
      }
    })();
    return () => {
      live = false;
      for (const e of queue) reading.current.delete(e.id);
    };
  }, [list, placements, presetUnit, texts]);

  const collect = async (work: (s: Skipped) => Promise<Candidate[]>) => {
    setProblem(null);
    setCollecting(true);
    try {
      const more = { ...skipped, types: { ...skipped.types }, big: [...skipped.big] };
      add(await work(more), more);
    } catch (e) {
      setProblem(e instanceof Error ? e.message : "Those files could not be read.");
    } finally {
      setCollecting(false);
    }
  };

  const chooseFiles = () =>
    collect(async () => {
      const picked = await dialog.open({ multiple: true, title: "Choose files to import", filters: [{ name: "Notes and documents", extensions: Object.keys(TREATMENTS) }] });
      return picked ? collectFiles(Array.isArray(picked) ? picked : [picked]) : [];
    });
  const chooseFolder = () =>
    collect(async (s) => {
      const picked = await dialog.open({ directory: true, title: "Choose a folder to import" });
      return typeof picked === "string" && picked ? collectFolder(picked, s) : [];
    });
  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setDragging(false);
    const data = e.dataTransfer;
    void collect((s) => collectDropped(data, s));
  };

  const setChoice = (ids: readonly string[], change: Partial<Choice>) =>
    setChoices((old) => {
      const next = { ...old };
      for (const id of ids) next[id] = { ...next[id], ...change };
      return next;
    });

  const ready = list.filter((e) => readyToFile(placements.get(e.id)!));
  const running = progress !== null;
  const canWrite = desktop && !!folder;

  const importNow = async () => {
    stop.current = false;
    const items = ready.map((entry) => ({ entry, placement: placements.get(entry.id)!, text: texts[entry.id] ?? null }));
    setProgress({ done: 0, total: items.length, name: "" });
    const { outcomes, stopped } = await runImport(items, {
      progress: (done, total, name) => setProgress({ done, total, name }),
      stopped: () => stop.current,
    });
    setProgress(null);
    const byId = new Map(items.map((i) => [i.entry.id, i]));
    const filed: { result: Extract<FileResult, { status: "filed" }>; placement: Placement; entry: ImportEntry }[] = [];
    let there = 0;
    const fails: Record<string, string> = {};
    for (const o of outcomes) {
      const item = byId.get(o.id)!;
      if (o.error) fails[o.id] = o.error;
      else if (o.result?.status === "filed") filed.push({ result: o.result, placement: item.placement, entry: item.entry });
      else there++;
    }
    const done = new Set(outcomes.filter((o) => o.result).map((o) => o.id));
    const remaining = list.filter((e) => !done.has(e.id));
    putList(remaining);
    setFailed(fails);
    const perUnit = new Map<string, number>();
    for (const f of filed) if (f.placement.unit) perUnit.set(f.placement.unit, (perUnit.get(f.placement.unit) ?? 0) + 1);
    const withUnit = filed.filter((f) => f.placement.unit).length;
    const tally: RunTally = {
      intoUnits: withUnit,
      units: perUnit.size,
      noUnit: filed.length - withUnit,
      intoWeeks: filed.filter((f) => f.placement.inWeek).length,
      there,
      failed: Object.keys(fails).length,
    };
    setSummary({
      tally,
      perUnit: [...perUnit.entries()].sort((a, b) => (a[0] < b[0] ? -1 : 1)),
      noText: filed.filter((f) => f.result.noText).length,
      bigNotes: filed.filter((f) => ["md", "txt"].includes(f.entry.ext) && f.entry.size > 1024 * 1024).length,
      stoppedWith: stopped ? remaining.length : null,
      first: filed[0]?.result.main ?? null,
      study: filed.filter((f) => f.result.text).map((f) => ({ name: f.entry.name, text: f.result.text!, unit: f.placement.unit })),
      run: ++runs.current,
    });
    const written = filed.flatMap((f) => f.result.written);
    if (written.length) onWritten?.(written);
    toast(importToast(filed.length, tally.failed));
  };

  const clear = () => {
    putList([]);
    setChoices({});
    setTexts({});
    setFailed({});
    setAccepted([]);
    setSkipped(emptySkipped(batch?.limit ?? BATCH_LIMIT));
    setSummary(null);
  };

  if (desktop && folder === null)
    return (
      <div className="imports" data-embedded={embedded || undefined}>
        <p className="type-body-strong">Choose your notes folder first</p>
        <p className="type-small">Imported notes are copied into your Tuvora folder, and you have not chosen one yet.</p>
        <Link to={routes.settings("connections")}>Open Connections</Link>
      </div>
    );

  if (view === "cards") return <CardsImport presetUnit={presetUnit} onBack={() => setView("notes")} />;

  const groups = groupsOf(list, placements, presetUnit);
  const byId = new Map(list.map((e) => [e.id, e]));
  const skippedCount = skippedTotal(skipped);
  const unitCount = new Set(list.map((e) => placements.get(e.id)?.unit).filter(Boolean)).size;
  const weekCount = list.filter((e) => placements.get(e.id)?.inWeek).length;
  const askCount = list.filter((e) => placements.get(e.id)?.state === "ask").length;
  const codeChoices = [...new Set([...accepted, ...list.map((e) => placements.get(e.id)?.ask?.suggest).filter((c): c is string => !!c)])].filter(
    (c) => !units.some((u) => u.code === c),
  );

  return (
    <div className="imports" data-embedded={embedded || undefined}>
      {!desktop && <p className="type-small imports-note">Importing writes into your Tuvora folder, so it needs the Tuvora desktop app. Here the list is read only.</p>}
      {batch?.report && <p className="type-small imports-report">{batch.report}</p>}
      <div
        className="imports-drop"
        data-dragging={dragging || undefined}
        onDragOver={(e) => {
          e.preventDefault();
          setDragging(true);
        }}
        onDragLeave={() => setDragging(false)}
        onDrop={onDrop}
      >
        {list.length === 0 ? (
          <p className="type-small">
            Choose files or a whole folder, or drop them here. Tuvora sorts them by unit and week and shows you where each one goes before anything is
            copied.
          </p>
        ) : null}
        <div className="imports-drop-actions">
          <Button size="sm" variant="outline" onClick={() => void chooseFiles()} disabled={!desktop || collecting || running}>
            {list.length ? "Add files" : "Choose files"}
          </Button>
          <Button size="sm" variant="outline" onClick={() => void chooseFolder()} disabled={!desktop || collecting || running}>
            {list.length ? "Add a folder" : "Choose a folder"}
          </Button>
          {list.length > 0 && <span className="type-small">or drop more in</span>}
        </div>
        <p className="type-caption">{ACCEPTED_KINDS}</p>
      </div>
      <p className="type-small">
        {`Copies go into your Tuvora folder${folder ? `, ${folderPlace(folder)}` : ""}. Your originals stay where they are. Tuvora reads the text so Wemi and Brain can use it; nothing is uploaded anywhere.`}
      </p>
      <p className="type-small">A file with a week goes in that week's folder, where Revise and Exams read it. The rest goes in Notes/Imported, where Brain and search do.</p>
      {problem && <p className="type-small imports-problem">{problem}</p>}
      {summary && <SummaryView summary={summary} folder={folder ?? null} />}
      {skippedCount > 0 && (
        <details className="imports-skipped" open={list.length === 0}>
          <summary>{skippedTitle(skipped)}</summary>
          {skippedLines(skipped).map((line) => (
            <p key={line} className="type-small">
              {line}
            </p>
          ))}
        </details>
      )}
      {groups.map((g) => (
        <GroupView
          key={g.key}
          group={g}
          entries={byId}
          placements={placements}
          units={units.map((u) => u.code)}
          codeChoices={codeChoices}
          weeks={ctx.weeks}
          failed={failed}
          open={list.length <= 12}
          disabled={running}
          onChoice={setChoice}
          onAccept={(code) => setAccepted((a) => (a.includes(code) ? a : [...a, code]))}
        />
      ))}
      {list.length > 0 && (
        <div className="imports-footer">
          <p className="type-small imports-counts">
            {[
              counted(list.length, "file", "files"),
              counted(unitCount, "unit", "units"),
              `${number(weekCount)} in weeks`,
              ...(askCount ? [`${number(askCount)} need a unit`] : []),
            ].join(", ")}
          </p>
          {progress ? (
            <>
              <span className="type-small" role="status">
                {`Importing ${number(progress.done)} of ${number(progress.total)}`}
                {progress.name ? `: ${progress.name}` : ""}
              </span>
              <Button size="sm" variant="outline" onClick={() => (stop.current = true)}>
                Stop
              </Button>
            </>
          ) : (
            <>
              <Button size="sm" variant="ghost" onClick={clear}>
                Clear list
              </Button>
              <Button size="sm" onClick={() => void importNow()} disabled={!canWrite || ready.length === 0}>
                {`Import ${number(ready.length)}`}
              </Button>
            </>
          )}
        </div>
      )}
      <section className="imports-other" aria-label="Or bring them from another app">
        <h3 className="type-body-strong">Or bring them from another app</h3>
        <OtherAppRow
          name="Obsidian"
          text="Choose your vault folder. Notes come across as you wrote them, with their links and pictures. Settings and plugins stay behind."
          action="Choose vault"
          disabled={!desktop || running || readingExport}
          onClick={() => void chooseVault()}
        />
        <OtherAppRow
          name="Notion"
          text="In Notion, export your workspace as Markdown & CSV, then choose the .zip. Names are tidied, links between pages are kept and databases become tables."
          action={readingExport ? "Reading the export" : "Choose export"}
          disabled={!desktop || running || readingExport}
          onClick={() => void chooseExport()}
        />
        {units.length > 0 && (
          <OtherAppRow
            name="Anki or Quizlet"
            text="Flashcards go into Revise for one unit. Choose an Anki deck, or paste a Quizlet export."
            action="Add cards"
            disabled={running}
            onClick={() => setView("cards")}
          />
        )}
        {otherProblem && <p className="type-small imports-problem">{otherProblem}</p>}
      </section>
    </div>
  );
}

function OtherAppRow({ name, text, action, disabled, onClick }: { name: string; text: string; action?: string; disabled?: boolean; onClick?: () => void }) {
  return (
    <div className="imports-other-row">
      <div>
        <p className="type-small-strong">{name}</p>
        <p className="type-small">{text}</p>
      </div>
      {action && (
        <Button size="sm" variant="outline" disabled={disabled} onClick={onClick}>
          {action}
        </Button>
      )}
    </div>
  );
}

interface Group {
  key: string;
  title: string;
  explain: string | null;
  unit: string | null;
  kind: "ask" | "unit" | "none";
  ids: string[];
}

const codeOrder = (a: string, b: string) => {
  const na = Number(a.replace(/\D+/g, ""));
  const nb = Number(b.replace(/\D+/g, ""));
  const pa = a.replace(/\d+/g, "");
  const pb = b.replace(/\d+/g, "");
  return pa !== pb ? (pa < pb ? -1 : 1) : na - nb;
};

function groupsOf(list: readonly ImportEntry[], placements: Map<string, Placement>, preset: string | null): Group[] {
  const ask: string[] = [];
  const none: string[] = [];
  const byUnit = new Map<string, string[]>();
  for (const e of list) {
    const p = placements.get(e.id)!;
    if (p.state === "ask") ask.push(e.id);
    else if (p.state === "none" || !p.unit) none.push(e.id);
    else {
      const ids = byUnit.get(p.unit);
      if (ids) ids.push(e.id);
      else byUnit.set(p.unit, [e.id]);
    }
  }
  const out: Group[] = [];
  if (ask.length)
    out.push({ key: "ask", kind: "ask", unit: null, ids: ask, title: "Needs a unit", explain: "Tuvora could not tell which unit these are for. Choose one, and they are imported. Until you do, they are not." });
  const codes = [...byUnit.keys()].sort((a, b) => (a === preset ? -1 : b === preset ? 1 : codeOrder(a, b)));
  for (const code of codes) out.push({ key: `unit-${code}`, kind: "unit", unit: code, ids: byUnit.get(code)!, title: code, explain: null });
  if (none.length) out.push({ key: "none", kind: "none", unit: null, ids: none, title: "No unit", explain: "These go in the Notes folder of your Tuvora folder, outside any unit." });
  return out;
}

interface GroupViewProps {
  group: Group;
  entries: Map<string, ImportEntry>;
  placements: Map<string, Placement>;
  units: string[];
  codeChoices: string[];
  weeks: number;
  failed: Record<string, string>;
  open: boolean;
  disabled: boolean;
  onChoice: (ids: readonly string[], change: Partial<Choice>) => void;
  onAccept: (code: string) => void;
}

function folderLabel(p: Placement, unit: string | null): { label: string; accept: string | null } {
  if (p.refused) return { label: "Cannot be imported", accept: null };
  if (p.state === "ask") {
    if (p.ask?.reason === "unknown" && p.ask.suggest) return { label: `Looks like ${p.ask.suggest}`, accept: p.ask.suggest };
    return { label: "", accept: null };
  }
  const below = unit && p.dir.startsWith(`${unit}/`) ? p.dir.slice(unit.length + 1) : p.dir;
  return { label: below.split("/").join(" / "), accept: null };
}

function GroupView({ group, entries: byId, placements, units, codeChoices, weeks, failed, open, disabled, onChoice, onAccept }: GroupViewProps) {
  const entries = group.ids;
  const inWeeks = entries.filter((id) => placements.get(id)?.inWeek).length;
  const folders = new Map<string, { accept: string | null; ids: string[] }>();
  for (const id of entries) {
    const p = placements.get(id)!;
    let { label, accept } = folderLabel(p, group.unit);
    if (!label) label = sourceFolder(byId.get(id));
    const f = folders.get(label) ?? { accept, ids: [] };
    f.ids.push(id);
    folders.set(label, f);
  }
  const allLabel = group.kind === "ask" ? "Unit for all of these" : group.kind === "none" ? "Unit for all files with no unit" : `Move all ${group.unit} files to`;
  return (
    <section className="imports-group" aria-label={group.title}>
      <header className="imports-group-head">
        <h3 className="type-body-strong">{group.title}</h3>
        <span className="type-small">
          {counted(entries.length, "file", "files")}
          {inWeeks ? `, ${number(inWeeks)} by week` : ""}
        </span>
        <label className="type-small imports-select">
          {allLabel}
          <UnitSelect value="" units={units} codes={codeChoices} disabled={disabled} prompt="Choose" onChange={(unit) => onChoice(entries, { unit })} />
        </label>
      </header>
      {group.explain && <p className="type-small">{group.explain}</p>}
      {[...folders.entries()]
        .sort((a, b) => (a[0] < b[0] ? -1 : 1))
        .map(([label, f]) => (
          <FolderView key={label} label={label} ids={f.ids} names={f.ids.map((id) => byId.get(id)?.name ?? "")} accept={f.accept} open={open} onAccept={onAccept}>
            {(ids) =>
              ids.map((id) => (
                <FileRow key={id} id={id} name={byId.get(id)?.name ?? ""} placement={placements.get(id)!} units={units} codes={codeChoices} weeks={weeks} failed={failed[id]} disabled={disabled} onChoice={onChoice} />
              ))
            }
          </FolderView>
        ))}
    </section>
  );
}

// The folder an asking file came from, as chosen.
function sourceFolder(entry: ImportEntry | undefined): string {
  const path = entry?.path ?? "";
  if (!path.includes("/")) return "Files you chose";
  return path.split("/").slice(0, -1).join(" / ");
}

function FolderView({ label, ids, names: allNames, accept, open, onAccept, children }: { label: string; ids: string[]; names: string[]; accept: string | null; open: boolean; onAccept: (code: string) => void; children: (ids: string[]) => ReactNode }) {
  const [all, setAll] = useState(false);
  const shown = all ? ids : ids.slice(0, SHOWN_IN_FOLDER);
  const names = allNames.slice(0, FOLDER_PREVIEW);
  return (
    <details className="imports-folder" open={open}>
      <summary>
        <span className="type-small-strong">{label}</span>
        <span className="type-caption imports-folder-preview">
          {names.join(", ")}
          {ids.length > FOLDER_PREVIEW ? ` and ${number(ids.length - FOLDER_PREVIEW)} more` : ""}
        </span>
      </summary>
      {accept && (
        <Button size="sm" variant="outline" onClick={() => onAccept(accept)}>
          {`Use ${accept}`}
        </Button>
      )}
      <ul className="imports-files">{children(shown)}</ul>
      {!all && ids.length > SHOWN_IN_FOLDER && (
        <Button size="sm" variant="ghost" onClick={() => setAll(true)}>
          {`Show all ${number(ids.length)}`}
        </Button>
      )}
    </details>
  );
}

function UnitSelect({ value, units, codes, disabled, prompt, onChange }: { value: string; units: string[]; codes: string[]; disabled: boolean; prompt: string; onChange: (unit: string) => void }) {
  return (
    <select className="input" value={value} disabled={disabled} onChange={(e) => e.target.value && onChange(e.target.value)}>
      <option value="">{prompt}</option>
      {units.map((u) => (
        <option key={u} value={u}>
          {u}
        </option>
      ))}
      {codes.map((c) => (
        <option key={c} value={c}>
          {`${c}, from your files`}
        </option>
      ))}
      <option value="none">No unit</option>
    </select>
  );
}

function FileRow({ id, name, placement: p, units, codes, weeks, failed, disabled, onChoice }: { id: string; name: string; placement: Placement; units: string[]; codes: string[]; weeks: number; failed?: string; disabled: boolean; onChoice: GroupViewProps["onChoice"] }) {
  const dest = p.state === "ask" ? null : p.refused ? p.refused : destination(p).main + (p.treatment === "read" ? ", and its text as a note beside it" : p.treatment === "text" ? ", as a note" : "");
  return (
    <li className="imports-file" data-file={name}>
      <span className="type-small-strong">{name}</span>
      <span className="type-small imports-dest">{dest ?? p.why}</span>
      {dest && <span className="type-caption">{p.why}</span>}
      {failed && <span className="type-small imports-problem">{failed}</span>}
      <span className="imports-file-choices">
        <UnitSelect
          value={p.state === "none" ? "none" : (p.unit ?? "")}
          units={units}
          codes={codes}
          disabled={disabled}
          prompt="Choose a unit"
          onChange={(unit) => onChoice([id], { unit })}
        />
        <select className="input" aria-label="Week" value={p.week ?? ""} disabled={disabled || !p.unit} onChange={(e) => onChoice([id], { week: e.target.value ? Number(e.target.value) : null })}>
          <option value="">No week</option>
          {Array.from({ length: weeks }, (_, i) => (
            <option key={i + 1} value={i + 1}>{`Week ${i + 1}`}</option>
          ))}
        </select>
        {p.inWeek && (
          <select className="input" aria-label="Stream" value={p.stream} disabled={disabled} onChange={(e) => onChoice([id], { stream: e.target.value as Stream })}>
            <option value="lecture">Lecture</option>
            <option value="tutorial">Tutorial</option>
          </select>
        )}
      </span>
    </li>
  );
}

function SummaryView({ summary, folder }: { summary: Summary; folder: string | null }) {
  return (
    <div className="imports-summary" role="status">
      <p className="type-body-strong">{summaryLine(summary.tally)}</p>
      {summary.first && (
        <p className="type-small">
          {`They are in ${folderPlace(folder)}. Brain and Wemi read them from there, and Revise and Exams read the ones filed by week.`}{" "}
          <Button size="sm" variant="ghost" onClick={() => void vaultReveal(summary.first!, "reveal").catch(() => undefined)}>
            {platformWording("Show in Finder")}
          </Button>
        </p>
      )}
      {summary.perUnit.length > 0 && (
        <ul className="imports-per-unit type-small">
          {summary.perUnit.map(([unit, n]) => (
            <li key={unit}>{`${unit}: ${counted(n, "file", "files")}`}</li>
          ))}
        </ul>
      )}
      {summary.noText > 0 && <p className="type-small">{noTextLine(summary.noText)}</p>}
      {summary.bigNotes > 0 && <p className="type-small">{bigNotesLine(summary.bigNotes)}</p>}
      {summary.tally.failed > 0 && <p className="type-small">{failedLine(summary.tally.failed)}</p>}
      {summary.stoppedWith !== null && <p className="type-small">{stoppedLine(summary.stoppedWith)}</p>}
      {summary.study.length > 0 && <ImportedStudySet key={summary.run} files={summary.study} />}
    </div>
  );
}
