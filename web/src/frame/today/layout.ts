// The arrangement of Today's sections and glance tiles: the stored record, how it reads, the
// layout actually drawn from it, the moves and hides the student makes in edit mode, and how the
// visible sections pack into rows of twelve columns.

export type LayoutKind = "cards" | "tiles";

export interface LayoutEntry {
  id: string;
  hidden: boolean;
}

export interface TodayLayout {
  version: 1;
  cards: LayoutEntry[];
  tiles: LayoutEntry[];
}

// A section or tile this build knows, in its default order.
export interface KnownEntry {
  id: string;
  name: string;
}

export const LAYOUT_VERSION = 1;
const MAX_ENTRIES = 64;

export const EMPTY_LAYOUT: TodayLayout = { version: 1, cards: [], tiles: [] };

function readEntries(raw: unknown): LayoutEntry[] {
  if (!Array.isArray(raw)) return [];
  const seen = new Set<string>();
  const out: LayoutEntry[] = [];
  for (const entry of raw) {
    if (out.length >= MAX_ENTRIES) break;
    if (typeof entry !== "object" || entry === null || Array.isArray(entry)) continue;
    const { id, hidden } = entry as Record<string, unknown>;
    if (typeof id !== "string" || id === "" || seen.has(id)) continue;
    seen.add(id);
    out.push({ id, hidden: hidden === true });
  }
  return out;
}

// The stored record, or null when it is not a layout of this version.
export function readLayout(raw: unknown): TodayLayout | null {
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return null;
  const record = raw as Record<string, unknown>;
  if (record.version !== LAYOUT_VERSION) return null;
  return { version: 1, cards: readEntries(record.cards), tiles: readEntries(record.tiles) };
}

export const isEmptyLayout = (layout: TodayLayout) => layout.cards.length === 0 && layout.tiles.length === 0;

// The stored list with every known id it lacks put in: each right after the nearest earlier known
// id (in the default order) that is already in the list, or at the front. Unknown ids stay, so
// that a screen this build lacks keeps its place for a build that has it.
function withKnown(stored: readonly LayoutEntry[], known: readonly KnownEntry[]): LayoutEntry[] {
  const list = stored.map((e) => ({ ...e }));
  known.forEach((entry, i) => {
    if (list.some((e) => e.id === entry.id)) return;
    let at = 0;
    for (let j = i - 1; j >= 0; j--) {
      const found = list.findIndex((e) => e.id === known[j]!.id);
      if (found >= 0) {
        at = found + 1;
        break;
      }
    }
    list.splice(at, 0, { id: entry.id, hidden: false });
  });
  return list;
}

// What is drawn: the known entries only, in the student's order.
export function effectiveEntries(stored: readonly LayoutEntry[], known: readonly KnownEntry[]): LayoutEntry[] {
  const ids = new Set(known.map((k) => k.id));
  return withKnown(stored, known).filter((e) => ids.has(e.id));
}

export function isCustomised(stored: readonly LayoutEntry[], known: readonly KnownEntry[]): boolean {
  const drawn = effectiveEntries(stored, known);
  return drawn.some((e, i) => e.hidden || e.id !== known[i]?.id);
}

const sameList = (a: readonly LayoutEntry[], b: readonly LayoutEntry[]) =>
  a.length === b.length && a.every((e, i) => e.id === b[i]!.id && e.hidden === b[i]!.hidden);

export interface LayoutChange {
  list: LayoutEntry[];
  message: string;
}

const nameOf = (known: readonly KnownEntry[], id: string) => known.find((k) => k.id === id)?.name ?? id;

// Puts the entry at a position (counted from 0) among the others, all known ones or only the
// visible ones: before the entry that now holds that position, or at the end when it is past the
// last. Null when the entry is unknown or nothing would change.
export function moveEntry(
  stored: readonly LayoutEntry[],
  known: readonly KnownEntry[],
  id: string,
  to: number,
  among: "all" | "visible" = "all",
): LayoutChange | null {
  const ids = new Set(known.map((k) => k.id));
  if (!ids.has(id)) return null;
  const full = withKnown(stored, known);
  const from = full.findIndex((e) => e.id === id);
  const entry = full[from]!;
  const rest = full.filter((_, i) => i !== from);
  const counts = (e: LayoutEntry) => ids.has(e.id) && (among === "all" || !e.hidden);
  const counted = rest.filter(counts);
  const position = Math.max(0, Math.min(to, counted.length));
  const before = counted[position];
  const list = [...rest];
  if (before) list.splice(list.indexOf(before), 0, entry);
  else list.push(entry);
  if (sameList(list, withKnown(stored, known))) return null;
  return { list, message: `${nameOf(known, id)} moved to position ${position + 1} of ${counted.length + 1}` };
}

// One step earlier (-1) or later (+1), counting only the visible entries, as edit mode moves.
export function moveEntryBy(stored: readonly LayoutEntry[], known: readonly KnownEntry[], id: string, by: 1 | -1): LayoutChange | null {
  const visible = effectiveEntries(stored, known).filter((e) => !e.hidden || e.id === id);
  const at = visible.findIndex((e) => e.id === id);
  if (at < 0) return null;
  const to = at + by;
  if (to < 0 || to >= visible.length) return null;
  return moveEntry(stored, known, id, to, "visible");
}

export function setEntryHidden(stored: readonly LayoutEntry[], known: readonly KnownEntry[], id: string, hidden: boolean): LayoutChange | null {
  if (!known.some((k) => k.id === id)) return null;
  const full = withKnown(stored, known);
  const list = full.map((e) => (e.id === id ? { ...e, hidden } : e));
  if (sameList(list, full)) return null;
  return { list, message: `${nameOf(known, id)} ${hidden ? "hidden" : "shown"}` };
}

export interface Sized {
  id: string;
  span: number;
}

// Packs the visible sections into rows of 12 columns in order: one that would overflow its row
// starts the next, and a section left alone in its row takes the whole width.
export function packRows(sections: readonly Sized[]): Sized[] {
  const out: Sized[] = [];
  let rowStart = 0;
  let used = 0;
  const closeRow = () => {
    if (out.length - rowStart === 1) out[rowStart] = { ...out[rowStart]!, span: 12 };
    rowStart = out.length;
    used = 0;
  };
  for (const section of sections) {
    const span = Math.max(1, Math.min(12, section.span));
    if (used > 0 && used + span > 12) closeRow();
    out.push({ id: section.id, span });
    used += span;
  }
  closeRow();
  return out;
}

// "Due this week" becomes "due-this-week"; a label with no letters or digits becomes "item".
export function tileSlug(label: string): string {
  const slug = label
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, "-")
    .replace(/^-+|-+$/g, "");
  return slug === "" ? "item" : slug;
}

export const tileId = (featureId: string, label: string) => `tile:${featureId}:${tileSlug(label)}`;
export const featureCardId = (featureId: string) => `card:${featureId}`;
