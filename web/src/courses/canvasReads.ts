import { CanvasError } from "../frame";
import { canvasSnapshot, courseIdOf, htmlToText, isObject, pagedRead, requireCanvasDesktop } from "./canvas";
import { isNotForMe, readNotMine } from "./units";

// Single reads from Canvas on demand: what the assistant's tools ask for, an assignment's rubric,
// the student's own submission, the files a page links and the files of a course's modules.
// Nothing is cached here; every read goes through the client's paged read.

type Obj = Record<string, unknown>;
const text = (v: unknown) => (typeof v === "string" ? v : null);
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : null);
const bool = (v: unknown) => v === true;
const objects = (v: unknown): Obj[] => (Array.isArray(v) ? v.filter(isObject) : []);
const htmlText = (v: unknown, max: number) => (typeof v === "string" ? htmlToText(v, max) : null);
const digits = (s: string) => /^\d+$/.test(s);

// Tool answers: the JSON the model reads and the line the chat shows.
export type ToolAnswer = [string, string];
const answer = (result: unknown, summary: string): ToolAnswer => [JSON.stringify(result), summary];

function splitAssessmentId(id: unknown): { course: string; assignment: string } {
  const t = typeof id === "string" ? id : String(id ?? "");
  const at = t.indexOf(":");
  const course = at < 0 ? t : t.slice(0, at);
  const assignment = at < 0 ? "" : t.slice(at + 1);
  if (!digits(course) || !digits(assignment)) throw new CanvasError("Unknown assessment id");
  return { course, assignment };
}

function checkIds(course: string | number, assignment: string | number): { course: string; assignment: string } {
  const c = String(course);
  const a = String(assignment);
  if (!digits(c) || !digits(a)) throw new CanvasError("Unknown assessment id");
  return { course: c, assignment: a };
}

// The assistant's limit as Python's int() would read it, since that is what the model expects.
export function announcementLimit(value: unknown): number {
  if (value === undefined || value === null || value === 0 || value === "") return 8;
  if (typeof value === "number" && Number.isFinite(value)) return Math.trunc(value) || 8;
  if (typeof value === "string" && /^\s*[+-]?\d+$/.test(value)) return parseInt(value.trim(), 10);
  throw new CanvasError(`invalid literal for int() with base 10: '${String(value)}'`);
}

const utcDay = (time: number) => new Date(time).toISOString().slice(0, 10);

// Modules.

export interface ModuleFileItem {
  fileId: string;
  title: string;
  module: string;
  itemUrl: string | null;
}

export async function courseModules(courseId: string | number): Promise<Obj[]> {
  return objects(await pagedRead(`courses/${courseId}/modules`, { "include[]": "items", per_page: 50 }, 3));
}

export async function moduleFileItems(courseId: string | number): Promise<ModuleFileItem[]> {
  const out: ModuleFileItem[] = [];
  for (const m of await courseModules(courseId))
    for (const item of objects(m.items))
      if (item.type === "File" && item.content_id !== undefined && item.content_id !== null)
        out.push({ fileId: String(item.content_id), title: text(item.title) ?? "", module: text(m.name) ?? "", itemUrl: text(item.html_url) });
  return out;
}

// Announcements.

export interface Announcement {
  title: string | null;
  posted_at: string | null;
  message: string | null;
}

export async function courseAnnouncements(courseId: string | number, limit: number, now = Date.now()): Promise<Announcement[]> {
  const body = await pagedRead(
    "announcements",
    { "context_codes[]": `course_${courseId}`, start_date: utcDay(now - 120 * 86_400_000), per_page: limit },
    1,
  );
  return objects(body)
    .slice(0, Math.max(0, limit))
    .map((a) => ({ title: text(a.title), posted_at: text(a.posted_at), message: htmlText(a.message, 1500) }));
}

// Rubrics and the student's own submission.

export interface CanvasRubricCriterion {
  id: string;
  description: string | null;
  long_description: string | null;
  points: number | null;
  criterion_use_range: boolean;
  ignore_for_scoring: boolean;
  ratings: Array<{ id: string | null; description: string | null; long_description: string | null; points: number | null }>;
}

export interface CanvasRubric {
  assignmentName: string;
  pointsPossible: number | null;
  gradingType: string | null;
  useRubricForGrading: boolean;
  rubric: CanvasRubricCriterion[];
  rubricSettings: {
    id: number | string | null;
    title: string | null;
    points_possible: number | null;
    free_form_criterion_comments: boolean;
    hide_score_total: boolean;
    hide_points: boolean;
  } | null;
}

async function readObject(path: string, query?: Record<string, unknown>): Promise<Obj> {
  const body = await pagedRead(path, query);
  if (!isObject(body)) throw new CanvasError(`Canvas returned non-JSON for ${path}`);
  return body;
}

// A rubric as text for a prompt: "Total {points} points, {n} criteria.", then each criterion with its
// points, its description and one line per band.
export function canvasRubricText(r: CanvasRubric): string {
  const total = r.rubricSettings?.points_possible ?? r.pointsPossible ?? r.rubric.reduce((n, c) => n + (c.points ?? 0), 0);
  const lines = [`Total ${total} points, ${r.rubric.length} ${r.rubric.length === 1 ? "criterion" : "criteria"}.`];
  for (const c of r.rubric) {
    lines.push(`${c.description ?? "Criterion"} (${c.points ?? 0} points)`);
    if (c.long_description) lines.push(c.long_description);
    for (const b of c.ratings) lines.push(`${b.description ?? ""} at ${b.points ?? 0}: ${b.long_description ?? ""}`.trimEnd());
  }
  return lines.join("\n");
}

export async function assignmentRubric(courseId: string | number, assignmentId: string | number): Promise<CanvasRubric> {
  requireCanvasDesktop();
  const { course, assignment } = checkIds(courseId, assignmentId);
  const a = await readObject(`courses/${course}/assignments/${assignment}`);
  const s = isObject(a.rubric_settings) ? a.rubric_settings : null;
  return {
    assignmentName: text(a.name) ?? "",
    pointsPossible: num(a.points_possible),
    gradingType: text(a.grading_type),
    useRubricForGrading: bool(a.use_rubric_for_grading),
    rubric: objects(a.rubric).map((c) => ({
      id: String(c.id ?? ""),
      description: text(c.description),
      long_description: text(c.long_description),
      points: num(c.points),
      criterion_use_range: bool(c.criterion_use_range),
      ignore_for_scoring: bool(c.ignore_for_scoring),
      ratings: objects(c.ratings).map((r) => ({
        id: text(r.id) ?? (num(r.id) !== null ? String(r.id) : null),
        description: text(r.description),
        long_description: text(r.long_description),
        points: num(r.points),
      })),
    })),
    rubricSettings: s && {
      id: typeof s.id === "number" || typeof s.id === "string" ? s.id : null,
      title: text(s.title),
      points_possible: num(s.points_possible),
      free_form_criterion_comments: bool(s.free_form_criterion_comments),
      hide_score_total: bool(s.hide_score_total),
      hide_points: bool(s.hide_points),
    },
  };
}

export interface OwnSubmission {
  workflowState: string | null;
  submittedAt: string | null;
  gradedAt: string | null;
  score: number | null;
  grade: string | null;
  rubricAssessment: Array<{ criterionId: string; points: number | null; ratingId: string | null; comments: string | null }>;
  comments: Array<{ id: string | null; authorName: string | null; createdAt: string | null; comment: string }>;
}

export async function ownSubmission(courseId: string | number, assignmentId: string | number): Promise<OwnSubmission> {
  requireCanvasDesktop();
  const { course, assignment } = checkIds(courseId, assignmentId);
  const s = await readObject(`courses/${course}/assignments/${assignment}/submissions/self`, {
    "include[]": ["rubric_assessment", "submission_comments"],
  });
  const assessed = isObject(s.rubric_assessment) ? s.rubric_assessment : {};
  const idText = (v: unknown) => text(v) ?? (num(v) !== null ? String(v) : null);
  return {
    workflowState: text(s.workflow_state),
    submittedAt: text(s.submitted_at),
    gradedAt: text(s.graded_at),
    score: num(s.score),
    grade: text(s.grade),
    rubricAssessment: Object.entries(assessed)
      .filter(([, v]) => isObject(v))
      .map(([criterionId, v]) => {
        const e = v as Obj;
        return { criterionId, points: num(e.points), ratingId: idText(e.rating_id), comments: text(e.comments) };
      }),
    comments: objects(s.submission_comments).map((c) => ({
      id: idText(c.id),
      authorName: text(c.author_name),
      createdAt: text(c.created_at),
      comment: text(c.comment) ?? "",
    })),
  };
}

// The files a course page links to, by id, first occurrence first.
export async function pageFileIds(courseId: string | number, address: string): Promise<string[]> {
  requireCanvasDesktop();
  const course = String(courseId);
  if (!digits(course)) throw new CanvasError("Unknown course id");
  const page = address.trim();
  if (page === "" || page.includes("/") || page.includes("..")) throw new CanvasError("Unknown page");
  const body = await pagedRead(`courses/${course}/pages/${encodeURIComponent(page)}`);
  const html = isObject(body) ? (text(body.body) ?? "") : "";
  const ids: string[] = [];
  for (const m of html.matchAll(/\/courses\/\d+\/files\/(\d+)/g)) if (!ids.includes(m[1]!)) ids.push(m[1]!);
  return ids;
}

// The assistant's Canvas tools.

export async function listUnitsTool(): Promise<ToolAnswer> {
  const { units } = await canvasSnapshot();
  return answer(units, `${units.length} units`);
}

export async function listAssessmentsTool(args: { unit_code?: unknown; status?: unknown } = {}): Promise<ToolAnswer> {
  const { assessments } = await canvasSnapshot();
  const notMine = readNotMine();
  const unit = typeof args.unit_code === "string" && args.unit_code.trim() !== "" ? args.unit_code.trim().toUpperCase() : null;
  const status = typeof args.status === "string" && args.status !== "" ? args.status : "all";
  const rows = assessments.filter(
    (a) => !isNotForMe(a, notMine) && (unit === null || a.unit === unit) && (status === "all" || (status === "open" ? a.status === "todo" : a.status === status)),
  );
  return answer(rows, `${rows.length} assessments`);
}

export async function assessmentDetailsTool(args: { assessment_id?: unknown } = {}): Promise<ToolAnswer> {
  requireCanvasDesktop();
  const { course, assignment } = splitAssessmentId(args.assessment_id);
  const body = await pagedRead(`courses/${course}/assignments/${assignment}`, { "include[]": "submission" });
  const a = isObject(body) ? body : {};
  const sub = isObject(a.submission) ? a.submission : null;
  const details = {
    name: text(a.name),
    due: text(a.due_at),
    points_possible: num(a.points_possible),
    submission_types: Array.isArray(a.submission_types) ? a.submission_types : null,
    description: htmlText(a.description, 6000),
    rubric: objects(a.rubric).map((c) => ({ criterion: text(c.description), points: num(c.points), details: htmlText(c.long_description, 400) })),
    submission: sub && {
      workflow_state: text(sub.workflow_state),
      submitted_at: text(sub.submitted_at),
      score: num(sub.score),
      grade: text(sub.grade),
      late: typeof sub.late === "boolean" ? sub.late : null,
      missing: typeof sub.missing === "boolean" ? sub.missing : null,
    },
  };
  return answer(details, text(a.name) || "details");
}

export async function announcementsTool(args: { unit_code?: unknown; limit?: unknown } = {}, now = Date.now()): Promise<ToolAnswer> {
  requireCanvasDesktop();
  const courseId = await courseIdOf(typeof args.unit_code === "string" ? args.unit_code : String(args.unit_code ?? ""));
  const limit = announcementLimit(args.limit);
  const posts = await courseAnnouncements(courseId, limit, now);
  return answer(posts, `${posts.length} announcements`);
}

export async function listModulesTool(args: { unit_code?: unknown } = {}): Promise<ToolAnswer> {
  requireCanvasDesktop();
  const courseId = await courseIdOf(typeof args.unit_code === "string" ? args.unit_code : String(args.unit_code ?? ""));
  const modules = (await courseModules(courseId)).map((m) => ({
    module: text(m.name),
    items: objects(m.items)
      .slice(0, 40)
      .map((i) => `${String(i.type ?? "")}: ${String(i.title ?? "")}`),
  }));
  return answer(modules, `${modules.length} modules`);
}

// The tools by the names the assistant's dispatcher calls them.
export const CANVAS_TOOLS: Readonly<Record<string, (args: Record<string, unknown>) => Promise<ToolAnswer>>> = {
  list_units: () => listUnitsTool(),
  list_assessments: (args) => listAssessmentsTool(args),
  get_assessment_details: (args) => assessmentDetailsTool(args),
  get_announcements: (args) => announcementsTool(args),
  list_modules: (args) => listModulesTool(args),
};
