// Which files of the notes folder the AI-use policy keeps from Wemi: a file inside an assignment
// folder ("<unit>/Assignments/<folder>") whose unit has AI off, or whose assessment does not allow
// AI. Files anywhere else are open as far as this check goes (the scope's own refusal covers No-AI
// mode and the unit or assessment a question is about).
import { publishedAssessments } from "../../courses";
import { readFrontmatter, readNotesFile } from "../../notes";
import { assessmentOfWorkspace } from "../marking";
import { aiBlockReason, blockMessages } from "../policy";
import { assignmentFolderOf } from "../turn";

interface FolderAssessment {
  id: string;
  name: string;
  unit: string;
}

export interface ClosedFileSources {
  // The student's assessments.
  assessments(): readonly FolderAssessment[];
  // The assignment folder's own record: its title and Canvas assignment id, as its note says.
  folderRecord(dir: string): Promise<{ title: string; canvasId: string | null }>;
}

const code = (unit: string) => unit.trim().toUpperCase();

async function readFolderRecord(dir: string): Promise<{ title: string; canvasId: string | null }> {
  const bytes = await readNotesFile(`${dir}/_assignment.md`).catch(() => null);
  const front = bytes ? readFrontmatter(new TextDecoder().decode(bytes)) : {};
  const canvas = front.canvas_id ?? "";
  return { title: front.title ?? "", canvasId: /^\d+$/.test(canvas) ? canvas : null };
}

// A listing asks for every file of a folder in turn, so a folder's record is read once for a
// moment and then again, which keeps a renamed assignment's answer fresh.
const RECORD_FOR_MS = 3000;
const records = new Map<string, { at: number; record: Promise<{ title: string; canvasId: string | null }> }>();

function cachedFolderRecord(dir: string): Promise<{ title: string; canvasId: string | null }> {
  const now = Date.now();
  const kept = records.get(dir);
  if (kept && now - kept.at < RECORD_FOR_MS) return kept.record;
  const record = readFolderRecord(dir);
  records.set(dir, { at: now, record });
  return record;
}

// Looked up when asked: the courses layer may still be loading when this module is.
const SOURCES: ClosedFileSources = { assessments: () => publishedAssessments(), folderRecord: (dir) => cachedFolderRecord(dir) };

// The policy's message when the file at this notes path is kept from Wemi, else null.
export async function closedFileReason(path: string, sources: ClosedFileSources = SOURCES): Promise<string | null> {
  const dir = assignmentFolderOf(path);
  if (!dir) return null;
  const unit = code(dir.slice(0, dir.indexOf("/")));
  const unitReason = aiBlockReason({ unit });
  if (unitReason) return blockMessages[unitReason];
  // Only an assessment of this unit that does not allow AI can close the folder; with none, no file
  // of it needs reading.
  const mine = sources.assessments().filter((a) => code(a.unit) === unit);
  if (!mine.some((a) => aiBlockReason({ unit, assessmentId: a.id }) !== null)) return null;
  const record = await sources.folderRecord(dir);
  const name = dir.slice(dir.lastIndexOf("/") + 1);
  const assessment = assessmentOfWorkspace(mine, { name, title: record.title || name, dir, canvasId: record.canvasId });
  const reason = assessment ? aiBlockReason({ unit, assessmentId: assessment.id }) : null;
  return reason ? blockMessages[reason] : null;
}

export const fileOpenToAi = async (path: string): Promise<boolean> => (await closedFileReason(path)) === null;
