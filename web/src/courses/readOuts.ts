import { routes, type Assessment, type ClassEvent, type Unit } from "../frame";
import { putBlock } from "./studyBlocks";
import { assessmentsReadOut, canvasDetailsReadOut, classesReadOut, manualDetailsReadOut, unitsReadOut, type ManualEntry, type ReadOut } from "./assessments";
import { assessmentDetailsTool, listAssessmentsTool, listUnitsTool } from "./canvasReads";
import { teachingWeek } from "./term";

// What the assistant reads of the student's courses: the course data provider publishes its lists
// here as they change, so the course tools answer with what the screens show (Canvas's data with
// the student's corrections, their own units and deadlines, and the timetable's classes).

export interface PublishedCourses {
  canvasUnits: readonly Unit[];
  units: readonly Unit[];
  manual: readonly ManualEntry[];
  assessments: readonly Assessment[];
  events: readonly ClassEvent[];
  term: string | null;
}

const NOTHING: PublishedCourses = { canvasUnits: [], units: [], manual: [], assessments: [], events: [], term: null };
let published: PublishedCourses = NOTHING;

export function publishCourses(next: PublishedCourses): void {
  published = next;
}

export function unpublishCourses(): void {
  published = NOTHING;
}

// The student's assessments as the screens show them, for readers outside the screens (the AI-use
// check of files in assignment folders); none until the provider has published.
export function publishedAssessments(): readonly Assessment[] {
  return published.assessments;
}

type Handler = (input: Record<string, unknown>) => Promise<[string, string]>;
const answer = (r: ReadOut): [string, string] => [r.json, r.summary];
const textArg = (v: unknown) => (typeof v === "string" && v.trim() !== "" ? v.trim() : undefined);

const listUnits: Handler = async () => {
  const { canvasUnits, units, manual, term } = published;
  const others = units.filter((u) => !canvasUnits.some((c) => c.code === u.code));
  return answer(unitsReadOut(canvasUnits, others, manual, term));
};

const listAssessments: Handler = async (input) => {
  const unit_code = textArg(input.unit_code);
  const status = textArg(input.status);
  return answer(assessmentsReadOut(published.assessments, { ...(unit_code ? { unit_code } : {}), ...(status ? { status } : {}) }));
};

// The student's own assessment from what they typed; a Canvas one from Canvas with their
// corrections laid in.
const details =
  (canvas: boolean): Handler =>
  async (input) => {
    const id = typeof input.assessment_id === "string" ? input.assessment_id : String(input.assessment_id ?? "");
    const a = published.assessments.find((x) => x.id === id);
    if (a?.manual) return answer(manualDetailsReadOut(a));
    if (!canvas) return [JSON.stringify({ error: "There is no assessment with that id." }), "not found"];
    const [json, summary] = await assessmentDetailsTool({ assessment_id: id });
    if (!a) return [json, summary];
    let raw: Record<string, unknown> = {};
    try {
      raw = JSON.parse(json) as Record<string, unknown>;
    } catch {
      return [json, summary];
    }
    return answer(canvasDetailsReadOut(raw, a));
  };

const listClasses: Handler = async (input) =>
  answer(classesReadOut(published.events, new Date(), { days: input.days as number | string | undefined, unit_code: textArg(input.unit_code) }, teachingWeek));

// Until the provider has published any units, Canvas is read directly, as the screens will show it.
const once =
  (mine: Handler, direct: Handler): Handler =>
  (input) =>
    published.units.length > 0 ? mine(input) : direct(input);

// The course tools for a chat turn.
export function courseTurnServices() {
  return {
    canvas: {
      list_units: once(listUnits, () => listUnitsTool()),
      list_assessments: once(listAssessments, (input) => listAssessmentsTool(input)),
      get_assessment_details: details(true),
    },
    own: { list_units: listUnits, list_assessments: listAssessments, get_assessment_details: details(false) },
    list_classes: listClasses,
    world: async () => ({
      own: published.manual.length > 0 || published.units.some((u) => u.manual === true),
      classes: published.events.some((e) => !e.allDay),
    }),
    proposals: { block: acceptStudyBlock },
  };
}

const DAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

// Wemi's offer of a study block, accepted: the block goes on the unit's plan.
export async function acceptStudyBlock(p: { unit: string; date: string; start: string; end: string; why: string }): Promise<{ result: string; href: string }> {
  putBlock(p.unit, { id: `${p.unit}-ask-${p.date}-${p.start.replace(":", "")}`, date: p.date, start: p.start, end: p.end, title: "Study block", why: p.why, week: null, kind: "review", source: "own" });
  const [y, m, d] = p.date.split("-").map(Number) as [number, number, number];
  const day = new Date(y, m - 1, d);
  return { result: `Kept for ${DAYS[day.getDay()]} ${d} ${MONTHS[m - 1]} at ${p.start}`, href: routes.calendar() };
}
