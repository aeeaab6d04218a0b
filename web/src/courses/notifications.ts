import { useNavigate } from "react-router";
import { buildNotices, routes, type AppValue, type Digest, type Notice, type NoticeLists, type NoticesState } from "../frame";
import { streamCodesOf } from "./units";

// The notifications model: the notices the panel lists (through the frame's one notices builder),
// the stream rule that hides announcements of streams the student left, and the reader state that
// Today keeps in its address.

export const SHOWN_NOTICES = 6;
const TOAST_TITLE_CHARS = 44;

// An announcement belongs to a stream the student marked not theirs when its title names codes of
// the unit's streams and every one of them is marked.
export function notMineStream(notice: Pick<Notice, "unit" | "title">, streams: Readonly<Record<string, readonly string[]>>): boolean {
  if (!notice.unit) return false;
  const marked = streams[notice.unit] ?? [];
  if (marked.length === 0) return false;
  const codes = streamCodesOf(notice.title, notice.unit);
  return codes.length > 0 && codes.every((c) => marked.includes(c));
}

export function noticeLists(app: Pick<AppValue, "today" | "units" | "notMine">, notices: NoticesState, digest: Digest): NoticeLists {
  return buildNotices({
    now: app.today,
    posts: notices.feed.posts,
    conversations: notices.feed.conversations,
    digest,
    read: notices.read,
    hidden: notices.hidden,
    kept: notices.kept,
    units: app.units,
    notMine: (n) => notMineStream(n, app.notMine.streams),
  });
}

export const cutTitle = (title: string) => (title.length > TOAST_TITLE_CHARS ? `${title.slice(0, TOAST_TITLE_CHARS)}…` : title);

export const hideToast = (title: string) => `Hid "${cutTitle(title)}". It's under Hidden in Notifications.`;

// The second line of a row: sender and preview for a message, "Announcement" and the preview for an
// announcement, leaving out the empty parts.
export function rowLine(notice: Pick<Notice, "kind" | "from" | "preview">): string {
  const parts = notice.kind === "message" ? [notice.from ?? "", notice.preview] : ["Announcement", notice.preview];
  return parts.filter((p) => p.trim() !== "").join(notice.kind === "message" ? ": " : " · ");
}

// The reader's address: `read` and `message` exclude each other, and closing removes only its own.
export function readerSearch(current: URLSearchParams, change: { read: string } | { message: string } | { close: "read" | "message" }): URLSearchParams {
  const next = new URLSearchParams(current);
  if ("read" in change) {
    next.delete("message");
    next.set("read", change.read);
  } else if ("message" in change) {
    next.delete("read");
    next.set("message", change.message);
  } else next.delete(change.close);
  return next;
}

// From anywhere: Today with the reader or the viewer open.
export function useOpenOnToday(): { openRead: (id: string) => void; openMessage: (id: string) => void } {
  const navigate = useNavigate();
  return {
    openRead: (id) => navigate(routes.today({ read: id })),
    openMessage: (id) => navigate(routes.today({ message: id })),
  };
}

