// The import's sentences: what was left out, the toast and the summary after a run.
import { platformWording } from "../frame";
import type { Skipped } from "./screen";

// A count as the import writes it, and a count with its noun.
export const number = (n: number) => n.toLocaleString("en-AU");
export const counted = (n: number, one: string, many: string) => `${number(n)} ${n === 1 ? one : many}`;

// One line per non-zero count of files left out.
export function skippedLines(s: Skipped): string[] {
  const lines: string[] = [];
  if (s.cloud)
    lines.push(
      platformWording(
        `${counted(s.cloud, "file is", "files are")} still in iCloud Drive and not on this Mac. Open the folder in Finder and choose Download Now, then bring them in again.`,
      ),
    );
  const kinds = Object.entries(s.types).sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1));
  const kindTotal = kinds.reduce((t, [, n]) => t + n, 0);
  if (kindTotal) {
    const shown = kinds.slice(0, 6).map(([ext, n]) => `${number(n)} ${ext ? `.${ext}` : "with no extension"}`);
    const more = kinds.length - 6;
    lines.push(`${counted(kindTotal, "file is a kind", "files are kinds")} Tuvora does not bring in (${shown.join(", ")}${more > 0 ? ` and ${more} more kinds` : ""}).`);
  }
  if (s.types.zip)
    lines.push("A .zip is not opened here. A Notion export goes in through Choose export, and an Obsidian vault through Choose vault, both under Or bring them from another app.");
  if (s.types.apkg) lines.push("An Anki deck goes in through Add cards, under Or bring them from another app, because it becomes flashcards and not notes.");
  if (s.big.length) {
    const others = s.big.length - 3;
    lines.push(`${counted(s.big.length, "file is", "files are")} over 64 MB: ${s.big.slice(0, 3).join(", ")}${others > 0 ? ` and ${others} more` : ""}.`);
  }
  if (s.packages)
    lines.push(
      `${counted(s.packages, "file is", "files are")} inside a Keynote, Pages or Numbers package. Export the document as a PDF, or save it as a single file, and bring that in.`,
    );
  if (s.hidden) lines.push(`${counted(s.hidden, "system or hidden file was", "system or hidden files were")} skipped (.DS_Store, .git, node_modules and the like).`);
  if (s.empty) lines.push(`${counted(s.empty, "empty file was", "empty files were")} skipped.`);
  if (s.unsafe) lines.push(`${counted(s.unsafe, "file has", "files have")} a name Tuvora will not write.`);
  if (s.over)
    lines.push(
      `Tuvora brings in ${number(s.limit)} files at a time. ${counted(s.over, "more was", "more were")} not added: import these, then choose the folder again for the rest. Files already imported are recognised and left alone.`,
    );
  return lines;
}

export function skippedTotal(s: Skipped): number {
  return s.cloud + s.packages + s.hidden + s.empty + s.unsafe + s.over + s.big.length + Object.values(s.types).reduce((t, n) => t + n, 0);
}

export const skippedTitle = (s: Skipped) => `${counted(skippedTotal(s), "file", "files")} left out`;

export function importToast(imported: number, failed: number): string {
  return failed ? `${number(imported)} imported, ${number(failed)} failed` : `${counted(imported, "file", "files")} imported`;
}

export interface RunTally {
  intoUnits: number;
  units: number;
  noUnit: number;
  intoWeeks: number;
  there: number;
  failed: number;
}

export function summaryLine(t: RunTally): string {
  const parts: string[] = [];
  if (t.intoUnits) parts.push(`${counted(t.intoUnits, "file", "files")} into ${counted(t.units, "unit", "units")}`);
  if (t.noUnit) parts.push(`${number(t.noUnit)} in Notes with no unit`);
  if (t.intoWeeks) parts.push(`${number(t.intoWeeks)} into weeks`);
  if (t.there) parts.push(`${number(t.there)} already there`);
  if (t.failed) parts.push(`${number(t.failed)} failed`);
  return parts.length ? parts.join(", ") : "Nothing was imported";
}

export const noTextLine = (n: number) =>
  `${n === 1 ? "1 file had" : `${number(n)} files had`} no text Tuvora could read, a scan for example. The copy is kept and there is no note beside it.`;

export const bigNotesLine = (n: number) =>
  `${n === 1 ? "1 note is" : `${number(n)} notes are`} over 1 MB, so Brain and Wemi will not read ${n === 1 ? "it" : "them"}. The file is in your folder all the same.`;

export const failedLine = (n: number) =>
  `${n === 1 ? "1 file" : `${number(n)} files`} could not be imported and ${n === 1 ? "is" : "are"} still in the list below. Press Import to try again.`;

export const stoppedLine = (n: number) => `Stopped. ${number(n)} still in the list below.`;
