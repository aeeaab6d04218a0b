// The notes layer's part in a chat turn, in the shape the assistant's turn takes its services: the
// two note tools, the units a saved memory or chat note names, notes-folder files for attachments and
// the text of attached documents.
import { NotesError } from "./errors";
import { extractText } from "./extract";
import { notesRoot } from "./folder";
import { readFrontmatter } from "./frontmatter";
import { readNotesFile, writeNewNotesFile } from "./files";
import { readIndexedNote, read_note, search_notes } from "./queries";
import { routes } from "../frame";
import { newLooseNoteId, saveLooseNote } from "./loose";
import { createSession } from "./units";
import { createAssignmentWorkspace, listWorkspaceFiles, listWorkspaces, readWorkspace } from "./workspaces";

function unitsOf(value: string | undefined): string[] {
  if (!value) return [];
  return value
    .replace(/^\[|\]$/g, "")
    .split(",")
    .map((u) => u.trim().replace(/^["']|["']$/g, "").toUpperCase())
    .filter((u) => u !== "");
}

export function assistantNoteServices() {
  return {
    notes: {
      search_notes: (input: Record<string, unknown>) => search_notes(input),
      read_note: (input: Record<string, unknown>) => read_note(input),
      async noteUnits(path: string): Promise<string[] | null> {
        try {
          const note = await readIndexedNote(path);
          return unitsOf(readFrontmatter(note.content).units);
        } catch {
          return null;
        }
      },
      isNotesError: (error: unknown) => error instanceof NotesError,
    },
    // An assignment workspace's files, relative to its folder.
    projectFolder: {
      list: async (dir: string) =>
        (await listWorkspaceFiles(dir)).map((f) => ({
          path: f.rel,
          kind: f.kind,
          size: f.size,
          modified: f.mtime !== null && Number.isFinite(f.mtime) ? new Date(f.mtime).toISOString() : null,
        })),
    },
    // An assignment workspace's brief, rubric, draft and files with the student's include marks.
    async readAssignment(dir: string) {
      const w = await readWorkspace(dir);
      const rel = (path: string) => (path.startsWith(`${w.dir}/`) ? path.slice(w.dir.length + 1) : path);
      return {
        brief: w.brief,
        draft: w.draft,
        rubric: w.rubricData,
        files: w.files.map((f) => ({
          path: rel(f.path),
          name: f.name,
          label: w.state.labels[rel(f.path)] ?? "",
          include: w.state.include[rel(f.path)] === true || w.state.include[f.path] === true,
        })),
      };
    },
    assessmentFolders: async (unit: string) =>
      (await listWorkspaces(unit)).map((w) => ({
        name: w.title || w.name,
        path: w.dir,
        due: w.due,
        weight: w.weight,
        hasRubric: (w.rubricCriteria ?? 0) > 0,
      })),
    // A document's text, read the one way notes read documents.
    async extractText({ bytes, name, mediaType }: { bytes: Uint8Array; name: string; mediaType: string }) {
      const got = await extractText(bytes, { name, mimeType: mediaType });
      return { text: got.text, pages: got.pages ?? null, truncated: got.truncated, note: got.note ?? null };
    },
    notesFiles: {
      exists: async () => (await notesRoot()) !== null,
      read: (path: string) => readNotesFile(path),
      writeNew: async (path: string, bytes: Uint8Array) => {
        await writeNewNotesFile(path, bytes);
      },
    },
    // Wemi's offers that make something in the notes folder, accepted.
    proposals: { assignment: acceptWorkspace, notes: acceptSessionFolder, note: acceptNote },
  };
}

export const ASSESSMENT_GONE = "That assessment is not in your list any more";
export const NOTE_KEPT = "Note kept in Tuvora. No notes folder, so no file was written";

// A workspace for the assessment in the list, or one made from the unit and name given.
export async function acceptWorkspace(
  p: { unit: string; name: string; assessmentId: string | null },
  context: { assessments: readonly { id: string; name: string; unit: string }[] },
): Promise<{ result: string; href: string }> {
  const assessment = p.assessmentId ? context.assessments.find((a) => a.id === p.assessmentId) : undefined;
  if (!assessment && (p.unit === "" || p.name === "")) throw new Error(ASSESSMENT_GONE);
  const made = assessment ? await createAssignmentWorkspace(assessment.unit, assessment.name, { id: assessment.id, name: assessment.name }) : await createAssignmentWorkspace(p.unit, p.name);
  return { result: `Workspace ready: ${made.title || made.name}`, href: routes.unitAssessments(made.unit, assessment?.id) };
}

export async function acceptSessionFolder(p: { unit: string; stream: "lecture" | "tutorial"; week: number }): Promise<{ result: string; href: string }> {
  const made = await createSession(p.unit, p.stream, p.week);
  return { result: `Session folder ready: ${made.path}`, href: routes.unitNotes(made.unit) };
}

// An empty note: filed in the notes folder when there is one, else kept in Tuvora; a failed write
// is a failure, not a note said to be filed.
export async function acceptNote(p: { unit: string | null; title: string }): Promise<{ result: string; href: string | null }> {
  const now = Date.now();
  const saved = await saveLooseNote({ id: newLooseNoteId(now), unit: p.unit, title: p.title, text: "", createdAt: now, updatedAt: now, path: null }, now);
  if (saved.error) throw new Error(saved.error);
  return { result: saved.note.path ? `Note filed at ${saved.note.path}` : NOTE_KEPT, href: p.unit ? routes.unitNotes(p.unit) : null };
}
