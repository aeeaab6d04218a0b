import { useMemo, useState } from "react";
import { Link, useNavigate, useSearchParams } from "react-router";
import { Button, Card, EmptyState, Input, Markdown, routes, SkeletonCard, useApp, useLoader, type Unit } from "../frame";
import { NotesFileSection, readIndexedNote, splitFrontMatter, unitFolder } from "../notes";
import { courseTree, readMaterialsIndex, saveMaterial, weekInTitle, type CourseTree, type MaterialsIndex, type ModuleItem } from "./materials";
import { groupUnitNotes, noteInUnit, openGroupsByDefault, unitFileAllowed, FILE_REFUSED, FILE_REFUSED_DETAIL, type NoteGroup, type UnitNote } from "./unitScreens";
import { useUnitNotes } from "./UnitSections";
import { currentUniversity } from "./universities";

// The unit page's Notes and Files tabs and the route that opens one downloaded file (the Weeks tab is
// the class session's, placed through the unit pieces).

const folderOf = (code: string) => {
  try {
    return unitFolder(code);
  } catch {
    return code;
  }
};

function NoteList({ group, open, onToggle, chosen, link }: { group: NoteGroup; open: boolean; onToggle: () => void; chosen: string | null; link: (path: string) => string }) {
  return (
    <details className="unit-note-group" open={open} data-group={group.key}>
      <summary
        className="type-body-strong"
        onClick={(e) => {
          e.preventDefault();
          onToggle();
        }}
      >
        {group.title} <span className="type-small num">{group.notes.length}</span>
      </summary>
      <ul>
        {group.notes.map((n) => (
          <li key={n.path}>
            <Link to={link(n.path)} className="type-small" aria-current={n.path === chosen ? "true" : undefined}>
              {n.title}
            </Link>
          </li>
        ))}
      </ul>
    </details>
  );
}

function NoteReader({ path }: { path: string }) {
  const loaded = useLoader(path, () => readIndexedNote(path));
  if (loaded.loading) return <SkeletonCard rows={5} label="Loading the note" />;
  if (loaded.error !== null || !loaded.data) return <EmptyState title="That note could not be read" body={loaded.error ?? undefined} />;
  return (
    <article className="unit-note-reader" aria-label={loaded.data.title}>
      <p className="type-small">{path}</p>
      <Markdown source={splitFrontMatter(loaded.data.content).body} />
    </article>
  );
}

export function NotesTab({ unit }: { unit: Unit }) {
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const [filter, setFilter] = useState("");
  const [toggled, setToggled] = useState<Map<string, boolean>>(new Map());
  const { notes, error } = useUnitNotes(unit.code);
  const folder = folderOf(unit.code);
  const asked = params.get("note");
  const chosen = noteInUnit(asked, folder) ? asked : null;
  const linkWeek = Number(params.get("week")) || null;
  const groups = useMemo(() => groupUnitNotes(notes ?? [], filter), [notes, filter]);
  const byDefault = useMemo(() => openGroupsByDefault(groupUnitNotes(notes ?? []), { linkWeek, openNote: chosen }), [notes, linkWeek, chosen]);
  const isOpen = (key: string) => filter.trim() !== "" || (toggled.get(key) ?? byDefault.has(key));
  const toggle = (key: string) => setToggled((m) => new Map(m).set(key, !isOpen(key)));
  const link = (path: string) => routes.unitNotes(unit.code, path);
  const list = (g: NoteGroup) => <NoteList key={g.key} group={g} open={isOpen(g.key)} onToggle={() => toggle(g.key)} chosen={chosen} link={link} />;
  const count = notes?.length ?? 0;
  return (
    <div className="unit-notes">
      <Card
        title="Notes"
        aria-label="Unit notes"
        meta={notes ? `${count} ${count === 1 ? "note" : "notes"}` : undefined}
        action={
          <Button size="sm" variant="outline" onClick={() => navigate(routes.studyUnit(unit.code, null, "dump"))}>
            Import notes
          </Button>
        }
      >
        <Input aria-label="Filter notes" placeholder="Filter notes" value={filter} onChange={(e) => setFilter(e.target.value)} />
        {notes === null ? (
          error !== null ? (
            <EmptyState title="Notes could not be read" body={error} />
          ) : (
            <SkeletonCard rows={4} label="Loading notes" />
          )
        ) : count === 0 ? (
          <EmptyState title="No notes in this unit yet" body={`Notes filed under ${folder} in your notes folder appear here.`} />
        ) : (
          <>
            {groups.byWeek.length > 0 && (
              <section aria-label="By week">
                <h3 className="type-label">By week</h3>
                {groups.byWeek.map(list)}
              </section>
            )}
            {groups.other.length > 0 && (
              <section aria-label="Other notes">
                <h3 className="type-label">Other notes</h3>
                {groups.other.map(list)}
              </section>
            )}
            {groups.revision && (
              <section aria-label="Revision">
                <h3 className="type-label">Revision</h3>
                {list(groups.revision)}
              </section>
            )}
          </>
        )}
      </Card>
      <Card aria-label="Note reader" className="unit-note-pane">
        {chosen ? <NoteReader path={chosen} /> : <EmptyState title="Pick a note" body="The note you choose opens here." />}
      </Card>
    </div>
  );
}

// Canvas state of the unit for the Weeks and Files tabs: not on Canvas, not connected, or its tree.
type CanvasState = { kind: "own" } | { kind: "off" } | { kind: "loading" } | { kind: "error"; message: string } | { kind: "ready"; tree: CourseTree; index: MaterialsIndex };

function useCanvasTree(unit: Unit): CanvasState & { reload: () => void } {
  const app = useApp();
  const connected = app.live.canvasConfigured;
  const onCanvas = unit.courseId !== undefined && unit.courseId !== null && String(unit.courseId) !== "";
  const loaded = useLoader(`${unit.code}:${connected && onCanvas ? "on" : "off"}`, async () =>
    connected && onCanvas ? { tree: await courseTree(unit.code), index: await readMaterialsIndex() } : null,
  );
  const reload = loaded.reload;
  if (!onCanvas && (connected || currentUniversity().canvasHost === null)) return { kind: "own", reload };
  if (!connected) return { kind: "off", reload };
  if (loaded.loading) return { kind: "loading", reload };
  if (loaded.error !== null || !loaded.data) return { kind: "error", message: loaded.error ?? "", reload };
  return { kind: "ready", ...loaded.data, reload };
}

const savedEntry = (index: MaterialsIndex, code: string, id: string) => index.files[`${code}:${id}`] ?? null;

export function FilesTab({ unit }: { unit: Unit }) {
  const app = useApp();
  const navigate = useNavigate();
  const canvas = useCanvasTree(unit);
  const [saving, setSaving] = useState<string | null>(null);
  const [saved, setSaved] = useState<Map<string, string>>(new Map());
  if (canvas.kind === "own")
    return (
      <Card title="Files" aria-label="Files">
        <EmptyState title="This unit is not on Canvas" body="Its files are the ones in its folder in your notes." />
      </Card>
    );
  if (canvas.kind === "off")
    return (
      <Card title="Files" aria-label="Files">
        <EmptyState
          title="Canvas is not connected"
          body="Connect Canvas in Settings to see this unit's course files."
          action={
            <Button size="sm" variant="outline" onClick={() => navigate(routes.settings())}>
              Open settings
            </Button>
          }
        />
      </Card>
    );
  if (canvas.kind === "loading") return <SkeletonCard rows={4} label="Reading Canvas modules" />;
  if (canvas.kind === "error")
    return (
      <Card title="Files" aria-label="Files">
        <EmptyState
          title="Canvas modules could not be read"
          body={canvas.message}
          action={
            <Button size="sm" variant="outline" onClick={canvas.reload}>
              Retry
            </Button>
          }
        />
      </Card>
    );
  const { tree, index } = canvas;
  const pathOf = (id: string) => saved.get(id) ?? savedEntry(index, unit.code, id)?.path ?? null;
  const save = async (id: string, folder: ModuleItem["kind"]) => {
    setSaving(id);
    try {
      const result = await saveMaterial(id, unit.code, folder);
      setSaved((m) => new Map(m).set(id, result.relativePath));
      app.toast(`${result.name}: saved to your notes`);
    } catch (e) {
      app.toast(e instanceof Error ? e.message : String(e));
    } finally {
      setSaving(null);
    }
  };
  // Each file once, where it first appears (a page often links the file its module also lists).
  const seen = new Set<string>();
  const modules = tree.modules
    .map((m) => ({
      module: m,
      files: m.items.flatMap((item) => item.fileIds.filter((id) => !seen.has(id) && seen.add(id)).map((id) => ({ item, id }))),
    }))
    .filter((m) => m.files.length > 0);
  const total = seen.size;
  return (
    <Card title="Files" aria-label="Files" meta={`${total} ${total === 1 ? "file" : "files"} on Canvas`}>
      {modules.length === 0 ? (
        <EmptyState title="No course files on Canvas" body="Files this unit puts in its Canvas modules appear here." />
      ) : (
        modules.map(({ module: m, files }) => (
          <section key={m.id} className="unit-files-module" aria-label={m.name}>
            <h3 className="type-label">
              {m.name}
              {m.week !== null && weekInTitle(m.name, true) === null ? ` · Week ${m.week}` : ""}
            </h3>
            <ul>
              {files.map(({ item, id }) => {
                const path = pathOf(id);
                return (
                  <li key={`${item.id}:${id}`} className="unit-file" data-file={id}>
                    <span className="type-body">{item.type === "File" ? item.title : `Linked from ${item.title}`}</span>
                    <span className="type-small">{item.kind}</span>
                    {path && unitFileAllowed(path, folderOf(unit.code)) ? (
                      <Link to={`${routes.unit(unit.code)}/file?path=${encodeURIComponent(path)}`} className="type-small">
                        Open
                      </Link>
                    ) : path ? (
                      <span className="type-small">Saved</span>
                    ) : (
                      <Button size="sm" variant="outline" disabled={saving !== null} onClick={() => void save(id, item.kind)}>
                        {saving === id ? "Saving" : "Save to notes"}
                      </Button>
                    )}
                  </li>
                );
              })}
            </ul>
          </section>
        ))
      )}
    </Card>
  );
}

export function FileView({ unit }: { unit: Unit }) {
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const path = params.get("path");
  if (!unitFileAllowed(path, folderOf(unit.code))) {
    return (
      <Card>
        <EmptyState title={FILE_REFUSED} body={FILE_REFUSED_DETAIL} />
      </Card>
    );
  }
  return (
    <Card className="unit-file-view" aria-label="File">
      <NotesFileSection name={path!.split("/").pop()!} path={path!} onClose={() => navigate(routes.unitFiles(unit.code))} />
    </Card>
  );
}

export type { UnitNote };
