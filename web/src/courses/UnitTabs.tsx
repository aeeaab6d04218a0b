import { useMemo, useState } from "react";
import { Link, useNavigate, useSearchParams } from "react-router";
import { Button, Card, EmptyState, Input, Markdown, routes, SkeletonCard, StatusBadge, useApp, useLoader, type Unit } from "../frame";
import { NotesFileSection, readIndexedNote, splitFrontMatter, unitFolder } from "../notes";
import { courseTree, readMaterialsIndex, saveMaterial, weekInTitle, type CourseTree, type MaterialsIndex, type ModuleItem } from "./materials";
import { dayOfDate, termList, weekCountingBreak } from "./term";
import { groupUnitNotes, noteInUnit, openGroupsByDefault, unitFileAllowed, FILE_REFUSED, FILE_REFUSED_DETAIL, type NoteGroup, type UnitNote } from "./unitScreens";
import { useUnitNotes } from "./UnitSections";
import { currentUniversity } from "./universities";

// The unit page's Notes, Weeks and Files tabs and the route that opens one downloaded file.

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

export function WeeksTab({ unit }: { unit: Unit }) {
  const app = useApp();
  const navigate = useNavigate();
  const canvas = useCanvasTree(unit);
  const { notes } = useUnitNotes(unit.code);
  const terms = termList();
  const anchor = weekCountingBreak(terms, dayOfDate(app.today));
  const [earlier, setEarlier] = useState(false);
  const modules = canvas.kind === "ready" ? canvas.tree.modules : [];
  const weekly = modules.filter((m) => m.week !== null);
  const count = Math.max(13, ...weekly.map((m) => m.week!));
  const teaching = terms.length ? Math.max(...terms.map((t) => t.weeks)) : 13;
  const notesOf = (w: number) => (notes ?? []).filter((n) => n.week === w);
  const rows = Array.from({ length: count }, (_, i) => i + 1).filter((w) => w <= teaching || notesOf(w).length > 0 || weekly.some((m) => m.week === w));
  const fold = anchor !== null && anchor >= 3 && !earlier;
  const folded = fold ? rows.filter((w) => w < anchor - 1) : [];
  const shown = rows.filter((w) => !folded.includes(w));
  const weeksOnCanvas = new Set(weekly.map((m) => m.week)).size;
  const meta =
    canvas.kind === "own"
      ? "Not on Canvas"
      : canvas.kind === "off"
        ? "Canvas is not connected"
        : canvas.kind === "error"
          ? "Canvas modules could not be read"
          : canvas.kind === "loading"
            ? undefined
            : weeksOnCanvas === 0
              ? "Canvas has no weekly modules"
              : `${weeksOnCanvas} ${weeksOnCanvas === 1 ? "week" : "weeks"} on Canvas`;
  return (
    <Card title="Weeks" aria-label="Weeks" meta={meta}>
      {canvas.kind === "loading" ? (
        <SkeletonCard rows={4} label="Reading Canvas modules" />
      ) : (
        <ol className="unit-weeks">
          {folded.length > 0 && (
            <li className="unit-week-fold">
              <Button size="sm" variant="ghost" onClick={() => setEarlier(true)}>
                {`Earlier weeks, 1 to ${anchor! - 2}`}
              </Button>
              <span className="type-small">{`${folded.filter((w) => notesOf(w).length > 0).length} of ${folded.length} with notes`}</span>
            </li>
          )}
          {earlier && anchor !== null && anchor >= 3 && (
            <li className="unit-week-fold">
              <Button size="sm" variant="ghost" onClick={() => setEarlier(false)}>
                Hide earlier weeks
              </Button>
            </li>
          )}
          {shown.map((w) => {
            const mods = weekly.filter((m) => m.week === w);
            const files = new Set(mods.flatMap((m) => m.items.flatMap((i) => i.fileIds))).size;
            const has = notesOf(w).length;
            const more = notesOf(w).filter((n) => n.stream === null);
            const imported = more.length > 0 && more.every((n) => n.kind === "imported");
            return (
              <li key={w} className="unit-week" data-week={w} data-current={w === anchor ? "" : undefined}>
                <span className="type-body-strong num">{`Wk ${String(w).padStart(2, "0")}`}</span>
                <span className="type-body">{mods.length ? mods.map((m) => m.name).join(", ") : `Week ${w}`}</span>
                <StatusBadge tone={has ? "good" : "neutral"}>{has ? "Has notes" : "No notes"}</StatusBadge>
                {files > 0 && <span className="type-small num">{`${files} ${files === 1 ? "file" : "files"}`}</span>}
                {canvas.kind === "ready" && weekly.length > 0 && mods.length === 0 && <span className="type-small">Nothing on Canvas yet</span>}
                {more.length > 0 && (
                  <Link className="type-small" to={routes.unitNotes(unit.code, null, w)}>
                    {`${more.length} ${imported ? "imported" : "more"} ${more.length === 1 ? "note" : "notes"}`}
                  </Link>
                )}
                {w === anchor && <StatusBadge tone="action">This week</StatusBadge>}
                <span className="unit-week-actions">
                  <Button size="sm" variant="outline" aria-label={`Week ${w} lecture`} onClick={() => navigate(routes.studyUnit(unit.code, w, "lecture"))}>
                    Lecture
                  </Button>
                  <Button size="sm" variant="outline" aria-label={`Week ${w} tutorial`} onClick={() => navigate(routes.studyUnit(unit.code, w, "tutorial"))}>
                    Tutorial
                  </Button>
                </span>
              </li>
            );
          })}
        </ol>
      )}
    </Card>
  );
}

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
