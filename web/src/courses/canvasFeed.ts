import { installNoticeSource, type Conversation } from "../frame";
import { CanvasError } from "../frame";
import { htmlToText, isObject, pagedRead, requireCanvasDesktop } from "./canvas";
import { courseAnnouncements, moduleFileItems } from "./canvasReads";

// What the notices read from Canvas: each unit's announcements and module files for the change
// digest, and the Canvas inbox. The notices themselves (digest, held marks, read and hidden
// records) are kept by the frame's one store; this only answers its reads.

type Obj = Record<string, unknown>;
const text = (v: unknown) => (typeof v === "string" ? v : null);
const objects = (v: unknown): Obj[] => (Array.isArray(v) ? v.filter(isObject) : []);
const cut = (s: string, max: number) => (s.length > max ? s.slice(0, max) : s);
const collapse = (s: string) => s.replace(/\s+/g, " ").trim();
const idText = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? String(v) : typeof v === "string" ? v : "");

export const ANNOUNCEMENTS_PER_UNIT = 20;

function participantNames(c: Obj): Map<string, string> {
  const names = new Map<string, string>();
  for (const p of objects(c.participants)) {
    const name = text(p.full_name) || text(p.name);
    if (name) names.set(idText(p.id), name);
  }
  return names;
}

function courseOfConversation(c: Obj): string | null {
  const code = text(c.context_code);
  const m = code ? /^course_(\d+)$/.exec(code) : null;
  if (m) return m[1]!;
  const courses = isObject(c.audience_contexts) && isObject(c.audience_contexts.courses) ? Object.keys(c.audience_contexts.courses).filter((k) => /^\d+$/.test(k)) : [];
  return courses.length === 1 ? courses[0]! : null;
}

export function conversationOf(c: Obj): Conversation | null {
  const id = idText(c.id);
  if (!/^\d+$/.test(id)) return null;
  const names = participantNames(c);
  const audience = Array.isArray(c.audience) ? c.audience.map(idText) : [...names.keys()];
  const subject = text(c.subject);
  return {
    id,
    subject: subject === null ? null : cut(subject, 200),
    lastMessage: cut(collapse(text(c.last_message) ?? ""), 200),
    lastAt: text(c.last_message_at),
    unread: c.workflow_state === "unread",
    participants: audience.map((a) => names.get(a)).filter((n): n is string => n !== undefined),
    courseId: courseOfConversation(c),
    contextName: text(c.context_name),
  };
}

// The inbox: one page of 30, conversations with a numeric id only.
export async function canvasInbox(): Promise<Conversation[]> {
  const body = await pagedRead("conversations", { scope: "inbox", per_page: 30 }, 1);
  return objects(body)
    .map(conversationOf)
    .filter((c): c is Conversation => c !== null);
}

export interface OpenedConversation {
  id: string;
  subject: string | null;
  courseId: string | null;
  messages: Array<{ id: string; at: string | null; from: string | null; body: string; attachments: string[] }>;
}

// One conversation, read without marking it read on Canvas: what the student has seen is kept here.
export async function canvasConversation(id: string): Promise<OpenedConversation> {
  requireCanvasDesktop();
  if (!/^\d+$/.test(id)) throw new CanvasError("Unknown message id");
  const path = `conversations/${id}`;
  const c = await pagedRead(path, { auto_mark_as_read: "false" });
  if (!isObject(c)) throw new CanvasError(`Canvas returned non-JSON for ${path}`);
  const names = participantNames(c);
  const subject = text(c.subject);
  return {
    id,
    subject: subject === null ? null : cut(subject, 200),
    courseId: courseOfConversation(c),
    messages: objects(c.messages)
      .slice(0, 60)
      .map((m) => ({
        id: idText(m.id),
        at: text(m.created_at),
        from: m.generated === true ? null : (names.get(idText(m.author_id)) ?? null),
        body: htmlToText(text(m.body) ?? "", 8000)
          .split("\n")
          .map((l) => l.trim())
          .filter((l) => l !== "")
          .join("\n"),
        attachments: objects(m.attachments)
          .map((a) => text(a.display_name) || text(a.filename) || "")
          .filter((n) => n !== ""),
      })),
  };
}

// The notices' reads, answered from Canvas.
export function installCanvasFeed(): () => void {
  return installNoticeSource({
    announcements: async (courseId) =>
      (await courseAnnouncements(courseId, ANNOUNCEMENTS_PER_UNIT)).map((a) => ({ title: a.title, postedAt: a.posted_at, message: a.message })),
    files: async (courseId) => (await moduleFileItems(courseId)).map((f) => ({ id: f.fileId, title: f.title })),
    inbox: () => canvasInbox(),
  });
}
