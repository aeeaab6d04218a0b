import { useEffect, useState, type ReactNode } from "react";
import { Link, useNavigate } from "react-router";
import { Button, Card, EmptyState, routes, shortDate, StatusBadge, useApp, useLoader, type Assessment, type Unit } from "../frame";
import { createAssignmentWorkspace, libraryNotes, listWorkspaces, loadNoteIndex, NOTES_FOLDER_EVENT, type WorkspaceSummary } from "../notes";
import { courseAnnouncements, type Announcement } from "./canvasReads";
import { currentUniversity } from "./universities";
import { useUnitPieces } from "./unitPieces";
import type { UnitNote } from "./unitScreens";

// The unit page's reads of the notes folder, the flash cards and Canvas, and the Overview's
// "Project folders" and "Announcements" cards.

// Loads again whenever the notes folder changes or is chosen anew.
function useNotesChange(): number {
  const [round, setRound] = useState(0);
  useEffect(() => {
    const bump = () => setRound((r) => r + 1);
    window.addEventListener(NOTES_FOLDER_EVENT, bump);
    return () => window.removeEventListener(NOTES_FOLDER_EVENT, bump);
  }, []);
  return round;
}

// The unit's notes from the note index (hidden ones left out); null while loading or without a
// notes folder.
export function useUnitNotes(code: string): { notes: UnitNote[] | null; error: string | null; reload: () => void } {
  const round = useNotesChange();
  const loaded = useLoader(`${code}:${round}`, async () => {
    const index = await loadNoteIndex();
    return libraryNotes(index, {})
      .filter((n) => n.unit === code && n.shelf !== "hidden")
      .map((n): UnitNote => ({ path: n.path, title: n.title, unit: n.unit, week: n.week, stream: n.stream, kind: n.kind, part: n.part, edited: n.edited }));
  });
  return { notes: loaded.data ?? null, error: loaded.error, reload: loaded.reload };
}

export function useUnitWorkspaces(code: string) {
  const round = useNotesChange();
  return useLoader(`${code}:${round}`, () => listWorkspaces(code));
}

// The unit's flash cards due today; 0 until the revision scheduler answers or when it is absent.
export function useUnitCardsDue(code: string): number {
  const { cardsDue } = useUnitPieces();
  const loaded = useLoader(`${code}:${cardsDue ? "on" : "off"}`, () => (cardsDue ? cardsDue(code) : Promise.resolve(0)));
  return loaded.data ?? 0;
}

const sameName = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();
const assignmentOf = (a: Assessment) => /^\d+:(\d+)$/.exec(a.id)?.[1] ?? null;

// The workspace an assessment has, matched as the workspace screen matches it.
export function workspaceFor(a: Assessment, list: readonly WorkspaceSummary[]): WorkspaceSummary | null {
  const id = assignmentOf(a);
  return list.find((w) => (id !== null && w.canvasId === id) || sameName(w.title, a.name) || sameName(w.name, a.name)) ?? null;
}

// A workspace folder's row: its title opening it, and when it was last edited.
function FolderRow({ unit, folder, children }: { unit: Unit; folder: WorkspaceSummary; children?: ReactNode }) {
  return (
    <li>
      <Link to={routes.unitAssessments(unit.code, folder.name)} className="type-body-strong">
        {folder.title}
      </Link>{" "}
      <span className="type-small">{folder.updatedAt ? `Edited ${shortDate(new Date(folder.updatedAt))}` : "Nothing written yet"}</span>
      {children}
    </li>
  );
}

export function ProjectFolders({ unit, workspaces }: { unit: Unit; workspaces: WorkspaceSummary[] | undefined }) {
  const list = workspaces ?? [];
  return (
    <Card title="Project folders" aria-label="Project folders">
      {list.length === 0 ? (
        <p className="type-small">No folders yet. Start one from an assessment and its brief, rubric and drafts are kept together here.</p>
      ) : (
        <ul className="unit-folders">
          {list.map((w) => (
            <FolderRow key={w.dir} unit={unit} folder={w}>
              {(w.rubricCriteria ?? 0) > 0 && <StatusBadge tone="action">Rubric</StatusBadge>}
            </FolderRow>
          ))}
        </ul>
      )}
    </Card>
  );
}

// The unit's workspace folders that no assessment stands for.
export const ownFolders = (workspaces: readonly WorkspaceSummary[], assessments: readonly Assessment[]) => workspaces.filter((w) => !assessments.some((a) => workspaceFor(a, [w])));

// The assessments tab's "Your own folders": workspace folders tied to no assessment, and one made
// from a typed name.
export function OwnFolders({ unit, assessments, workspaces, reload }: { unit: Unit; assessments: readonly Assessment[]; workspaces: readonly WorkspaceSummary[]; reload: () => void }) {
  const { toast } = useApp();
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const own = ownFolders(workspaces, assessments);
  const make = async () => {
    if (name.trim() === "" || busy) return;
    setBusy(true);
    try {
      await createAssignmentWorkspace(unit.code, name.trim());
      setName("");
      reload();
    } catch (e) {
      toast(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Card title="Your own folders" aria-label="Your own folders" meta={`${own.length} not tied to an assessment`}>
      {own.length ? (
        <ul className="unit-folders">
          {own.map((w) => (
            <FolderRow key={w.dir} unit={unit} folder={w} />
          ))}
        </ul>
      ) : null}
      <form
        className="unit-own-folder"
        onSubmit={(e) => {
          e.preventDefault();
          void make();
        }}
      >
        <input className="input" aria-label="Folder name" placeholder="For example Reading log" value={name} maxLength={120} onChange={(e) => setName(e.target.value)} />
        <Button type="submit" size="sm" variant="outline" disabled={busy || name.trim() === ""}>
          {busy ? "Making" : "Make a folder"}
        </Button>
      </form>
      <p className="type-small">A folder for work no assessment above stands for: a reading log, a group's shared notes.</p>
    </Card>
  );
}

const MONTH_MS = 30 * 86_400_000;
const SHOWN = 3;

// The first three lines of an announcement's text.
export const firstLines = (text: string | null) =>
  (text ?? "")
    .split("\n")
    .map((l) => l.trim())
    .filter(Boolean)
    .slice(0, 3)
    .join("\n");

export function Announcements({ unit }: { unit: Unit }) {
  const app = useApp();
  const navigate = useNavigate();
  const connected = app.live.canvasConfigured;
  const onCanvas = unit.courseId !== undefined && unit.courseId !== null && String(unit.courseId) !== "";
  const [all, setAll] = useState(false);
  const now = app.today.getTime();
  const loaded = useLoader(`${unit.code}:${connected && onCanvas ? unit.courseId : "off"}`, () =>
    connected && onCanvas ? courseAnnouncements(unit.courseId!, 8, now) : Promise.resolve([] as Announcement[]),
  );
  let body;
  if (!onCanvas && (connected || currentUniversity().canvasHost === null)) body = <p className="type-small">This unit is not on Canvas, so there are no announcements to read here.</p>;
  else if (!connected)
    body = (
      <EmptyState
        title="Announcements are read from Canvas each time. Connect Canvas in Settings to see this unit's."
        action={
          <Button size="sm" variant="outline" onClick={() => navigate(routes.settings())}>
            Open settings
          </Button>
        }
      />
    );
  else if (loaded.loading) body = <p className="type-small">Loading announcements</p>;
  else if (loaded.error !== null)
    body = (
      <EmptyState
        title="Announcements did not load"
        body={loaded.error}
        action={
          <Button size="sm" variant="outline" onClick={loaded.reload}>
            Retry
          </Button>
        }
      />
    );
  else {
    const posts = (loaded.data ?? []).filter((a) => !a.posted_at || now - new Date(a.posted_at).getTime() <= MONTH_MS).slice(0, 8);
    body =
      posts.length === 0 ? (
        <EmptyState title="No announcements in the last 30 days" body="New ones from this unit appear here as they are posted." />
      ) : (
        <>
          <ul className="unit-announcements">
            {(all ? posts : posts.slice(0, SHOWN)).map((a, i) => (
              <li key={`${a.posted_at ?? ""}:${i}`}>
                <p className="type-body-strong">{a.title ?? "Announcement"}</p>
                {a.posted_at && <p className="type-small num">{shortDate(new Date(a.posted_at))}</p>}
                <p className="type-small unit-announcement-text">{firstLines(a.message)}</p>
              </li>
            ))}
          </ul>
          {posts.length > SHOWN && (
            <Button size="sm" variant="ghost" onClick={() => setAll((v) => !v)}>
              {all ? "Show fewer" : `Show all ${posts.length}`}
            </Button>
          )}
        </>
      );
  }
  return (
    <Card title="Announcements" aria-label="Announcements">
      {body}
    </Card>
  );
}
