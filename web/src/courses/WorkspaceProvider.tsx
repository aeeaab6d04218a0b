import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useApp } from "../frame";
import {
  absoluteVaultPath,
  addFileToWorkspace,
  extractText,
  listWorkspaceFiles,
  readWorkspace,
  snapshotDraft,
  watchWorkspace,
  writeDraft,
  writeWorkspaceRubric,
  writeWorkspaceState,
  type ListedFile,
  type MarkingRunEntry,
  type Rubric,
  type SnapshotEntry,
  type WorkspaceDetails,
  type WorkspaceState,
} from "../notes";
import { saveToWorkspace } from "./materials";
import { contextMeter, pastedFileName, type Extraction, type Meter } from "./workspaceModel";

// One open assessment workspace: the folder as read, the draft being written, the state being
// changed (include and label per file, outline, tasks, brainstorm, deliverables), a rubric being
// edited, and the files with their extracted text. Nothing here deletes or overwrites a file of the
// folder: files are added under free names, and saving keeps a snapshot of what it replaces.

export interface FileEntry extends ListedFile {
  label: string;
  include: boolean;
  chars: number;
  text: string;
  pages: number | null;
  truncated: boolean;
  extraction: Extraction;
}

export type MarkTargetChoice = { kind: "draft" } | { kind: "file"; path: string } | null;

export interface WorkspaceValue {
  workspace: WorkspaceDetails;
  // The rubric being edited, else the saved one.
  rubric: Rubric | null;
  editingRubric: boolean;
  files: FileEntry[];
  draft: string;
  savedDraft: string;
  snapshots: SnapshotEntry[];
  // Snapshots taken since the workspace was opened, with the draft each kept, for the diff.
  freshSnapshots: ReadonlyMap<string, string>;
  runs: MarkingRunEntry[];
  state: WorkspaceState;
  meter: Meter;
  dirty: boolean;
  saving: boolean;
  setDraft(text: string): void;
  patchOverlay(patch: Partial<WorkspaceState>): void;
  editRubric(rubric: Rubric | null): void;
  // `failed` carries the sentences of files that could not even be read, told with the rest.
  addDroppedFiles(files: readonly { name: string; bytes: Uint8Array }[], failed?: readonly string[]): Promise<void>;
  addPastedText(text: string): Promise<void>;
  addCanvasFile(fileId: string, name: string): Promise<void>;
  setFileLabel(rel: string, label: string): void;
  setFileInclude(rel: string, on: boolean): void;
  removeFile(rel: string): void;
  save(): Promise<void>;
  takeSnapshot(): Promise<void>;
  reload(): Promise<void>;
  refreshFiles(): Promise<void>;
  setMarkTarget(target: MarkTargetChoice): void;
}

const Context = createContext<WorkspaceValue | null>(null);

export function useWorkspace(): WorkspaceValue {
  const value = useContext(Context);
  if (!value) throw new Error("useWorkspace must be used inside WorkspaceProvider");
  return value;
}

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));
const REFRESH_DELAY_MS = 250;

interface Read {
  extraction: Extraction;
  chars: number;
  text: string;
  pages: number | null;
  truncated: boolean;
  kind: ListedFile["kind"];
  mtime: number | null;
}

export function WorkspaceProvider({ unit, name, children, fallback, failed }: { unit: string; name: string; children: ReactNode; fallback?: ReactNode; failed: (error: string) => ReactNode }) {
  const app = useApp();
  const toastRef = useRef(app.toast);
  toastRef.current = app.toast;
  const ref = useMemo(() => ({ unit, name }), [unit, name]);
  const [doc, setDoc] = useState<WorkspaceDetails | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [draft, setDraft] = useState("");
  const [savedDraft, setSavedDraft] = useState("");
  const [state, setState] = useState<WorkspaceState | null>(null);
  const [stateDirty, setStateDirty] = useState(false);
  const [editing, setEditing] = useState<Rubric | null>(null);
  const [saving, setSaving] = useState(false);
  const [listed, setListed] = useState<ListedFile[]>([]);
  const [reads, setReads] = useState<Map<string, Read>>(new Map());
  const [hidden, setHidden] = useState<Set<string>>(new Set());
  const [snapshots, setSnapshots] = useState<SnapshotEntry[]>([]);
  const [fresh, setFresh] = useState<Map<string, string>>(new Map());
  const reading = useRef(new Set<string>());

  const reload = useCallback(async () => {
    try {
      const d = await readWorkspace(ref);
      setDoc(d);
      setDraft(d.draft);
      setSavedDraft(d.draft);
      setState(d.state);
      setStateDirty(false);
      setEditing(null);
      setListed(d.files);
      setSnapshots(d.snapshots);
      setError(null);
    } catch (e) {
      setError(message(e));
    }
  }, [ref]);
  useEffect(() => void reload(), [reload]);

  const refreshFiles = useCallback(async () => {
    try {
      setListed(await listWorkspaceFiles(ref));
    } catch {
      // The list catches up on the next signal.
    }
  }, [ref]);

  // The folder's changes and the window's focus both refresh the list, once they have settled.
  const loaded = doc !== null;
  useEffect(() => {
    if (!loaded) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const soon = () => {
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => void refreshFiles(), REFRESH_DELAY_MS);
    };
    let stop: (() => void) | null = null;
    let live = true;
    watchWorkspace(ref, soon, REFRESH_DELAY_MS)
      .then((s) => (live ? (stop = s) : s()))
      .catch(() => {});
    window.addEventListener("focus", soon);
    return () => {
      live = false;
      stop?.();
      if (timer) clearTimeout(timer);
      window.removeEventListener("focus", soon);
    };
  }, [loaded, ref, refreshFiles]);

  // Every included file that is not read yet (or has changed since) is read.
  const read = useCallback(async (file: ListedFile) => {
    if (reading.current.has(file.rel)) return;
    reading.current.add(file.rel);
    setReads((m) => new Map(m).set(file.rel, { extraction: "pending", chars: 0, text: "", pages: null, truncated: false, kind: file.kind, mtime: file.mtime }));
    let next: Read;
    try {
      const r = await extractText(await absoluteVaultPath(file.path));
      next = { extraction: "done", chars: r.chars, text: r.text, pages: r.pages ?? null, truncated: r.truncated, kind: r.kind, mtime: file.mtime };
    } catch (e) {
      toastRef.current(`Could not read ${file.name}: ${message(e)}`);
      next = { extraction: "failed", chars: 0, text: "", pages: null, truncated: false, kind: file.kind, mtime: file.mtime };
    }
    reading.current.delete(file.rel);
    setReads((m) => new Map(m).set(file.rel, next));
  }, []);
  useEffect(() => {
    if (!state) return;
    for (const f of listed) {
      if (!state.include[f.rel]) continue;
      const r = reads.get(f.rel);
      if (!r || (r.extraction === "done" && r.mtime !== f.mtime)) void read(f);
    }
  }, [listed, state, reads, read]);

  const patchOverlay = useCallback((patch: Partial<WorkspaceState>) => {
    setState((s) => (s ? { ...s, ...patch } : s));
    setStateDirty(true);
  }, []);

  const setFileInclude = useCallback(
    (rel: string, on: boolean) => {
      setState((s) => {
        if (!s) return s;
        const include = { ...s.include };
        if (on) include[rel] = true;
        else delete include[rel];
        return { ...s, include };
      });
      setStateDirty(true);
      // A file that failed is read again when it is included again.
      if (on && reads.get(rel)?.extraction === "failed")
        setReads((m) => {
          const next = new Map(m);
          next.delete(rel);
          return next;
        });
    },
    [reads],
  );

  const setFileLabel = useCallback((rel: string, label: string) => {
    setState((s) => {
      if (!s) return s;
      const labels = { ...s.labels };
      const text = label.replace(/\s+/g, " ").slice(0, 40);
      if (text.trim()) labels[rel] = text;
      else delete labels[rel];
      return { ...s, labels };
    });
    setStateDirty(true);
  }, []);

  // The entry goes from the list with its include and label; the file stays in the folder.
  const removeFile = useCallback((rel: string) => {
    setState((s) => {
      if (!s) return s;
      const include = { ...s.include };
      const labels = { ...s.labels };
      delete include[rel];
      delete labels[rel];
      return { ...s, include, labels };
    });
    setStateDirty(true);
    setHidden((h) => new Set(h).add(rel));
  }, []);

  const setMarkTarget = useCallback(
    (target: MarkTargetChoice) => {
      if (!doc) return;
      const prefix = `${doc.dir}/`;
      const markTarget: WorkspaceState["markTarget"] =
        target === null ? null : target.kind === "draft" ? { kind: "draft" } : target.path.startsWith(prefix) ? { kind: "file", rel: target.path.slice(prefix.length) } : null;
      patchOverlay({ markTarget });
    },
    [doc, patchOverlay],
  );

  const addDroppedFiles = useCallback(
    async (list: readonly { name: string; bytes: Uint8Array }[], earlier: readonly string[] = []) => {
      const added: string[] = [];
      const failed: string[] = [];
      for (const f of list) {
        try {
          added.push((await addFileToWorkspace(ref, f.name, f.bytes)).path);
        } catch (e) {
          failed.push(`Could not add ${f.name}: ${message(e)}`);
        }
      }
      await refreshFiles();
      failed.push(...earlier);
      if (failed.length > 0) app.toast(failed.join(". "));
      else if (added.length === 1) app.toast(`Added ${added[0]}`);
      else if (added.length > 1) app.toast(`Added ${added.length} files to files/`);
    },
    [ref, refreshFiles, app],
  );

  const addPastedText = useCallback((text: string) => addDroppedFiles([{ name: pastedFileName(new Date()), bytes: new TextEncoder().encode(text) }]), [addDroppedFiles]);

  const addCanvasFile = useCallback(
    async (fileId: string, name: string) => {
      if (!doc) return;
      try {
        const r = await saveToWorkspace(doc.dir, fileId, name);
        app.toast(`Added ${r.path}`);
      } catch (e) {
        app.toast(`Could not add ${name}: ${message(e)}`);
      }
      await refreshFiles();
    },
    [doc, app, refreshFiles],
  );

  const dirty = draft !== savedDraft || stateDirty || editing !== null;
  const save = useCallback(async () => {
    if (!doc || !state) return;
    if (!dirty) return app.toast("Nothing to save");
    setSaving(true);
    const written: string[] = [];
    try {
      if (draft !== savedDraft) {
        const before = savedDraft;
        const r = await writeDraft(ref, draft);
        written.push(r.path);
        setSavedDraft(draft);
        if (r.snapshot) setFresh((m) => new Map(m).set(r.snapshot!, before));
      }
      if (editing) {
        const r = await writeWorkspaceRubric(ref, editing);
        written.push(r.path);
        setDoc((d) => (d ? { ...d, rubricData: editing, rubricCriteria: editing.criteria.length } : d));
        setEditing(null);
      }
      if (stateDirty) {
        written.push((await writeWorkspaceState(ref, state)).path);
        setStateDirty(false);
      }
      setSnapshots((await readWorkspace(ref)).snapshots);
      app.toast(written.length === 1 ? `Saved to ${written[0]}` : `Saved ${written.length} files in ${doc.dir}`);
    } catch (e) {
      app.toast(`Could not save: ${message(e)}`);
    } finally {
      setSaving(false);
    }
  }, [doc, state, dirty, draft, savedDraft, editing, stateDirty, ref, app]);

  const saveRef = useRef(save);
  saveRef.current = save;
  const dirtyRef = useRef(dirty);
  dirtyRef.current = dirty;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === "s") {
        e.preventDefault();
        if (dirtyRef.current) void saveRef.current();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const takeSnapshot = useCallback(async () => {
    try {
      if (draft !== savedDraft) await saveRef.current();
      const r = await snapshotDraft(ref);
      setSnapshots((await readWorkspace(ref)).snapshots);
      setFresh((m) => new Map(m).set(r.path, draft));
      app.toast(r.created ? "Snapshot taken" : "The draft has not changed since the last snapshot");
    } catch (e) {
      app.toast(message(e));
    }
  }, [draft, savedDraft, ref, app]);

  const files = useMemo<FileEntry[]>(() => {
    if (!state) return [];
    return listed
      .filter((f) => !hidden.has(f.rel) || state.include[f.rel])
      .map((f) => {
        const r = reads.get(f.rel);
        const include = state.include[f.rel] === true;
        return {
          ...f,
          kind: r?.kind ?? f.kind,
          label: state.labels[f.rel] ?? "",
          include,
          chars: r?.chars ?? 0,
          text: r?.text ?? "",
          pages: r?.pages ?? null,
          truncated: r?.truncated ?? false,
          extraction: include || r?.extraction === "done" ? (r?.extraction ?? "pending") : "idle",
        };
      });
  }, [listed, state, reads, hidden]);

  const rubric = editing ?? doc?.rubricData ?? null;
  const meter = useMemo(() => contextMeter({ brief: doc?.brief ?? "", rubric: doc?.rubric ?? "", draft }, files), [doc, draft, files]);

  const value = useMemo<WorkspaceValue | null>(
    () =>
      doc && state
        ? {
            workspace: doc,
            rubric,
            editingRubric: editing !== null,
            files,
            draft,
            savedDraft,
            snapshots,
            freshSnapshots: fresh,
            runs: doc.markingRuns,
            state,
            meter,
            dirty,
            saving,
            setDraft,
            patchOverlay,
            editRubric: setEditing,
            addDroppedFiles,
            addPastedText,
            addCanvasFile,
            setFileLabel,
            setFileInclude,
            removeFile,
            save,
            takeSnapshot,
            reload,
            refreshFiles,
            setMarkTarget,
          }
        : null,
    [doc, state, rubric, editing, files, draft, savedDraft, snapshots, fresh, meter, dirty, saving, patchOverlay, addDroppedFiles, addPastedText, addCanvasFile, setFileLabel, setFileInclude, removeFile, save, takeSnapshot, reload, refreshFiles, setMarkTarget],
  );

  if (error) return <>{failed(error)}</>;
  if (!value) return <>{fallback ?? null}</>;
  return <Context.Provider value={value}>{children}</Context.Provider>;
}
