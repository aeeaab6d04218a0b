// Offers Wemi makes on a card (a workspace, a notes session, an empty note, a study block, a picture):
// the model's input checked and cleaned, and the card's words.

export type Proposal =
  | { kind: "assignment"; id: string; why: string; unit: string; name: string; assessmentId: string | null }
  | { kind: "notes"; id: string; why: string; unit: string; week: number; stream: "lecture" | "tutorial" }
  | { kind: "note"; id: string; why: string; unit: string | null; title: string }
  | { kind: "block"; id: string; why: string; unit: string; date: string; start: string; end: string; minutes: number }
  | { kind: "visual"; id: string; why: string; visual: "diagram" | "chart" | "table"; subject: string };

export class ProposalError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ProposalError";
  }
}

export const VISUAL_REFUSAL =
  "Say which picture (diagram, chart or table) and, in a few plain words and no link, what it is of, e.g. kind diagram, subject 'the amyloid cascade'.";
export const PROPOSAL_REFUSAL = "That proposal was missing something. Give the unit code, the details it asks for and a one line why.";

// Control characters become a space, white space collapses, the ends are trimmed, then the limit in
// characters: a longer text keeps limit - 1 of them and gains "…".
export function cleanField(value: unknown, limit: number): string {
  const text = typeof value === "string" ? value : typeof value === "number" ? String(value) : "";
  const flat = text
    .replace(/[\u0000-\u001f\u007f-\u009f]+/g, " ")
    .replace(/\s+/g, " ")
    .trim();
  const chars = Array.from(flat);
  return chars.length <= limit ? flat : chars.slice(0, limit - 1).join("").trimEnd() + "…";
}

const unitCode = (value: unknown) => (typeof value === "string" ? value.toUpperCase().replace(/[^A-Z0-9]/g, "").slice(0, 12) : "");

const LINKISH = /https?:|www\.|:\/\/|\w\.\w{2,}\//i;

function visualSubject(value: unknown): string | null {
  const cleaned = cleanField(value, 400);
  if (LINKISH.test(cleaned)) return null;
  const plain = cleaned
    .replace(/[^\p{L}\p{N} '’\-–,.:;()%&/+$]/gu, " ")
    .replace(/\s+/g, " ")
    .replace(/^[\s.,:;\-–]+|[\s.,:;\-–]+$/g, "");
  if (plain === "") return null;
  return plain.length > 60 ? plain.slice(0, 59) + "…" : plain;
}

function wholeNumber(value: unknown): number | null {
  const n = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  return Number.isFinite(n) ? Math.round(n) : null;
}

const pad = (n: number) => String(n).padStart(2, "0");

export function parseProposal(id: string, name: string, input: Record<string, unknown>): Proposal | null {
  if (name === "propose_visual") {
    const visual = input.kind;
    if (visual !== "diagram" && visual !== "chart" && visual !== "table") return null;
    const subject = visualSubject(input.subject);
    if (subject === null) return null;
    return { kind: "visual", id, visual, subject, why: cleanField(input.why, 140) };
  }
  const why = cleanField(input.why, 140);
  if (why === "") return null;
  const unit = unitCode(input.unit_code);
  switch (name) {
    case "propose_assignment_session": {
      const title = cleanField(input.name, 120);
      const assessmentId = cleanField(input.assessment_id, 80);
      if (unit === "" || (title === "" && assessmentId === "")) return null;
      return { kind: "assignment", id, why, unit, name: title, assessmentId: assessmentId || null };
    }
    case "propose_notes_session": {
      const week = wholeNumber(input.week);
      const stream = input.stream;
      if (unit === "" || week === null || week < 0 || week > 99 || (stream !== "lecture" && stream !== "tutorial")) return null;
      return { kind: "notes", id, why, unit, week, stream };
    }
    case "propose_file_note": {
      const title = cleanField(input.title, 120);
      if (title === "") return null;
      return { kind: "note", id, why, unit: unit || null, title };
    }
    case "propose_study_block": {
      const minutes = wholeNumber(input.minutes);
      const m = typeof input.start === "string" ? /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})/.exec(input.start) : null;
      if (unit === "" || minutes === null || minutes < 15 || minutes > 240 || !m) return null;
      const [y, mo, d, h, mi] = m.slice(1).map(Number) as [number, number, number, number, number];
      // Read as the student's own local time.
      const start = new Date(y, mo - 1, d, h, mi);
      if (start.getFullYear() !== y || start.getMonth() !== mo - 1 || start.getDate() !== d || h > 23 || mi > 59) return null;
      const end = new Date(start.getTime() + minutes * 60_000);
      return { kind: "block", id, why, unit, date: `${m[1]}-${m[2]}-${m[3]}`, start: `${m[4]}:${m[5]}`, end: `${pad(end.getHours())}:${pad(end.getMinutes())}`, minutes };
    }
  }
  return null;
}

const DAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export function proposalTitle(p: Proposal): string {
  switch (p.kind) {
    case "assignment":
      return `Start a ${p.unit} workspace${p.name ? ` for ${p.name}` : ""}?`;
    case "notes":
      return `Start ${p.stream} notes for ${p.unit} week ${p.week}?`;
    case "note":
      return `File a${p.unit ? ` ${p.unit}` : ""} note called ${p.title}?`;
    case "block": {
      const [y, m, d] = p.date.split("-").map(Number) as [number, number, number];
      const day = new Date(y, m - 1, d);
      return `Put ${p.minutes} min of ${p.unit} on ${DAYS[day.getDay()]} ${d} ${MONTHS[m - 1]} at ${p.start}?`;
    }
    case "visual":
      return p.visual === "diagram" ? `Draw a diagram of ${p.subject}?` : p.visual === "chart" ? `Chart ${p.subject}?` : `Put ${p.subject} in a table?`;
  }
}

// A visual offer's Yes: the message it sends, its button and the card's line once pressed.
export function visualTexts(p: Extract<Proposal, { kind: "visual" }>): { reply: string; button: string; done: string } {
  if (p.visual === "diagram") return { reply: `Yes, draw a diagram of ${p.subject}.`, button: "Yes, draw it", done: "Asked Wemi for the diagram" };
  if (p.visual === "chart") return { reply: `Yes, chart ${p.subject}.`, button: "Yes, chart it", done: "Asked Wemi for the chart" };
  return { reply: `Yes, put ${p.subject} in a table.`, button: "Yes, make the table", done: "Asked Wemi for the table" };
}
