// "Note this" from a companion window: the line is filed in the notes folder as the notes screen's
// quick capture files it (the unit whose class is on now, else the inbox note), and what happened is
// answered as the said line the companion shows.
import { captureTarget, captureToInbox, captureToUnit } from "../notes";

export const CAPTURE_FAILED = "Could not note that";

export interface CaptureWhere {
  classUnit: string | null;
  units: readonly string[];
  incognito: boolean;
}

export async function captureFromCompanion(text: string, where: CaptureWhere, now = new Date()): Promise<{ text: string; bad: boolean }> {
  const line = text.trim();
  if (line === "") return { text: CAPTURE_FAILED, bad: true };
  const classUnit = where.classUnit && where.units.includes(where.classUnit) ? where.classUnit : null;
  const target = captureTarget({ shelfUnit: null, classUnit, incognito: where.incognito, hasFolder: true });
  if (target.to === "none") return { text: target.refusal, bad: true };
  try {
    if (target.to === "unit") {
      await captureToUnit(target.unit, line, now);
      return { text: `Saved to ${target.unit} notes.`, bad: false };
    }
    await captureToInbox(line, now);
    return { text: "Saved to Tuvora Inbox in your notes.", bad: false };
  } catch (error) {
    return { text: error instanceof Error && error.message ? error.message : CAPTURE_FAILED, bad: true };
  }
}
