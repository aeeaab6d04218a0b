// Notes from other note apps, turned into a batch for the import: an Obsidian vault is its folder's
// files with their paths, names kept.
import { extensionOf } from "../notes";
import { OTHER_APP_LIMIT, treatmentOf, type Candidate } from "./screen";
import { number } from "./texts";

export interface OtherAppBatch {
  files: Candidate[];
  report: string;
  keepNames: boolean;
  limit: number;
}

// `settingsFolder`: whether the vault holds a .obsidian folder, which collecting does not enter.
export function readObsidianVault(files: readonly Candidate[], settingsFolder = false): OtherAppBatch {
  const firsts = new Set(files.map((f) => (f.path.includes("/") ? f.path.split("/")[0]! : "")));
  const name = firsts.size === 1 && !firsts.has("") ? [...firsts][0]! : null;
  let notes = 0;
  let others = 0;
  let settings = settingsFolder;
  for (const f of files) {
    const segments = f.path.split("/");
    if (segments.includes(".obsidian")) settings = true;
    if (segments.some((s) => s.startsWith("."))) continue;
    const ext = extensionOf(segments[segments.length - 1] ?? "");
    if (ext === "md") notes++;
    else if (treatmentOf(ext)) others++;
  }
  const report =
    `Obsidian vault${name ? ` ${name}` : ""}: ${number(notes)} ${notes === 1 ? "note" : "notes"}` +
    (others ? ` and ${number(others)} ${others === 1 ? "picture or file" : "pictures and files"}` : "") +
    ". Links and embeds stay as you wrote them" +
    (settings ? ", and the .obsidian folder of settings and plugins is left behind" : "") +
    ".";
  return { files: [...files], report, keepNames: true, limit: OTHER_APP_LIMIT };
}
