// The study plan as the companion windows see it: the stored study blocks and named breaks in the
// shapes the notch card and the reminders read, and a block's check-in from the card applied to the
// store.
import { allBlocks, applyCheckIn, CHECK_IN_ACTIONS, listBreaks, type CheckInAction, type StudyBreak, type UnitBlock } from "../courses";
import { localMoment, type ContentBlock, type ContentBreak } from "./notchContent";

const instant = (iso: string | undefined): number | null => {
  if (!iso) return null;
  const t = Date.parse(iso);
  return Number.isFinite(t) ? t : null;
};

export function contentBlocks(entries: readonly UnitBlock[]): ContentBlock[] {
  return entries.map(({ unit, block: b }) => {
    const out: ContentBlock = {
      id: b.id,
      title: b.title,
      unit,
      date: b.date,
      start: b.start,
      end: b.end,
      started: instant(b.startedAt),
      paused: instant(b.pausedAt),
      answered: b.outcome !== undefined,
    };
    if (b.goal) out.goal = b.goal;
    return out;
  });
}

export function contentBreaks(list: readonly StudyBreak[]): ContentBreak[] {
  return list
    .map((b) => ({ title: b.label, start: localMoment(b.date, b.start), end: localMoment(b.date, b.end) }))
    .filter((b) => Number.isFinite(b.start) && Number.isFinite(b.end));
}

export const readPlan = () => ({ blocks: contentBlocks(allBlocks()), breaks: contentBreaks(listBreaks()) });

// The card names a block by its id alone; the store keeps blocks by unit. An unknown block or action
// changes nothing.
export function checkInFromCard(id: string, action: string, now: Date = new Date()): boolean {
  if (!(CHECK_IN_ACTIONS as readonly string[]).includes(action)) return false;
  const entry = allBlocks().find((e) => e.block.id === id);
  if (!entry) return false;
  return applyCheckIn(entry.unit, id, action as CheckInAction, now) !== null;
}
