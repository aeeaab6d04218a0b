// The rule that confines every notes-relative path, and free names for new files.
import { fs } from "../shell";
import { NotesError } from "./errors";

export type PathKind = "note" | "imported" | "audio" | "app";

export const KIND_ENDINGS: Record<PathKind, readonly string[]> = {
  note: [".md"],
  imported: [".md", ".txt", ".docx", ".pdf", ".pptx", ".key", ".pages", ".xlsx", ".numbers", ".rtf", ".csv", ".png", ".jpg", ".jpeg", ".heic", ".gif"],
  audio: [".m4a", ".wav"],
  app: [".json"],
};

const WRONG_KIND: Record<PathKind, string> = {
  note: "A note has to be a .md file",
  imported: "Tuvora does not import that kind of file",
  audio: "That has to be a .m4a or .wav file",
  app: "That is not one of Tuvora's own files",
};

export const OUTSIDE_MESSAGE = "That note path is not inside your notes folder";

// Normalises a path as text: one or two leading slashes kept, empty and "." segments dropped, ".."
// taking the previous segment away (kept at the front of a relative path, dropped at the root of an
// absolute one); "." when nothing is left.
export function normalisePath(path: string): string {
  if (path === "") return ".";
  const prefix = path.startsWith("//") && !path.startsWith("///") ? "//" : path.startsWith("/") ? "/" : "";
  const out: string[] = [];
  for (const segment of path.split("/")) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") {
      if (out.length > 0 && out[out.length - 1] !== "..") out.pop();
      else if (prefix === "") out.push("..");
    } else out.push(segment);
  }
  const joined = out.join("/");
  if (prefix) return prefix + joined;
  return joined === "" ? "." : joined;
}

// A folder and a relative path joined with "/", "." and ".." resolved and repeated slashes merged.
export function joinPath(folder: string, rel: string): string {
  return normalisePath(`${folder}/${rel}`);
}

export function hasKindEnding(rel: string, kind: PathKind): boolean {
  const lower = rel.toLowerCase();
  return KIND_ENDINGS[kind].some((e) => lower.endsWith(e));
}

// The notes-relative path normalised, or a refusal when it leaves the folder or has the wrong kind.
export function confineRel(rel: string, kind: PathKind): string {
  const normal = normalisePath(rel);
  if (normal.startsWith("/") || normal === "." || normal.split("/").includes("..")) throw new NotesError(OUTSIDE_MESSAGE);
  if (!hasKindEnding(normal, kind)) throw new NotesError(WRONG_KIND[kind]);
  return normal;
}

// The full path of a notes-relative path of the given kind inside `root`.
export function confineNotePath(root: string, rel: string, kind: PathKind): string {
  return joinPath(root, confineRel(rel, kind));
}

// Stem and extension split at the last "." after the last "/" (no extension: "").
export function splitExtension(rel: string): [string, string] {
  const slash = rel.lastIndexOf("/");
  const dot = rel.lastIndexOf(".");
  return dot > slash ? [rel.slice(0, dot), rel.slice(dot)] : [rel, ""];
}

// The first name not yet taken: `rel` itself, else the stem with " 2" to " 999" before the extension.
export async function freeNotesName(root: string, rel: string, kind: PathKind): Promise<string> {
  const normal = confineRel(rel, kind);
  if (!(await fs.exists(joinPath(root, normal)))) return normal;
  const [stem, ext] = splitExtension(normal);
  for (let n = 2; n <= 999; n++) {
    const candidate = `${stem} ${n}${ext}`;
    if (!(await fs.exists(joinPath(root, candidate)))) return candidate;
  }
  throw new NotesError("There are already 999 files with that name in that folder");
}
