// The pane that reads one note in the Brain library, with its small editor: rename, delete and show
// in the file manager.
import { useCallback, useEffect, useMemo, useState, useSyncExternalStore, type MouseEvent } from "react";
import { useSearchParams } from "react-router";
import { ARTIFACT_KINDS, useIncognito } from "../ai";
import { Button, calendarDaysBetween, clock24, EmptyState, Field, FormDialog, InlineConfirm, Input, Markdown, platformWording, shortDate, Skeleton, useApp } from "../frame";
import { classifyNote, isLooseNotePath, loadNoteIndex, notesRoot, readFromIndex, resolveWikilink, splitFrontMatter, unitFoldersOf, vaultReveal, type IndexedNote, type LibraryNote } from "../notes";
import { readRecordingNote, recordingState, RecordingPlayer, deleteAudio, type RecordingNote } from "../speech";
import { MakeCardArea } from "../study";
import { RecapPlayer, recapAudioPath, useRecapAudio } from "../voice";
import { deleteDetail, deleteNoteAndAudio, NOTHING_WORKED, noteLock, noteNameProblem, renameNote, renameWarnings } from "./editor";
import "./reader.css";

// A note read once per load: what each render needs from its text is worked out here.
type Ready = { state: "ready"; note: IndexedNote; library: LibraryNote; paths: readonly string[]; recording: RecordingNote | null; recap: boolean; tracked: boolean };
type Loaded = { state: "loading" } | { state: "none" } | { state: "failed"; message: string } | Ready;

const message = (e: unknown) => (e instanceof Error && e.message ? e.message : NOTHING_WORKED);

function useNote(path: string, version: number): [Loaded, () => void] {
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    setLoaded({ state: "loading" });
    (async () => {
      if (!(await notesRoot().catch(() => null))) return { state: "none" } as const;
      const index = await loadNoteIndex();
      const note = readFromIndex(index, path);
      const record = index.notes.get(note.path)!;
      const library = classifyNote(record, { unitFolders: unitFoldersOf(index.notes.keys()), readRecording: readRecordingNote, artifactKinds: ARTIFACT_KINDS });
      return {
        state: "ready",
        note,
        library,
        paths: [...index.notes.keys()],
        recording: readRecordingNote(note.content),
        recap: /^kind:[ \t]*["']?recap["']?[ \t]*$/m.test(splitFrontMatter(note.content).frontMatter),
        tracked: isLooseNotePath(note.path),
      } satisfies Ready;
    })()
      .then((l) => live && setLoaded(l))
      .catch((e: unknown) => live && setLoaded({ state: "failed", message: message(e) }));
    return () => {
      live = false;
    };
  }, [path, version, attempt]);
  return [loaded, useCallback(() => setAttempt((a) => a + 1), [])];
}

const useRecording = () => useSyncExternalStore(recordingState.subscribe, recordingState.getState, recordingState.getState);

function relativeDay(at: Date, now = new Date()): string {
  const days = calendarDaysBetween(at, now);
  const day = days === 0 ? "today" : days === 1 ? "yesterday" : shortDate(at);
  return `${day} at ${clock24(at)}`;
}

function factsLine(library: LibraryNote, recording: RecordingNote | null): string {
  const when = recording?.started ? new Date(recording.started) : null;
  return [
    library.word,
    library.unit,
    library.week !== null ? `Week ${String(library.week).padStart(2, "0")}` : null,
    when && !Number.isNaN(when.getTime()) ? `Recorded ${relativeDay(when)}` : library.edited > 0 ? `Edited ${relativeDay(new Date(library.edited))}` : null,
  ]
    .filter(Boolean)
    .join(" · ");
}

// The Markdown to show: HTML comments gone, and a first heading that only repeats the title.
function bodyOf(markdown: string, title: string): string {
  const body = splitFrontMatter(markdown.replace(/\r\n?/g, "\n")).body.replace(/<!--[\s\S]*?-->/g, "");
  const first = /^\s*# +(.+?)[ \t]*(\n|$)/.exec(body);
  return first && first[1] === title ? body.slice(first[0].length) : body;
}

function RecordingBody({ recording }: { recording: RecordingNote }) {
  const [seek, setSeek] = useState<number | null>(null);
  const [heard, setHeard] = useState(-1);
  const audio = recording.recording !== null;
  let at = -1;
  recording.lines.forEach((l, i) => {
    if (l.at <= heard) at = i;
  });
  return (
    <div className="reader-recording">
      {audio ? (
        <RecordingPlayer id={recording.recording!} seek={seek} onTime={setHeard} />
      ) : (
        <p className="type-small reader-muted">No audio kept for this one. The transcript stays.</p>
      )}
      {recording.summary && <Markdown source={recording.summary} />}
      <h3 className="type-label">Transcript</h3>
      {recording.lines.length === 0 ? (
        <p className="type-small reader-muted">Nothing was transcribed.</p>
      ) : (
        <ol className="reader-transcript">
          {recording.lines.map((line, i) => (
            <li key={i} aria-current={audio && i === at ? "true" : undefined}>
              {audio ? (
                <button type="button" className="reader-line" title="Play from here" onClick={() => setSeek(line.at)}>
                  {line.text}
                </button>
              ) : (
                <span className="reader-line">{line.text}</span>
              )}
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}

function RecapLine({ path }: { path: string }) {
  const entry = useRecapAudio(path);
  if (entry.state.phase === "working") return <p className="type-small reader-muted">Wemi is still reading this recap out loud.</p>;
  const audio = recapAudioPath(path);
  return audio ? <RecapPlayer path={audio} /> : null;
}

function RenameForm({ note, close, done }: { note: IndexedNote; close: () => void; done: (path: string) => void }) {
  const { toast } = useApp();
  const [name, setName] = useState((note.path.split("/").pop() ?? "").replace(/\.md$/i, ""));
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const warnings = useMemo(() => renameWarnings({ path: note.path, markdown: note.content, backlinks: note.backlinks }), [note]);
  const submit = async () => {
    const checked = noteNameProblem(name);
    if ("problem" in checked) return setError(checked.problem);
    setBusy(true);
    try {
      const renamed = await renameNote(note.path, checked.name);
      toast(renamed.toast);
      done(renamed.path);
    } catch (e) {
      setError(message(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <FormDialog open onClose={close} title={`Rename ${note.title}`} submitLabel="Rename" onSubmit={() => void submit()} busy={busy} disabled={name.trim() === ""}>
      <Field label="New name" error={error ?? undefined}>
        <Input value={name} onChange={(e) => (setName(e.target.value), setError(null))} />
      </Field>
      {warnings.map((w) => (
        <p key={w} className="type-small reader-warning">
          {w}
        </p>
      ))}
    </FormDialog>
  );
}

export function NoteReader({ path, full, reload }: { path: string; full: boolean; reload: () => void }) {
  const { toast } = useApp();
  const [, setParams] = useSearchParams();
  const incognito = useIncognito();
  const live = useRecording();
  const [version, setVersion] = useState(0);
  const [loaded, retry] = useNote(path, version);
  const [mode, setMode] = useState<"none" | "rename" | "delete">("none");
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => {
    setMode("none");
    setProblem(null);
  }, [path]);

  const go = (patch: Record<string, string | null>) =>
    setParams(
      (p) => {
        const next = new URLSearchParams(p);
        for (const [k, v] of Object.entries(patch)) {
          if (v === null) next.delete(k);
          else next.set(k, v);
        }
        return next;
      },
      { replace: true },
    );

  if (loaded.state === "loading") return <Skeleton className="reader-loading" />;
  if (loaded.state === "none") return <EmptyState title="No notes folder yet" body="Choose your notes folder in Settings to read your notes here." />;
  if (loaded.state === "failed")
    return <EmptyState title="That note could not be read" body={loaded.message} action={<Button onClick={retry}>Retry</Button>} />;

  const { note, library, paths, recording, recap, tracked } = loaded;
  const livePath = live.status !== "idle" || live.summarising ? live.notePath ?? live.saved?.path ?? null : null;
  const lock = noteLock(note.path, { incognito, recording: livePath ? { path: livePath, summarising: live.summarising } : null, tracked: () => tracked });

  const reveal = () =>
    vaultReveal(note.path, "reveal").catch((e: unknown) => toast(e instanceof Error && e.message ? e.message : platformWording("Couldn't show that note in Finder")));

  const remove = async () => {
    setBusy(true);
    try {
      await deleteNoteAndAudio(note.path, { recordingOf: readRecordingNote, deleteAudio });
      toast(`Deleted ${note.title}`);
      go({ note: null });
      reload();
    } catch (e) {
      setProblem(message(e));
    } finally {
      setBusy(false);
    }
  };

  const openLink = (e: MouseEvent) => {
    const link = (e.target as Element).closest?.(".wikilink[data-note]");
    if (!link) return;
    e.stopPropagation();
    const target = link.getAttribute("data-note") ?? "";
    const resolved = resolveWikilink(target, note.path, paths);
    if (resolved) go({ note: resolved });
  };

  return (
    <article className="reader" aria-label={note.title}>
      <div className="reader-bar" role="toolbar" aria-label="Note">
        {full ? (
          <Button size="sm" variant="ghost" onClick={() => go({ full: null })}>
            Back to library
          </Button>
        ) : (
          <Button size="sm" variant="ghost" className="reader-back-narrow" onClick={() => go({ note: null })}>
            Back to list
          </Button>
        )}
        {!full && (
          <Button size="sm" variant="ghost" onClick={() => go({ full: "1" })}>
            Full screen
          </Button>
        )}
        <span className="reader-bar-gap" />
        <Button size="sm" variant="outline" disabled={lock !== null} title={lock ?? undefined} onClick={() => setMode("rename")}>
          Rename
        </Button>
        <Button size="sm" variant="outline" disabled={lock !== null} title={lock ?? undefined} onClick={() => setMode("delete")}>
          Delete
        </Button>
        <Button size="sm" variant="outline" onClick={() => void reveal()}>
          {platformWording("Show in Finder")}
        </Button>
      </div>
      {mode === "delete" && (
        <InlineConfirm
          question={`Delete ${note.title}?`}
          detail={problem ?? deleteDetail(note.path, note.backlinks.length, recording !== null)}
          confirmLabel="Delete note"
          busy={busy}
          onConfirm={() => void remove()}
          onKeep={() => setMode("none")}
        />
      )}
      {mode === "rename" && (
        <RenameForm
          note={note}
          close={() => setMode("none")}
          done={(to) => {
            setMode("none");
            go({ note: to });
            setVersion((v) => v + 1);
            reload();
          }}
        />
      )}
      <h2 className="type-title reader-title">{note.title}</h2>
      <p className="type-small reader-facts">{factsLine(library, recording)}</p>
      {recap && <RecapLine path={note.path} />}
      <MakeCardArea unit={library.unit} week={library.week} source={note.title}>
        {recording ? (
          <RecordingBody recording={recording} />
        ) : (
          <div className="reader-body" onClickCapture={openLink}>
            <Markdown source={bodyOf(note.content, note.title)} />
          </div>
        )}
      </MakeCardArea>
      {lock && <p className="type-small reader-lock">{lock}</p>}
      <section className="reader-backlinks" aria-label="Backlinks">
        <h3 className="type-label">
          Backlinks <span className="num">{note.backlinks.length}</span>
        </h3>
        {note.backlinks.length === 0 ? (
          <p className="type-small reader-muted">No other note links to this one. Add a wikilink and it shows up here.</p>
        ) : (
          <ul>
            {note.backlinks.map((b) => (
              <li key={b.path}>
                <button type="button" className="reader-backlink type-body-strong" onClick={() => go({ note: b.path })}>
                  {b.title}
                </button>
                <p className="type-small reader-muted">{b.context.replace(/\[\[([^\]|]+)(?:\|([^\]]+))?\]\]/g, (_m, target: string, alias?: string) => alias ?? target)}</p>
              </li>
            ))}
          </ul>
        )}
      </section>
    </article>
  );
}
