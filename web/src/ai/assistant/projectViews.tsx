// The project screens of Wemi's page: the editor dialog, the header above a project's chat, the
// project's chats below an empty one, and the project panel in the side pane.
import { useEffect, useRef, useState, type DragEvent, type ReactNode } from "react";
import { AlertNotice, Button, Field, FormDialog, InlineConfirm, Input, Segmented, TONES, UnitCodeChip, courseServices, useApp, type Unit } from "../../frame";
import { DocumentViewer, listWorkspaces, sanitiseSegment, type ListedFile, type WorkspaceSummary } from "../../notes";
import { INCOGNITO_REFUSAL, projectPoints, removeProjectPoint, type ChatSummary } from "../chats";
import {
  INSTRUCTIONS_CHARS,
  NAME_CHARS,
  DESCRIPTION_CHARS,
  NEED_NAME,
  SAME_NAME,
  SOURCE_WORDING,
  addProjectFile,
  closedFileReason,
  createProject,
  listProjectFiles,
  refuseProjectFile,
  removeProject,
  updateProject,
  validateProject,
  validateRename,
  projectScope,
  type Project,
  type ProjectInput,
} from "../projects";
import { attachLimits, attachmentBytes, pagesWording, scopeMaterial, scopeRefusal, sizeWording, type ChatAttachment } from "../turn";
import { useAiPolicy } from "../policy";
import { useAssistant } from "./state";

// A choice among the student's units, with `empty` for none.
function UnitSelect({ units, value, onChange, empty }: { units: readonly Unit[]; value: string; onChange: (code: string) => void; empty: string }) {
  return (
    <select className="input" value={value} onChange={(e) => onChange(e.target.value)}>
      <option value="">{empty}</option>
      {units.map((u) => (
        <option key={u.code} value={u.code}>
          {u.name} ({u.label || u.code})
        </option>
      ))}
    </select>
  );
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));
export const INCOGNITO_NO_WRITE = "Incognito is on, so nothing is written to your notes.";

type FolderKind = "new" | "unit" | "assessment";

const FOLDER_CHOICES = [
  { value: "new" as const, label: "New folder" },
  { value: "unit" as const, label: "A unit's folder" },
  { value: "assessment" as const, label: "An assessment's" },
];

// The editor for a new project (project null) or an existing one.
export function ProjectEditor({ project, onClose }: { project: Project | null; onClose: () => void }) {
  const a = useAssistant();
  const app = useApp();
  const editing = project !== null;
  const [name, setName] = useState(project?.name ?? "");
  const [about, setAbout] = useState(project?.description ?? "");
  const [instructions, setInstructions] = useState(project?.instructions ?? "");
  const [kind, setKind] = useState<FolderKind>("new");
  const [unit, setUnit] = useState("");
  const [workspace, setWorkspace] = useState("");
  const [workspaces, setWorkspaces] = useState<WorkspaceSummary[] | null>(null);
  const [tried, setTried] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [removing, setRemoving] = useState(false);

  useEffect(() => {
    if (editing || kind !== "assessment" || workspaces !== null) return;
    let live = true;
    listWorkspaces()
      .then((list) => live && setWorkspaces(list))
      .catch(() => live && setWorkspaces([]));
    return () => {
      live = false;
    };
  }, [editing, kind, workspaces]);

  const units = app.units.map((u) => ({ code: u.code, label: u.label || u.code, name: u.name }));
  const chosen = workspaces?.find((w) => w.dir === workspace) ?? null;
  const input = (): ProjectInput => ({
    name,
    description: about,
    instructions,
    unit: unit || null,
    folder:
      kind === "new"
        ? { kind: "new" }
        : kind === "unit"
          ? { kind: "unit", unit }
          : { kind: "assessment", dir: workspace, unit: chosen?.unit ?? null, assessmentId: chosen?.canvasId ?? null },
  });
  const check = (): string | null => {
    if (editing) return validateRename(project.id, name, a.projects);
    if (kind === "assessment" && workspace === "") return validateProject({ ...input(), folder: { kind: "new" } }, a.projects, units) ?? "Choose an assessment folder.";
    return validateProject(input(), a.projects, units);
  };
  const nameProblem = tried ? [NEED_NAME, SAME_NAME].find((m) => m === check()) : undefined;

  const save = async () => {
    setTried(true);
    const found = check();
    setProblem(found);
    if (found) return;
    setSaving(true);
    try {
      if (editing) {
        await updateProject(project.id, { name, description: about, instructions });
        await a.refreshProjects();
        app.toast(a.project?.id === project.id ? "Saved. The next question uses it." : "Project saved");
      } else {
        const made = await createProject(input(), units);
        await a.refreshProjects();
        app.toast(`Made ${made.name}`);
        await a.enterProject(made);
      }
      onClose();
    } catch (error) {
      setProblem(messageOf(error));
    } finally {
      setSaving(false);
    }
  };

  const remove = async () => {
    if (!project) return;
    try {
      await removeProject(project.id);
      if (a.project?.id === project.id) await a.enterProject(null);
      await a.refreshProjects();
      app.toast(`${project.name} is off Wemi's list. Its folder is still in your notes.`);
      onClose();
    } catch (error) {
      setProblem(messageOf(error));
      setRemoving(false);
    }
  };

  const safe = sanitiseSegment(name.replace(/[\u0000-\u001f]/g, " ").trim() || "Project name", "Project");
  return (
    <FormDialog
      open
      onClose={onClose}
      title={editing ? "Edit project" : "New project"}
      description={editing ? undefined : "A project keeps chats, files and your instructions for Wemi together, in one folder in your notes."}
      submitLabel={saving ? "Saving" : editing ? "Save" : "Make project"}
      busy={saving}
      onSubmit={() => void save()}
      footerStart={
        editing && !removing ? (
          <Button variant="ghost" onClick={() => setRemoving(true)}>
            Remove project
          </Button>
        ) : undefined
      }
    >
      {removing && (
        <InlineConfirm
          question="Removing takes it off Wemi's list. The folder and every file in it stay in your notes, and its chats stay in Recent chats, outside any project, with their artifacts."
          confirmLabel="Remove"
          onConfirm={() => void remove()}
          onKeep={() => setRemoving(false)}
        />
      )}
      <Field label="Name" error={nameProblem}>
        <Input value={name} maxLength={NAME_CHARS} placeholder="FINC3600 Part 2 report" onChange={(e) => setName(e.target.value)} />
      </Field>
      <Field label="About it" hint="One line, for you. Optional.">
        <Input value={about} maxLength={DESCRIPTION_CHARS} onChange={(e) => setAbout(e.target.value)} />
      </Field>
      <Field label="Instructions for Wemi" hint="Wemi follows these in every chat in this project, where they fit the unit's rules. Optional.">
        <textarea className="input" rows={4} value={instructions} maxLength={INSTRUCTIONS_CHARS} placeholder="Answer as a tutor would. Cite the file and page." onChange={(e) => setInstructions(e.target.value)} />
      </Field>
      {editing ? (
        <div className="field">
          <span className="type-label field-label">Folder</span>
          <p className="type-small">{project.folder}</p>
          <p className="type-small field-hint">{SOURCE_WORDING[project.source]}. A project's folder does not move.</p>
        </div>
      ) : (
        <div className="field">
          <span className="type-label field-label">Folder</span>
          <Segmented label="Where the project works" options={FOLDER_CHOICES} value={kind} onChange={setKind} size="sm" />
          {kind === "new" && (
            <>
              <Field label="Unit this project is about">
                <UnitSelect units={app.units} value={unit} onChange={setUnit} empty="No unit" />
              </Field>
              <p className="type-small field-hint">
                Made at Wemi/Projects/{safe}, with a Knowledge folder for what you add. A unit here holds the project to that unit's AI switch.
              </p>
            </>
          )}
          {kind === "unit" && (
            <>
              <Field label="Unit">
                <UnitSelect units={app.units} value={unit} onChange={setUnit} empty="Choose a unit" />
              </Field>
              <p className="type-small field-hint">
                Wemi reads that unit's folder, its weeks and files included, and holds to the unit's AI switch. The folder of an assessment that allows no AI stays closed to Wemi.
              </p>
            </>
          )}
          {kind === "assessment" && (
            <>
              <Field label="Assessment folder">
                <select className="input" value={workspace} disabled={workspaces === null} onChange={(e) => setWorkspace(e.target.value)}>
                  <option value="">{workspaces === null ? "Reading your folders" : workspaces.length === 0 ? "No assessment folders yet" : "Choose an assessment"}</option>
                  {(workspaces ?? []).map((w) => (
                    <option key={w.dir} value={w.dir}>
                      {w.title} ({w.unit})
                    </option>
                  ))}
                </select>
              </Field>
              <p className="type-small field-hint">
                Wemi holds to the assessment's AI rule, and every answer in this project goes in its AI-use log. Make a folder for an assessment from its unit's Assessments tab.
              </p>
            </>
          )}
        </div>
      )}
      {problem && <AlertNotice title={problem} />}
    </FormDialog>
  );
}

// "just now", "<n> min ago", "<n> h ago", "<n> d ago", else day and short month.
export function chatAge(updated: string, now: Date): string {
  const at = new Date(updated);
  const ms = now.getTime() - at.getTime();
  if (Number.isNaN(ms)) return "";
  if (ms < 60_000) return "just now";
  if (ms < 3_600_000) return `${Math.floor(ms / 60_000)} min ago`;
  if (ms < 86_400_000) return `${Math.floor(ms / 3_600_000)} h ago`;
  if (ms < 7 * 86_400_000) return `${Math.floor(ms / 86_400_000)} d ago`;
  return at.toLocaleDateString("en-AU", { day: "numeric", month: "short" });
}

export function ProjectHeader({ project, onFiles, onEdit }: { project: Project; onFiles: () => void; onEdit: () => void }) {
  const app = useApp();
  return (
    <header className="wemi-project-head">
      <div className="wemi-project-title">
        <h2 className="type-heading">{project.name}</h2>
        {project.unit && <UnitCodeChip tone={app.unitTone(project.unit) ?? TONES[0]} code={project.unit} display={courseServices().displayCode} />}
        <span className="type-small">{SOURCE_WORDING[project.source]}</span>
        <span className="type-small wemi-project-folder">{project.folder}</span>
        <Button size="sm" variant="ghost" data-panel-opener="files" onClick={onFiles}>
          Files
        </Button>
        <Button size="sm" variant="ghost" onClick={onEdit}>
          Edit project
        </Button>
      </div>
      {project.description && <p className="type-small">{project.description}</p>}
    </header>
  );
}

export function ProjectChats({ project }: { project: Project }) {
  const a = useAssistant();
  const app = useApp();
  const chats = a.history.filter((c: ChatSummary) => c.project === project.id);
  const now = new Date();
  return (
    <section className="wemi-project-chats" aria-label="Chats in this project">
      <h3 className="type-small-strong">Chats in this project</h3>
      {chats.length === 0 ? (
        <p className="type-small">Chats you start here are kept with the project.</p>
      ) : (
        <ul>
          {chats.map((c) => (
            <li key={c.id}>
              <button type="button" className="wemi-project-chat" disabled={a.busy} onClick={() => void a.resume(c.id).catch((e: unknown) => app.toast(messageOf(e)))}>
                <span className="type-body-strong">{c.title}</span>
                <span className="type-small">{c.preview}</span>
                <span className="type-small">{chatAge(c.updated, now)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

const PAGE_TOKENS = 750;
const SEEN_TOKENS = 10_000;
const SEEN_PAGES = Math.round(SEEN_TOKENS / PAGE_TOKENS);

// How much of the project every question carries, as pages of the most it may carry.
export function seenWording(tokens: number): string {
  if (tokens <= 0) return "Nothing yet";
  const pages = pagesWording(tokens);
  return `${pages.charAt(0).toUpperCase()}${pages.slice(1)} of ${SEEN_PAGES}`;
}

function WhatWemiSees({ project, round }: { project: Project; round: number }) {
  const scope = projectScope(project);
  const refusal = scopeRefusal(scope);
  const [tokens, setTokens] = useState<number | null>(null);
  useEffect(() => {
    if (refusal) return;
    let live = true;
    setTokens(null);
    scopeMaterial(scope)
      .then((m) => live && setTokens(Math.ceil((m?.text.length ?? 0) / 4)))
      .catch(() => live && setTokens(0));
    return () => {
      live = false;
    };
    // The project and each re-read of the panel decide when to count again.
  }, [project, round, refusal?.message]);
  return (
    <section className="wemi-project-seen" aria-label="What Wemi can see">
      <h3 className="type-small-strong">What Wemi can see</h3>
      {refusal ? (
        <>
          <p className="type-body-strong">Nothing</p>
          <p className="type-small">{refusal.message} Nothing in this folder goes to Wemi, and a question here is not sent.</p>
        </>
      ) : (
        <>
          <p className="type-body-strong">{tokens === null ? "Counting" : seenWording(tokens)}</p>
          <div className="wemi-project-bar" aria-hidden="true">
            <span style={{ width: `${Math.min(100, ((tokens ?? 0) / SEEN_TOKENS) * 100)}%` }} />
          </div>
          <p className="type-small">
            Every question here carries the folder's file list and the text of what you add below. Wemi reads any other file only when a question needs it, and the answer says which.
          </p>
        </>
      )}
    </section>
  );
}

const SHOWN_KINDS = new Set(["pdf", "scanned", "docx", "sheet", "pptx", "text", "markdown", "image"]);

// The project in the side pane: what Wemi sees, its files, instructions and memory. Files dropped
// anywhere on it are copied into its Knowledge folder.
export function ProjectPanel({ project, onClose, onOpenFile, onEdit }: { project: Project; onClose: () => void; onOpenFile: (file: ListedFile) => void; onEdit: () => void }) {
  const a = useAssistant();
  const app = useApp();
  const [files, setFiles] = useState<ListedFile[] | null>(null);
  const [listError, setListError] = useState<string | null>(null);
  const [points, setPoints] = useState<string[]>([]);
  const [adding, setAdding] = useState(false);
  const [over, setOver] = useState(0);
  const [round, setRound] = useState(0);
  const picker = useRef<HTMLInputElement>(null);
  // Files inside assignment folders that the AI-use policy closes, with the policy's message.
  const [closed, setClosed] = useState<ReadonlyMap<string, string>>(new Map());
  const policy = useAiPolicy();

  useEffect(() => {
    let live = true;
    setFiles(null);
    setListError(null);
    listProjectFiles(project.folder)
      .then((list) => live && setFiles(list))
      .catch((error: unknown) => {
        if (!live) return;
        setFiles([]);
        setListError(messageOf(error));
      });
    projectPoints(project)
      .then((p) => live && setPoints(p))
      .catch(() => live && setPoints([]));
    return () => {
      live = false;
    };
  }, [project, round]);

  useEffect(() => {
    if (!files || files.length === 0) {
      setClosed(new Map());
      return;
    }
    let live = true;
    void Promise.all(files.map(async (f) => [f.path, await closedFileReason(f.path).catch(() => null)] as const)).then((reasons) => {
      if (live) setClosed(new Map(reasons.filter((r): r is readonly [string, string] => r[1] !== null)));
    });
    return () => {
      live = false;
    };
  }, [files, policy]);

  const add = async (list: readonly File[]) => {
    if (list.length === 0) return;
    if (a.incognito) {
      app.toast(INCOGNITO_NO_WRITE);
      return;
    }
    setAdding(true);
    const added: string[] = [];
    for (const file of list) {
      const refused = refuseProjectFile({ name: file.name, size: file.size, type: file.type });
      if (refused) {
        app.toast(refused);
        continue;
      }
      try {
        await addProjectFile(project.folder, { name: file.name, type: file.type, bytes: new Uint8Array(await file.arrayBuffer()) });
        added.push(file.name);
      } catch (error) {
        app.toast(messageOf(error));
      }
    }
    setAdding(false);
    if (added.length === 1) app.toast(`Added ${added[0]} to the project`);
    else if (added.length > 1) app.toast(`Added ${added.length} files to the project`);
    setRound((n) => n + 1);
  };

  const carriesFiles = (e: DragEvent) => !!e.dataTransfer?.types.includes("Files");
  const drop = {
    onDragEnter: (e: DragEvent) => {
      if (!carriesFiles(e)) return;
      e.preventDefault();
      setOver((n) => n + 1);
    },
    onDragLeave: (e: DragEvent) => {
      if (carriesFiles(e)) setOver((n) => Math.max(0, n - 1));
    },
    onDragOver: (e: DragEvent) => {
      if (carriesFiles(e)) e.preventDefault();
    },
    onDrop: (e: DragEvent) => {
      if (!carriesFiles(e)) return;
      e.preventDefault();
      setOver(0);
      void add([...(e.dataTransfer?.files ?? [])]);
    },
  };

  const forget = async (point: string) => {
    try {
      setPoints(await removeProjectPoint(project, point, new Date()));
    } catch (error) {
      app.toast(messageOf(error));
    }
  };

  return (
    <section className="wemi-project-panel" aria-label={project.name} {...drop}>
      <header className="wemi-pane-head">
        <h2 className="type-section">{project.name}</h2>
        <Button size="sm" variant="ghost" onClick={onClose}>
          Close the panel
        </Button>
      </header>
      <p className="type-small wemi-project-folder">{project.folder}</p>
      <WhatWemiSees project={project} round={round} />
      <h3 className="type-small-strong">Files</h3>
      <Button
        size="sm"
        disabled={adding || a.incognito}
        title={a.incognito ? INCOGNITO_NO_WRITE : "Copies files into this project's Knowledge folder"}
        onClick={() => picker.current?.click()}
      >
        {adding ? "Adding" : "Add files"}
      </Button>
      <input
        ref={picker}
        type="file"
        multiple
        hidden
        accept={attachLimits.accept.join(",")}
        onChange={(e) => {
          const list = [...(e.currentTarget.files ?? [])];
          e.currentTarget.value = "";
          void add(list);
        }}
      />
      {files === null ? (
        <p className="type-small">Reading the folder</p>
      ) : listError ? (
        <AlertNotice title={listError} />
      ) : files.length === 0 ? (
        <div className="wemi-project-empty">
          <p className="type-small-strong">No files yet</p>
          <p className="type-small">Drop files here, or add them, and Wemi reads them with every question in this project.</p>
        </div>
      ) : (
        <ul className="wemi-project-files">
          {files.map((f) => {
            const sub = f.rel.includes("/") ? f.rel.slice(0, f.rel.lastIndexOf("/")) : "";
            const shown = SHOWN_KINDS.has(f.kind);
            const hidden = closed.get(f.path);
            return (
              <li key={f.path}>
                <button type="button" className="wemi-project-file" disabled={!shown} title={shown ? `Open ${f.name}` : "This kind of file cannot be shown here"} onClick={() => onOpenFile(f)}>
                  <span className="type-body">{f.name}</span>
                  {(sub || hidden) && (
                    <span className="type-small">
                      {sub}
                      {sub && hidden && " · "}
                      {hidden && (
                        <span className="wemi-project-closed" title={hidden}>
                          Wemi does not see this
                        </span>
                      )}
                    </span>
                  )}
                  <span className="type-small">{sizeWording(f.size)}</span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <p className="type-small">Added files are copied into Knowledge in this folder. Wemi writes here only when you press Save, never over a file, and never deletes one.</p>
      <h3 className="type-small-strong">
        Instructions for Wemi{" "}
        <Button size="sm" variant="ghost" onClick={onEdit}>
          Edit
        </Button>
      </h3>
      <p className="type-small wemi-project-instructions">{project.instructions || "None yet. Tell Wemi how to work in this project, and it follows that in every chat here."}</p>
      <h3 className="type-small-strong">What Wemi remembers here</h3>
      {points.length === 0 ? (
        <p className="type-small">Nothing yet. What a chat here settles is kept, unless incognito is on.</p>
      ) : (
        <ul className="wemi-project-points">
          {points.map((p) => (
            <li key={p} className="type-small">
              {p}{" "}
              <Button size="sm" variant="ghost" disabled={a.incognito} title={a.incognito ? INCOGNITO_REFUSAL : undefined} onClick={() => void forget(p)}>
                Forget this
              </Button>
            </li>
          ))}
        </ul>
      )}
      {over > 0 && (
        <div className="wemi-drop" aria-hidden="true">
          Drop to add to the project
        </div>
      )}
    </section>
  );
}

export function PaneDocHead({ title, below, onClose }: { title: string; below?: ReactNode; onClose: () => void }) {
  return (
    <header className="wemi-pane-head">
      <div>
        <h2 className="type-section">{title}</h2>
        {below && <p className="type-small">{below}</p>}
      </div>
      <Button size="sm" variant="ghost" onClick={onClose}>
        Close the document
      </Button>
    </header>
  );
}

// The document opened from an attachment: from the notes folder, or read from what the chat holds.
export function AttachmentDoc({ doc, onClose }: { doc: ChatAttachment; onClose: () => void }) {
  const [page, setPage] = useState(1);
  const [bytes, setBytes] = useState<Uint8Array | null | undefined>(undefined);
  useEffect(() => {
    setPage(1);
    if (doc.vaultPath) return;
    let live = true;
    setBytes(undefined);
    attachmentBytes(doc)
      .then((b) => live && setBytes(b))
      .catch(() => live && setBytes(null));
    return () => {
      live = false;
    };
  }, [doc]);
  return (
    <>
      <PaneDocHead title={doc.name} onClose={onClose} />
      {doc.vaultPath ? (
        <DocumentViewer source={{ name: doc.name, path: doc.vaultPath }} page={page} onPage={setPage} chrome="bare" />
      ) : bytes === undefined ? (
        <p className="type-small">Opening {doc.name}…</p>
      ) : bytes === null ? (
        <p className="type-small">This file was only held for the chat it came in, and it is gone now.</p>
      ) : (
        <DocumentViewer source={{ key: doc.id, name: doc.name, bytes }} page={page} onPage={setPage} chrome="bare" />
      )}
    </>
  );
}

// A notes file of the project, titled with its name and its path below.
export function FileDoc({ name, path, onClose }: { name: string; path: string; onClose: () => void }) {
  const [page, setPage] = useState(1);
  return (
    <>
      <PaneDocHead title={name} below={path} onClose={onClose} />
      <DocumentViewer key={path} source={{ name, path }} page={page} onPage={setPage} chrome="bare" />
    </>
  );
}
