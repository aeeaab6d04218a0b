// The class session: one lecture or tutorial of a unit's week, the material on the left and the
// student's writing on the right. Typing is kept in the session store 400 ms after the last change
// (and on leaving), and "Save" files the session folder, after which the store's sync writes the files.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { useLocation } from "react-router";
import { routePaths } from "../frame";
import {
  Button,
  copyText,
  EmptyState,
  Markdown,
  platformWording,
  isSecureWebAddress,
  openExternal,
  saveBytesFile,
  useApp,
  useCanvasSite,
  useAssistantOpen,
  useFocusLease,
} from "../frame";
import { courseTree, readMaterialsIndex, saveMaterial, folderOfKind } from "../courses";
import { createSession, DocumentViewer, documentPageText, extensionOf, LECTURES_DIR, listUnitOriginals, quietly, readNotesFile, splitFrontMatter, TUTORIALS_DIR, weekFolder } from "../notes";
import { AddRecordingForm, dictation, lectureRecorder, speechErrorText, type SpeechHandle, type SpeechErrorCode } from "../speech";
import {
  exportMade,
  EXPORT_FORMATS,
  getSession,
  MADE,
  MADE_KINDS,
  makeFromClass,
  makeRefusal,
  materialRole,
  NO_PROVIDER,
  onSessionsChange,
  patchSession,
  sessionSyncProblem,
  toldFor,
  type ClassSession,
  type DocRef,
  type ExportFormat,
  type MadeKind,
  type SessionStageProps,
} from "../study";
import { nextRecapName, recapAudio, recapProgressText, voiceReadiness, useVoiceState } from "../voice";
import {
  autostartOf,
  autoStamp,
  bestFile,
  claimAutostart,
  documentHeading,
  insertStamp,
  makeFailure,
  readSplit,
  ROLE_LABELS,
  SPLIT_DEFAULT,
  SPLIT_LABEL,
  splitAfterKey,
  splitAtPointer,
  stampedParagraphs,
  storeSplit,
  transcriptSummary,
  weekFile,
  wordCount,
  type StampWord,
  type WeekFile,
} from "./rules";
import "./classes.css";

type Field = "notes" | "attempt" | "solution" | "review";
const FIELDS: Record<"lecture" | "tutorial", Field[]> = { lecture: ["notes"], tutorial: ["attempt", "solution", "review"] };
const KEEP_MS = 400;
const DECKS = ["pptx", "ppt", "key"];

type Recording = { title: string; url: string };
type Material = { state: "loading" } | { state: "ready"; files: WeekFile[]; recordings: Recording[]; canvas: "own" | "off" | "ready" | "error" };

// The week's files: the student's own in the week folder and, with Canvas, the week's Canvas files.
function useWeekFiles(unit: string, week: number, stream: "lecture" | "tutorial", canvasOn: boolean, desktop: boolean, reload: number): Material {
  const [material, setMaterial] = useState<Material>({ state: "loading" });
  useEffect(() => {
    let live = true;
    setMaterial({ state: "loading" });
    void (async () => {
      const files: WeekFile[] = [];
      const recordings: Recording[] = [];
      const prefix = `${unit}/${stream === "lecture" ? LECTURES_DIR : TUTORIALS_DIR}/${weekFolder(week).dir}/`;
      const own = desktop ? await quietly(() => listUnitOriginals(unit), []).catch(() => []) : [];
      for (const f of own) if (f.path.startsWith(prefix) && !f.path.slice(prefix.length).includes("/")) files.push(weekFile({ name: f.name, path: f.path }));
      let canvas: "own" | "off" | "ready" | "error" = canvasOn ? "ready" : "off";
      if (canvasOn && desktop) {
        try {
          const tree = await courseTree(unit);
          const index = await readMaterialsIndex().catch(() => ({ version: 1 as const, files: {} as Record<string, { name: string; path: string }> }));
          for (const m of tree.modules.filter((m) => m.week === week))
            for (const item of m.items) {
              const url = item.externalUrl ?? item.htmlUrl;
              if (materialRole(item.title) === "recording" && url && isSecureWebAddress(url)) recordings.push({ title: item.title, url });
              for (const id of item.fileIds) {
                if (files.some((f) => f.fileId === id)) continue;
                const saved = index.files[`${unit}:${id}`];
                const name = saved?.name ?? item.title;
                const entry = weekFile({ name, path: saved?.path ?? null, fileId: id, folder: item.kind, title: item.title });
                files.push(entry);
              }
            }
        } catch (e) {
          const m = e instanceof Error ? e.message : String(e);
          canvas = /no current unit with code/i.test(m) ? "own" : /canvas token|desktop app/i.test(m) ? "off" : "error";
        }
      }
      if (live) setMaterial({ state: "ready", files, recordings, canvas });
    })();
    return () => {
      live = false;
    };
  }, [unit, week, stream, canvasOn, desktop, reload]);
  return material;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function ClassSessionScreen({ unit, week, stream, host }: SessionStageProps) {
  // The live lecture and tutorial screens narrow the frame to its essentials while shown.
  useFocusLease();
  const app = useApp();
  const desktop = app.live.desktop;
  const kind = stream;
  const [session, setSession] = useState<ClassSession>(() => getSession(unit, kind, week));
  const [texts, setTexts] = useState<Record<Field, string>>(() => ({ notes: session.notes, attempt: session.attempt, solution: session.solution, review: session.review }));
  const [transcript, setTranscript] = useState(session.transcript);
  const stored = useRef<Record<Field, string>>({ ...texts });
  // The session the texts on screen belong to: a change of week renders once with the old texts.
  const owner = useRef({ unit, kind, week });
  const [saving, setSaving] = useState(false);
  const [reload, setReload] = useState(0);
  const [picked, setPicked] = useState<DocRef | null>(kind === "lecture" ? session.slides : session.questions);
  const [auto, setAuto] = useState(true);
  const [page, setPage] = useState(1);
  const [pages, setPages] = useState<number | null>(null);
  const [thumbs, setThumbs] = useState(false);
  const [preview, setPreview] = useState(false);
  const [autoStampOn, setAutoStampOn] = useState(true);
  const [split, setSplit] = useState(readSplit);
  const [tab, setTab] = useState<"notes" | MadeKind | Field>(kind === "lecture" ? "notes" : "attempt");
  const [downloading, setDownloading] = useState(false);
  const problem = useSyncExternalStore(onSessionsChange, sessionSyncProblem, sessionSyncProblem);

  // A new unit, week or stream is another session.
  useEffect(() => {
    const s = getSession(unit, kind, week);
    owner.current = { unit, kind, week };
    setSession(s);
    const t = { notes: s.notes, attempt: s.attempt, solution: s.solution, review: s.review };
    setTexts(t);
    stored.current = { ...t };
    setTranscript(s.transcript);
    setPicked(kind === "lecture" ? s.slides : s.questions);
    setAuto(true);
    setPage(1);
    setTab(kind === "lecture" ? "notes" : "attempt");
  }, [unit, kind, week]);

  useEffect(() => onSessionsChange(() => setSession(getSession(unit, kind, week))), [unit, kind, week]);

  // Opened by the units list because this class is on: its recording starts, once per class.
  const location = useLocation();
  useEffect(() => {
    const asked = autostartOf(location.state, unit, week, kind);
    if (asked && claimAutostart(asked.unit, asked.start)) void lectureRecorder.start({ kind, unit, week });
  }, [unit, kind, week]);

  // Typing reaches the store 400 ms after the last change, and at once when the screen goes.
  const keepTexts = useCallback(() => {
    const o = owner.current;
    const changed: Partial<Record<Field, string>> = {};
    for (const f of FIELDS[o.kind]) if (texts[f] !== stored.current[f]) changed[f] = texts[f];
    if (Object.keys(changed).length === 0) return;
    stored.current = { ...stored.current, ...changed };
    patchSession(o.unit, o.kind, o.week, changed);
  }, [texts]);
  const keepRef = useRef(keepTexts);
  keepRef.current = keepTexts;
  useEffect(() => {
    const t = setTimeout(() => keepRef.current(), KEEP_MS);
    return () => clearTimeout(t);
  }, [texts]);
  useEffect(() => () => keepRef.current(), [unit, kind, week]);

  const canvasOn = app.live.canvasConfigured;
  const site = useCanvasSite();
  const courseId = app.units.find((u) => u.code === unit)?.courseId;
  const unitLink = site && courseId !== undefined && String(courseId) !== "" ? `${site.replace(/\/+$/, "")}/courses/${encodeURIComponent(String(courseId))}/modules` : null;
  const material = useWeekFiles(unit, week, kind, canvasOn, desktop, reload);
  const files = material.state === "ready" ? material.files : [];
  const best = bestFile(files, kind);
  const shownFile: WeekFile | null = picked ? (files.find((f) => f.path === picked.path) ?? weekFile({ name: picked.name, path: picked.path })) : auto ? (best ?? files.find((f) => f.path) ?? null) : null;
  const shown: DocRef | null = shownFile?.path ? { name: shownFile.name, path: shownFile.path } : null;
  // A tutorial's Solution tab shows the chosen solution file in place of the question sheet.
  const solutionView = kind === "tutorial" && tab === "solution";
  const solutionDoc = solutionView ? session.solutionFile : null;
  const screenFile: WeekFile | null = solutionView ? (solutionDoc ? (files.find((f) => f.path === solutionDoc.path) ?? weekFile(solutionDoc)) : null) : shownFile;
  const onScreen: DocRef | null = solutionDoc ?? shown;
  useEffect(() => setPage(1), [onScreen?.path]);
  // A stage the Study hub hosts takes the document's place beside the lecture notes: no page is on
  // screen then, so there is nothing to stamp, page through or ask about.
  const staged = kind === "lecture" && host?.stage != null;
  const visible: DocRef | null = staged ? null : onScreen;
  const word: StampWord = kind === "lecture" && shown && DECKS.includes(extensionOf(shown.name)) ? "Slide" : "Page";
  const paged = visible !== null && (pages ?? 0) >= 2;

  // The best file fills an empty record's document once it is on disk.
  useEffect(() => {
    if (!shown) return;
    const current = kind === "lecture" ? session.slides : session.questions;
    if (current?.path === shown.path) return;
    if (!current) patchSession(unit, kind, week, kind === "lecture" ? { slides: shown } : { questions: shown });
  }, [shown?.path]);

  const choose = async (file: WeekFile, forSolution = solutionView) => {
    if (!forSolution) setAuto(false);
    let path = file.path;
    if (!path && file.fileId) {
      setDownloading(true);
      try {
        const saved = await saveMaterial(file.fileId, unit, folderOfKind(kind));
        path = saved.relativePath;
        app.toast(`Saved to ${saved.relativePath}`);
        setReload((n) => n + 1);
      } catch (e) {
        app.toast(`Download failed: ${messageOf(e)}`);
        return;
      } finally {
        setDownloading(false);
      }
    }
    if (!path) return;
    const doc = { name: file.name, path };
    setPage(1);
    if (forSolution) {
      setSession(patchSession(unit, kind, week, { solutionFile: doc }));
      return;
    }
    setPicked(doc);
    if (kind === "lecture") {
      if (texts.notes.trim() !== "" && doc.path !== shown?.path) setTexts((t) => ({ ...t, notes: `${t.notes.replace(/\n+$/, "")}\n\n${documentHeading(doc.name)}\n\n` }));
      patchSession(unit, kind, week, { slides: doc });
    } else patchSession(unit, kind, week, { questions: doc });
  };

  const forgetPick = () => {
    if (solutionView) {
      setSession(patchSession(unit, kind, week, { solutionFile: null }));
      return;
    }
    setPicked(null);
    setAuto(false);
    patchSession(unit, kind, week, kind === "lecture" ? { slides: null } : { questions: null });
  };

  // Saving.
  const dirty = FIELDS[kind].some((f) => texts[f] !== stored.current[f]) || (kind === "lecture" && transcript !== session.transcript) || (!session.sessionPath && FIELDS[kind].some((f) => texts[f].trim() !== ""));
  const save = useCallback(async () => {
    setSaving(true);
    try {
      let dir = session.sessionPath;
      if (!dir) {
        try {
          dir = (await createSession(unit, kind, week)).path;
        } catch (e) {
          app.toast(`Session folder not created: ${messageOf(e)}`);
          return;
        }
      }
      const fields: Partial<ClassSession> = { sessionPath: dir };
      for (const f of FIELDS[kind]) fields[f] = texts[f];
      if (kind === "lecture") fields.transcript = transcript;
      stored.current = { ...texts };
      setSession(patchSession(unit, kind, week, fields));
    } finally {
      setSaving(false);
    }
  }, [session.sessionPath, texts, transcript, unit, kind, week, app]);
  const saveRef = useRef({ save, can: dirty || !session.sessionPath });
  saveRef.current = { save, can: dirty || !session.sessionPath };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === "s") {
        e.preventDefault();
        if (saveRef.current.can) void saveRef.current.save();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const stateText = dirty ? "Unsaved changes" : session.sessionPath ? "Filed" : "Not filed yet";
  const title = `Week ${week} ${kind}, ${unit}`;
  const turn = (by: number) => setPage((p) => Math.max(1, Math.min(pages ?? 1, p + by)));

  // Writing fields: paging keys, stamps by hand and auto-stamp.
  const onFieldKey = (field: Field) => (e: ReactKeyboardEvent<HTMLTextAreaElement>) => {
    const mod = e.ctrlKey || e.metaKey;
    if ((mod && e.key === "]") || (!mod && !e.shiftKey && !e.altKey && e.key === "PageDown")) {
      e.preventDefault();
      return turn(1);
    }
    if ((mod && e.key === "[") || (!mod && !e.shiftKey && !e.altKey && e.key === "PageUp")) {
      e.preventDefault();
      return turn(-1);
    }
    const el = e.currentTarget;
    const apply = (next: { text: string; caret: number }) => {
      e.preventDefault();
      setTexts((t) => ({ ...t, [field]: next.text }));
      requestAnimationFrame(() => el.setSelectionRange(next.caret, next.caret));
    };
    if (mod && e.key === "Enter" && visible) return apply(insertStamp(el.value, el.selectionStart, el.selectionEnd, page, word));
    if (e.key === "Enter" && !mod && !e.shiftKey && !e.altKey && !e.nativeEvent.isComposing && autoStampOn && paged && el.selectionStart === el.selectionEnd) {
      const next = autoStamp(el.value, el.selectionStart, page, word);
      if (next) apply(next);
    }
  };

  const field = (f: Field, label: string, placeholder: string) =>
    preview ? (
      <StampPreview text={texts[f]} onPage={(n) => setPage(n)} />
    ) : (
      <textarea
        className="input class-field"
        aria-label={label}
        placeholder={placeholder}
        value={texts[f]}
        onChange={(e) => setTexts((t) => ({ ...t, [f]: e.target.value }))}
        onKeyDown={onFieldKey(f)}
      />
    );

  // The divider.
  const body = useRef<HTMLDivElement>(null);
  const dragging = useRef(false);
  const onDividerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    dragging.current = true;
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const onDividerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (!dragging.current || !body.current) return;
    const box = body.current.getBoundingClientRect();
    setSplit(splitAtPointer(e.clientX, box.left, box.width));
  };
  const onDividerUp = () => {
    if (!dragging.current) return;
    dragging.current = false;
    storeSplit(split);
  };
  const onDividerKey = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    const next = splitAfterKey(split, e.key);
    if (next === null) return;
    e.preventDefault();
    setSplit(next);
    storeSplit(next);
  };

  const sessionFolderLine = session.sessionPath ? (
    <>
      <code>{session.sessionPath}</code> The session folder is in your notes.
    </>
  ) : kind === "lecture" ? (
    "Nothing is filed yet. Save or Make creates the folder, and your typing stays in the app until then."
  ) : (
    "Nothing is filed yet. Save makes the folder, and your typing stays in the app until then."
  );

  const flag = () => setSession(patchSession(unit, kind, week, { flagged: !session.flagged }));

  return (
    <div className="class-session" data-kind={kind}>
      <header className="class-head">
        {host?.nav ? <div className="class-nav">{host.nav}</div> : null}
        <h3 className="type-heading class-title">{title}</h3>
        {visible && pages ? (
          <span className="type-small class-page">
            {word} {page} of {pages}
          </span>
        ) : null}
        <span className="type-small class-state" title={session.sessionPath ?? undefined}>
          {stateText}
        </span>
        {kind === "tutorial" ? (
          <Button size="sm" variant={session.flagged ? "secondary" : "outline"} aria-pressed={session.flagged} title={`Flagged weeks go to the front of the Exams revision queue for ${unit}`} onClick={flag}>
            {session.flagged ? "Flagged for revision" : "Flag for revision"}
          </Button>
        ) : null}
        <details className="class-more">
          <summary className="btn" data-slot="button" data-variant="outline" data-size="sm">
            More
          </summary>
          <div className="class-more-menu" role="menu">
            <p className="type-small">{sessionFolderLine}</p>
            <button type="button" role="menuitem" onClick={forgetPick} disabled={solutionView ? !solutionDoc : !picked && !shown}>
              Pick another file
            </button>
            <button type="button" role="menuitemcheckbox" aria-checked={thumbs} title={`A strip of every ${word.toLowerCase()} under the document.`} onClick={() => setThumbs((t) => !t)}>
              Thumbnails
            </button>
            <button
              type="button"
              role="menuitemcheckbox"
              aria-checked={preview}
              title={kind === "lecture" ? "Read your notes back with every stamp a link to its slide." : "Read this field back with every stamp a link to its page."}
              onClick={() => setPreview((p) => !p)}
            >
              {kind === "lecture" ? "Preview notes" : "Preview"}
            </button>
            <button
              type="button"
              role="menuitemcheckbox"
              aria-checked={autoStampOn}
              title={platformWording(`Enter at the end of a paragraph writes [${word} N] when the ${word.toLowerCase()} has moved. ⌘Enter stamps by hand.`)}
              onClick={() => setAutoStampOn((a) => !a)}
            >
              Auto-stamp
            </button>
            {kind === "lecture" ? <RecordingsLinks recordings={material.state === "ready" ? material.recordings : []} unitLink={unitLink} /> : null}
          </div>
        </details>
        <Button size="sm" disabled={saving || (!dirty && !!session.sessionPath)} onClick={() => void save()}>
          {saving ? "Saving" : "Save"}
        </Button>
      </header>
      {host?.notice || problem ? (
        <div className="class-note">
          {host?.notice}
          {problem ? <p className="type-small class-problem">{problem}</p> : null}
        </div>
      ) : null}
      <div className="class-body" ref={body} style={{ gridTemplateColumns: `minmax(0, ${1 - split}fr) 8px minmax(0, ${split}fr)` }}>
        <section className="class-material" aria-label="Class material">
          {host?.tabs}
          {staged ? (
            host!.stage
          ) : (
            <>
              {files.length > 1 || (solutionView && files.length > 0) ? (
                <label className="type-small class-chooser">
                  <span>{solutionView ? "Solution file" : "File"}</span>
                  <select
                    className="input"
                    aria-label={solutionView ? "Solution file" : "File"}
                    value={screenFile?.key ?? ""}
                    onChange={(e) => {
                      const f = files.find((x) => x.key === e.target.value);
                      if (f) void choose(f);
                    }}
                  >
                    {!screenFile ? <option value="">{solutionView ? "Choose the solution file" : "Choose a file"}</option> : null}
                    {files.map((f) => (
                      <option key={f.key} value={f.key}>
                        {ROLE_LABELS[f.role] ? `${ROLE_LABELS[f.role]}: ${f.name}` : f.name}
                      </option>
                    ))}
                  </select>
                </label>
              ) : null}
              {downloading ? <p className="type-small">Downloading</p> : null}
              {onScreen ? (
                <DocumentViewer source={onScreen} page={page} onPage={setPage} onPageCount={setPages} thumbnails={thumbs} />
              ) : (
                <NoDocument material={material} kind={kind} week={week} onChoose={(f) => void choose(f)} />
              )}
            </>
          )}
        </section>
        <div
          className="class-divider"
          role="separator"
          aria-orientation="vertical"
          aria-label={SPLIT_LABEL}
          title={SPLIT_LABEL}
          aria-valuemin={24}
          aria-valuemax={62}
          aria-valuenow={Math.round(split * 100)}
          tabIndex={0}
          onPointerDown={onDividerDown}
          onPointerMove={onDividerMove}
          onPointerUp={onDividerUp}
          onKeyDown={onDividerKey}
          onDoubleClick={() => {
            setSplit(SPLIT_DEFAULT);
            storeSplit(SPLIT_DEFAULT);
          }}
        />
        <section className="class-writing" aria-label="Your writing">
          {kind === "lecture" ? (
            <LecturePane
              unit={unit}
              week={week}
              session={session}
              notes={texts.notes}
              field={field("notes", "My notes", "Type. Enter starts a new paragraph and stamps the slide when it has moved.")}
              transcript={transcript}
              setTranscript={setTranscript}
              shown={visible}
              page={page}
              paged={paged}
              word={word}
              tab={tab}
              setTab={setTab}
              onKeep={() => void save()}
            />
          ) : (
            <TutorialPane
              unit={unit}
              week={week}
              texts={texts}
              tab={tab as Field}
              setTab={setTab}
              field={field}
              solutionFile={session.solutionFile}
              solutionItems={files.filter((f) => f.role === "solution")}
              onSolution={(f) => void choose(f, true)}
              shown={onScreen}
              page={page}
            />
          )}
        </section>
      </div>
    </div>
  );
}

function RecordingsLinks({ recordings, unitLink }: { recordings: Recording[]; unitLink: string | null }) {
  const follow = (url: string) => void openExternal(url).catch(() => {});
  if (recordings.length)
    return (
      <>
        {recordings.map((r) => (
          <button key={r.url} type="button" role="menuitem" title="Recordings live in Echo360 and cannot be downloaded. Open it there and take notes here." onClick={() => follow(r.url)}>
            {recordings.length === 1 ? "Open the recording" : `Open ${r.title}`}
          </button>
        ))}
      </>
    );
  if (unitLink)
    return (
      <button type="button" role="menuitem" title="Recordings live in Echo360 and cannot be downloaded. Open one there and take notes here." onClick={() => follow(unitLink)}>
        Open the unit in Canvas
      </button>
    );
  return <p className="type-small">Recordings live in Echo360, through Canvas, and cannot be downloaded. Open one there and take notes here.</p>;
}

function NoDocument({ material, kind, week, onChoose }: { material: Material; kind: "lecture" | "tutorial"; week: number; onChoose: (f: WeekFile) => void }) {
  const two = String(week).padStart(2, "0");
  if (material.state === "loading") return <p className="type-small class-loading">Looking for this week's files…</p>;
  const canvasFiles = material.files.filter((f) => f.fileId);
  if (canvasFiles.length)
    return (
      <ul className="class-items">
        {canvasFiles.map((f) => (
          <li key={f.key}>
            <span>{f.name}</span>
            <Button size="sm" variant="outline" onClick={() => onChoose(f)}>
              Download
            </Button>
          </li>
        ))}
      </ul>
    );
  if (material.canvas === "error") return <EmptyState title="Canvas materials could not be loaded" body="Check your Canvas token in Settings, then open this week again." />;
  if (material.canvas === "own")
    return <EmptyState title={kind === "lecture" ? "Add your slides and files" : "Add your tutorial sheet and files"} body={`Put them in this week's folder of your notes, and they show here.`} />;
  const title = kind === "lecture" ? `No files in week ${two} yet` : `No tutorial files in week ${two} yet`;
  const body =
    material.canvas === "off"
      ? kind === "lecture"
        ? "Connect Canvas in Settings to pull your lecture slides, or write your notes here without them."
        : "Connect Canvas in Settings to pull the question sheet, or type your attempt here without it."
      : kind === "lecture"
        ? "Canvas has nothing filed under this week. Write your notes here anyway."
        : "Canvas has no tutorial sheet filed under this week. Type your attempt here anyway.";
  return <EmptyState title={title} body={body} />;
}

function StampPreview({ text, onPage }: { text: string; onPage: (n: number) => void }) {
  const blocks = stampedParagraphs(text);
  if (!blocks.length) return <p className="type-small">Nothing written yet.</p>;
  return (
    <div className="class-preview">
      {blocks.map((b, i) =>
        b.page !== null ? (
          <button key={i} type="button" className="class-preview-block" onClick={() => onPage(b.page!)} title={`Go to ${b.page}`}>
            <Markdown source={b.text} />
          </button>
        ) : (
          <div key={i} className="class-preview-block">
            <Markdown source={b.text} />
          </div>
        ),
      )}
    </div>
  );
}

// The ask about the slide on screen.
// A pane's title with its word count, and "Ask Wemi" when the assistant can answer.
function PaneHead({ title, words, askWemi }: { title: string; words: number; askWemi: ReturnType<typeof useAskWemi> }) {
  return (
    <div className="class-pane-head">
      <h4 className="type-body-strong">
        {title} <span className="type-small">{words} words</span>
      </h4>
      {!askWemi.hidden ? (
        <Button size="sm" variant="ghost" title={askWemi.title} onClick={() => void askWemi.ask()}>
          Ask Wemi
        </Button>
      ) : null}
    </div>
  );
}

function useAskWemi(unit: string, week: number, kind: "lecture" | "tutorial", shown: DocRef | null, page: number, word: StampWord, notes: string) {
  const opener = useAssistantOpen();
  const app = useApp();
  const paged = shown !== null;
  return {
    title: paged ? (kind === "lecture" ? "Ask Wemi about the slide on screen" : "Ask Wemi about the page on screen") : `Ask Wemi about ${unit} week ${week}`,
    hidden: !app.live.ai,
    ask: async () => {
      const text = shown ? await documentPageText(shown, page).catch(() => null) : null;
      const ext = shown ? extensionOf(shown.name) : "";
      const attachKind = ["pdf", "docx", "pptx", "xlsx", "csv"].includes(ext) ? ext : ["md", "txt"].includes(ext) ? "text" : ["png", "jpg", "jpeg", "gif", "webp"].includes(ext) ? "image" : null;
      opener.openAssistant({
        where: "panel",
        context: {
          label: shown ? `${unit} Week ${week}, ${word.toLowerCase()} ${page}` : `${unit} Week ${week} ${kind}`,
          unit,
          week,
          file: shown?.name ?? null,
          page: shown ? page : null,
          text,
          notesExcerpt: notes.slice(-2000),
        },
        attachments: shown && attachKind ? [{ name: shown.name, kind: attachKind, vaultPath: shown.path }] : [],
      });
    },
  };
}

interface LectureProps {
  unit: string;
  week: number;
  session: ClassSession;
  notes: string;
  field: React.ReactNode;
  transcript: string;
  setTranscript: (t: string | ((t: string) => string)) => void;
  shown: DocRef | null;
  page: number;
  paged: boolean;
  word: StampWord;
  tab: string;
  setTab: (t: "notes" | MadeKind) => void;
  onKeep: () => void;
}

function LecturePane({ unit, week, session, notes, field, transcript, setTranscript, shown, page, paged, word, tab, setTab, onKeep }: LectureProps) {
  const app = useApp();
  const askWemi = useAskWemi(unit, week, "lecture", shown, page, word, notes);
  const [running, setRunning] = useState<MadeKind | null>(null);
  const [failed, setFailed] = useState<{ text: string; access: boolean } | null>(null);
  const [told, setTold] = useState<Partial<Record<MadeKind, string>>>({});
  const stop = useRef<AbortController | null>(null);
  // The recap's sound is made after its script: its progress shows on Listen, and Stop ends it.
  const recapPath = session.generated.recap?.path ?? "";
  const recapSound = recapAudio.use(recapPath).state;
  const sounding = recapPath !== "" && recapSound.phase === "working";
  const voice = useVoiceState();
  const voiceNotice = voiceReadiness(voice);
  const connected = app.live.ai;
  const working: ClassSession = { ...session, notes };
  const ctxBase = { connected, page: shown && paged ? { source: shown, n: page, unit: word === "Slide" ? ("slide" as const) : ("page" as const) } : null };

  // Listen with a recap already made opens it; only "Make again" writes a new one.
  const make = async (kind: MadeKind, again = false) => {
    if (kind === "recap" && session.generated.recap && !again) {
      setTab("recap");
      return;
    }
    setFailed(null);
    const controller = new AbortController();
    stop.current = controller;
    setRunning(kind);
    try {
      const made = await makeFromClass(kind, working, {
        ...ctxBase,
        route: app.live.aiRoute ? { kind: app.live.aiRoute.kind } : null,
        signal: controller.signal,
        recapName: (dir) => nextRecapName(dir, async (p) => {
          const bytes = await readNotesFile(p);
          return bytes ? new TextDecoder().decode(bytes) : null;
        }),
      });
      if (!made) return;
      patchSession(unit, "lecture", week, { generated: { ...getSession(unit, "lecture", week).generated, [kind]: made.result }, ...(made.sessionPath ? { sessionPath: made.sessionPath } : {}) });
      setTold((t) => ({ ...t, [kind]: made.told }));
      setTab(kind);
      if (kind === "recap" && made.result.path && !voiceNotice) void recapAudio.make({ scriptPath: made.result.path, text: splitFrontMatter(made.result.text).body });
    } catch (e) {
      if (controller.signal.aborted) return;
      setFailed(makeFailure(e));
    } finally {
      setRunning(null);
      stop.current = null;
    }
  };

  const itemHelp = (kind: MadeKind) => {
    const refusal = makeRefusal(kind, working, ctxBase);
    if (refusal) return refusal;
    const r = session.generated[kind];
    if (!r) return MADE[kind].help;
    const when = new Date(r.at).toLocaleString("en-AU", { day: "numeric", month: "short", hour: "numeric", minute: "2-digit" });
    return kind === "flashcards" ? `Made ${when}. Making them again files a new set.` : `Made ${when}. Making it again replaces ${r.file} and keeps the old one in versions.`;
  };
  const item = (kind: MadeKind, label: string = MADE[kind].label) => {
    const refusal = makeRefusal(kind, working, ctxBase);
    return (
      <Button key={kind} size="sm" variant="outline" disabled={running !== null || refusal !== null || (kind === "recap" && sounding)} title={itemHelp(kind)} onClick={() => void make(kind)}>
        {running === kind ? (kind === "recap" ? "Writing the recap" : `Making ${kind}`) : kind === "recap" && sounding ? "Making the audio" : label}
      </Button>
    );
  };
  const made = MADE_KINDS.filter((k) => session.generated[k]);

  return (
    <div className="class-pane">
      <PaneHead title={`Week ${week} notes`} words={wordCount(notes)} askWemi={askWemi} />
      <div className="class-make" role="group" aria-label="Make from this class">
        <span className="type-small">Make from this class</span>
        {item("clean")}
        {item("summary")}
        {voiceNotice && !session.generated.recap ? <span className="type-small">{voiceNotice.text}</span> : item("recap")}
        <details className="class-make-more">
          <summary className="btn" data-slot="button" data-variant="outline" data-size="sm">
            Make more
          </summary>
          <div className="class-make-menu">{(["flashcards", "practice", "missed"] as const).map((k) => item(k))}</div>
        </details>
        {running || sounding ? (
          <Button
            size="sm"
            variant="ghost"
            onClick={() => {
              stop.current?.abort();
              if (sounding) recapAudio.stop(recapPath);
            }}
          >
            Stop
          </Button>
        ) : null}
      </div>
      {sounding && recapSound.phase === "working" ? (
        <p className="type-small class-recap-progress" role="status">
          {recapProgressText(recapSound)}
        </p>
      ) : recapPath !== "" && recapSound.phase === "failed" ? (
        <p className="type-small class-recap-progress" role="status">
          {recapSound.message}
        </p>
      ) : null}
      {!connected ? (
        <p className="type-small class-off">
          {NO_PROVIDER.replace(/\.$/, "")}, so Make stays switched off. <a href={`#${routePaths.settings("ai")}`}>Add your API key in Settings</a>
        </p>
      ) : null}
      {failed ? (
        <p className="type-small class-failed" role="alert">
          {failed.text}{" "}
          {failed.access ? <a href={`#${routePaths.settings("ai")}`}>Open AI settings</a> : null}{" "}
          <Button size="xs" variant="ghost" onClick={() => setFailed(null)}>
            Dismiss
          </Button>
        </p>
      ) : null}
      <div className="class-tabs" role="tablist">
        <button type="button" role="tab" aria-selected={tab === "notes"} onClick={() => setTab("notes")}>
          Notes
        </button>
        {made.map((k) => (
          <button key={k} type="button" role="tab" aria-selected={tab === k} onClick={() => setTab(k)}>
            {MADE[k].tab}
          </button>
        ))}
      </div>
      {tab === "notes" || !session.generated[tab as MadeKind] ? (
        field
      ) : (
        <MadeView
          unit={unit}
          week={week}
          kind={tab as MadeKind}
          session={session}
          told={told[tab as MadeKind]}
          onAgain={() => void make(tab as MadeKind, true)}
          busy={running !== null}
          held={tab === "recap" && sounding}
        />
      )}
      <TranscriptSection unit={unit} week={week} session={session} transcript={transcript} setTranscript={setTranscript} onKeep={onKeep} stamp={paged ? `[${word} ${page}] ` : ""} />
    </div>
  );
}

// `held`: the result cannot be made again yet (a recap whose sound is still being made: a new script
// now would leave the sound reading the old one).
function MadeView({ unit, week, kind, session, told, onAgain, busy, held }: { unit: string; week: number; kind: MadeKind; session: ClassSession; told?: string; onAgain: () => void; busy: boolean; held: boolean }) {
  const app = useApp();
  const r = session.generated[kind]!;
  const body = splitFrontMatter(r.text).body;
  const download = async (format: ExportFormat) => {
    const file = exportMade(unit, week, kind, r, format);
    const f = EXPORT_FORMATS.find((x) => x.id === format)!;
    try {
      await saveBytesFile(file.bytes, { fileName: file.name, kind: { name: f.label, extension: format }, mediaType: file.mime });
    } catch (e) {
      app.toast(messageOf(e));
    }
  };
  return (
    <div className="class-made" data-kind={kind}>
      <div className="class-made-actions">
        <Button size="sm" variant="outline" onClick={() => void copyText(r.text).then((ok) => ok && app.toast("Copied to the clipboard"))}>
          Copy
        </Button>
        {EXPORT_FORMATS.map((f) => (
          <Button key={f.id} size="sm" variant="outline" title={f.help} onClick={() => void download(f.id)}>
            {`Download ${f.label}`}
          </Button>
        ))}
        <Button size="sm" variant="ghost" disabled={busy || held} onClick={onAgain}>
          {busy ? "Making" : "Make again"}
        </Button>
      </div>
      <p className="type-small class-told">{told ?? toldFor(kind, r)}</p>
      {r.from?.leftOut ? <p className="type-small">{r.from.leftOut}</p> : null}
      <Markdown className="class-made-body" source={body} />
    </div>
  );
}

interface TranscriptProps {
  unit: string;
  week: number;
  session: ClassSession;
  transcript: string;
  setTranscript: LectureProps["setTranscript"];
  onKeep: () => void;
  stamp: string;
}

function TranscriptSection({ unit, week, session, transcript, setTranscript, onKeep, stamp }: TranscriptProps) {
  const [adding, setAdding] = useState(false);
  const [can, setCan] = useState<string | null>(null);
  const [handle, setHandle] = useState<SpeechHandle | null>(null);
  const [partial, setPartial] = useState("");
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void dictation
      .availability()
      .then((a) => live && setCan(a))
      .catch(() => live && setCan("not_supported"));
    return () => {
      live = false;
    };
  }, []);
  useEffect(() => () => void handle?.stop(), [handle]);
  const canRecord = can !== null && can !== "not_supported";
  const blocked = can !== null && can !== "available" && can !== "not_supported";
  const record = async () => {
    if (handle) {
      await handle.stop();
      setHandle(null);
      setPartial("");
      return;
    }
    setError(null);
    try {
      const h = await dictation.start({
        onSegment: (s) => {
          if (!s.final) return setPartial(s.text);
          setPartial("");
          setTranscript((t) => `${t.replace(/\n+$/, "")}${t.trim() ? "\n" : ""}${stamp}${s.text.trim()}`);
        },
        onError: (code: SpeechErrorCode) => {
          setError(`Transcription could not start: ${speechErrorText(code)}`);
          setHandle(null);
        },
      });
      setHandle(h);
    } catch (e) {
      setError(`Transcription could not start: ${messageOf(e)}`);
    }
  };
  const kept = transcript === session.transcript && !!session.sessionPath;
  const words = wordCount(transcript);
  const stateLine = transcript === "" && session.transcript !== "" ? "Emptied. Save replaces transcript.md." : kept && words ? "Kept in transcript.md" : "Held in the app until you keep it";
  return (
    <details className="class-transcript">
      <summary className="type-small">{transcriptSummary({ listening: !!handle, words, kept, canRecord })}</summary>
      {canRecord ? (
        <Button
          size="sm"
          variant="outline"
          disabled={blocked}
          title={handle ? "Stop recording" : platformWording("Record: transcribe the lecture on this Mac. Audio is never sent anywhere.")}
          onClick={() => void record()}
        >
          {handle ? "Stop" : "Record"}
        </Button>
      ) : null}
      {error ? <p className="type-small" role="alert">{error}</p> : null}
      {handle ? (
        <>
          <p className="class-live">
            {transcript}
            {partial ? <span className="class-partial"> {partial}</span> : null}
          </p>
          <p className="type-small">{platformWording("Audio stays on this Mac and is never sent anywhere. Check your unit's rules before recording a lecture.")}</p>
        </>
      ) : (
        <>
          <textarea
            className="input class-field"
            aria-label="Transcript"
            placeholder={canRecord ? "Press Record, or paste a transcript here." : "Paste a transcript here."}
            value={transcript}
            onChange={(e) => setTranscript(e.target.value)}
          />
          <div className="class-transcript-actions">
            <Button size="sm" variant="outline" onClick={onKeep}>
              Keep
            </Button>
            <Button size="sm" variant="ghost" onClick={() => setTranscript("")}>
              Discard
            </Button>
            <span className="type-small">{stateLine}</span>
            <Button size="sm" variant="ghost" aria-expanded={adding} onClick={() => setAdding((a) => !a)}>
              Add a recording
            </Button>
          </div>
          {adding ? <AddRecordingForm className="class-add-recording" fixed={{ kind: "lecture", unit, week }} onDone={() => setAdding(false)} onCancel={() => setAdding(false)} /> : null}
        </>
      )}
    </details>
  );
}

function TutorialPane({
  unit,
  week,
  texts,
  tab,
  setTab,
  field,
  solutionFile,
  solutionItems,
  onSolution,
  shown,
  page,
}: {
  unit: string;
  week: number;
  texts: Record<Field, string>;
  tab: Field;
  setTab: (f: Field) => void;
  field: (f: Field, label: string, placeholder: string) => React.ReactNode;
  solutionFile: DocRef | null;
  solutionItems: WeekFile[];
  onSolution: (f: WeekFile) => void;
  shown: DocRef | null;
  page: number;
}) {
  const askWemi = useAskWemi(unit, week, "tutorial", shown, page, "Page", texts.attempt);
  const total = wordCount(texts.attempt) + wordCount(texts.solution) + wordCount(texts.review);
  const current: Field = tab === "solution" || tab === "review" ? tab : "attempt";
  return (
    <div className="class-pane">
      <PaneHead title={`Week ${week} tutorial`} words={total} askWemi={askWemi} />
      <div className="class-tabs" role="tablist">
        {(
          [
            ["attempt", "My attempt"],
            ["solution", "Solution"],
            ["review", "Went wrong"],
          ] as const
        ).map(([f, label]) => (
          <button key={f} type="button" role="tab" aria-selected={current === f} onClick={() => setTab(f)}>
            {label}
          </button>
        ))}
      </div>
      {current === "attempt" ? (
        <>
          {field("attempt", "My attempt", "Your working, before you look at the solution.")}
          <p className="type-small">Your working. Nothing in the app rewrites this field.</p>
        </>
      ) : current === "solution" ? (
        <>
          {solutionFile ? (
            <p className="type-small">{`The released solution is on the left, filed at ${solutionFile.path}`}</p>
          ) : solutionItems.length ? (
            <ul className="class-items">
              {solutionItems.map((f) => (
                <li key={f.key}>
                  <span>{f.name}</span>
                  <Button size="sm" variant="outline" onClick={() => onSolution(f)}>
                    {f.path ? "Open" : "Download"}
                  </Button>
                </li>
              ))}
            </ul>
          ) : (
            <p className="type-small">Tutors post solutions after the class. Paste it in when it lands, or download it here once Canvas has it.</p>
          )}
          {field("solution", "Solution notes", "Paste the worked solution, or write out the steps as the tutor gave them.")}
        </>
      ) : (
        <>
          {field("review", "Where I went wrong", "The step you missed, the rule you misread, the thing to check next time.")}
          <p className="type-small">Exams shows this first when it builds your revision queue.</p>
        </>
      )}
    </div>
  );
}

