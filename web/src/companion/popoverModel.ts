// The popover's rules that need no page: the greeting, the held files, the due list, the day strip,
// where an answer's link goes and what "Explain my screen" asks.
import { dueText } from "../frame";
import { gaps, type Filled, type KeptReference } from "../references";
import { inAppRoute } from "./intents";
import type { Desk, DueItem, HeldFile, TodayItem } from "./bridge";

export const MAX_HELD = 4;
export const NOT_ATTACHED = "That file was not attached, because asking is off here. Drop it again to file it.";
export const EXPLAIN_REQUEST = "Help me with what is in this window. If there are questions in it, answer them and say briefly why.";
export const NOTHING_DUE = "Nothing due. Enjoy it.";
export const NOTHING_KEPT = "Nothing kept yet";
export const NOTHING_KEPT_HINT = "Copy a link, then press Paste link. Wemi reads its title and files it under whatever you are working on.";

// "Good morning" before noon, "Good afternoon" before six, else "Good evening"; the first name after.
export function popoverGreeting(now: Date, name: string | null): string {
  const h = now.getHours();
  const part = h < 12 ? "Good morning" : h < 18 ? "Good afternoon" : "Good evening";
  return name ? `${part}, ${name}` : part;
}

// A dropped file joins the held ones: the same token replaces its earlier self, and only the newest
// MAX_HELD stay. Answers the new list and the files pushed out (to be forgotten).
export function holdFile(held: readonly HeldFile[], file: HeldFile): { held: HeldFile[]; dropped: HeldFile[] } {
  const next = [...held.filter((f) => f.token !== file.token), file];
  const cut = Math.max(0, next.length - MAX_HELD);
  return { held: next.slice(cut), dropped: next.slice(0, cut) };
}

// Where a link in an answer goes: an in-app route opens in "main"; a web address opens in the
// browser through the shared opener, which takes only https; anything else goes nowhere.
export function answerLink(href: string | null | undefined): { to: "main"; route: string } | { to: "web"; url: string } | null {
  if (!href) return null;
  const route = inAppRoute(href);
  if (route) return { to: "main", route };
  try {
    const url = new URL(href);
    return url.protocol === "https:" && url.hostname !== "" && url.username === "" && url.password === "" ? { to: "web", url: url.href } : null;
  } catch {
    return null;
  }
}

// The question "Explain my screen" sends with the captured window.
export function explainQuestion(draft: string, base64Png: string): { text: string; images: string[] } {
  const text = draft.trim() === "" ? EXPLAIN_REQUEST : draft.trim();
  return { text, images: [`data:image/png;base64,${base64Png}`] };
}

// The due list: up to four items due since a day ago, each with its phrase and whether it is under
// 48 hours away.
export function dueList(due: readonly DueItem[], now: Date): { item: DueItem; phrase: string; urgent: boolean }[] {
  const since = now.getTime() - 86_400_000;
  return due
    .filter((d) => Date.parse(d.at) >= since)
    .slice(0, 4)
    .map((item) => {
      const at = new Date(item.at);
      return { item, phrase: dueText(at, now).text, urgent: at.getTime() - now.getTime() < 48 * 3_600_000 };
    });
}

export type StripBar = { hour: number; kind: "class" | "block" | null; unit: string | null; now: boolean };

// One bar per hour from 8:00 to 20:00: "class" when a class overlaps the hour, else "block" when a
// study block does.
export function dayStrip(today: readonly TodayItem[], now: Date): StripBar[] {
  const day = new Date(now);
  day.setHours(0, 0, 0, 0);
  return Array.from({ length: 13 }, (_, i) => {
    const hour = 8 + i;
    const from = day.getTime() + hour * 3_600_000;
    const to = from + 3_600_000;
    const over = (kind: TodayItem["kind"]) => today.find((t) => t.kind === kind && Date.parse(t.start) < to && Date.parse(t.end) > from);
    const hit = over("class") ?? over("block");
    return { hour, kind: hit?.kind ?? null, unit: hit?.unit ?? null, now: now.getHours() === hour };
  });
}

// Today's list beside the strip: up to four of today's items still to come or on now; the first is
// left out when next up is a class, which "Next up" already shows.
export function todayList(today: readonly TodayItem[], now: Date, nextIsClass: boolean): TodayItem[] {
  const left = today.filter((t) => Date.parse(t.end) > now.getTime());
  return (nextIsClass ? left.slice(1) : left).slice(0, 4);
}

// "H:MM" of an instant, in local time.
export function hourMinute(iso: string): string {
  const d = new Date(iso);
  return `${d.getHours()}:${String(d.getMinutes()).padStart(2, "0")}`;
}

// A kept page as the popover shows it: what "main" published, read field by field, and the citation
// fields the page did not give.
export interface ShownReference {
  id: string;
  title: string;
  caption: string;
  note: string;
  filled: Filled[];
  missing: Filled[];
}

const FIELD_WORDS: Record<Filled, string> = { author: "author", title: "title", published: "date" };
export const fieldWords = (fields: readonly Filled[]) => fields.map((f) => FIELD_WORDS[f]).join(", ");

// The desk's references of the desk's unit, in the desk's order.
export function deskReferences(desk: Pick<Desk, "refs" | "unit">): ShownReference[] {
  const text = (v: unknown) => (typeof v === "string" ? v : "");
  return desk.refs.flatMap((raw): ShownReference[] => {
    if (!raw || typeof raw !== "object" || Array.isArray(raw)) return [];
    const r = raw as Record<string, unknown>;
    if (typeof r.id !== "string" || r.id === "" || typeof r.url !== "string") return [];
    if ((typeof r.unit === "string" ? r.unit : null) !== desk.unit) return [];
    const kept: KeptReference = {
      id: r.id,
      url: r.url,
      title: text(r.title),
      site: text(r.site),
      author: text(r.author),
      published: text(r.published),
      at: typeof r.at === "number" ? r.at : 0,
      unit: desk.unit,
      session: null,
      note: text(r.note),
    };
    const filled = Array.isArray(r.filled) ? (["author", "title", "published"] as const).filter((f) => (r.filled as unknown[]).includes(f)) : [];
    return [{ id: kept.id, title: kept.title, caption: text(r.caption), note: kept.note, filled, missing: gaps(kept) }];
  });
}

// The line under the sheet's buttons when pages lack citation fields; null when none do.
export function missingLine(count: number): string | null {
  if (count <= 0) return null;
  return `${count === 1 ? "One page" : `${count} pages`} did not say everything a citation needs. The sheet marks them either way.`;
}
