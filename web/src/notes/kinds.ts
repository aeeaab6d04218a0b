// The kind of a file told by its name alone: the name table that the detection from bytes builds on.

export type FileKindName = "pdf" | "scanned" | "docx" | "sheet" | "pptx" | "markdown" | "text" | "image" | "unsupported";

export interface FileKind {
  kind: FileKindName;
  mimeType: string;
  note?: string;
}

export const MIME = {
  pdf: "application/pdf",
  docx: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
  sheet: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
  pptx: "application/vnd.openxmlformats-officedocument.presentationml.presentation",
} as const;

// Formats read only through a converter; on this system that converter is LibreOffice, whichever
// office suite made the file.
const CONVERTED = ["ppt", "key", "doc", "pages", "numbers"];

const BY_EXTENSION: Record<string, FileKind> = {
  pdf: { kind: "pdf", mimeType: MIME.pdf },
  ...Object.fromEntries(["docx", "docm", "dotx"].map((e) => [e, { kind: "docx", mimeType: MIME.docx }])),
  csv: { kind: "sheet", mimeType: "text/csv" },
  tsv: { kind: "sheet", mimeType: "text/tab-separated-values" },
  ...Object.fromEntries(["xls", "xlsb"].map((e) => [e, { kind: "sheet", mimeType: "application/vnd.ms-excel" }])),
  ...Object.fromEntries(["xlsx", "xlsm", "xltx", "xltm"].map((e) => [e, { kind: "sheet", mimeType: MIME.sheet }])),
  ...Object.fromEntries(["md", "markdown", "mdown", "mkd"].map((e) => [e, { kind: "markdown", mimeType: "text/markdown" }])),
  ...Object.fromEntries(
    ["txt", "text", "log", "json", "yaml", "yml", "rst", "tex", "bib"].map((e) => [e, { kind: "text", mimeType: e === "json" ? "application/json" : "text/plain" }]),
  ),
  png: { kind: "image", mimeType: "image/png" },
  jpg: { kind: "image", mimeType: "image/jpeg" },
  jpeg: { kind: "image", mimeType: "image/jpeg" },
  gif: { kind: "image", mimeType: "image/gif" },
  webp: { kind: "image", mimeType: "image/webp" },
  pptx: { kind: "pptx", mimeType: MIME.pptx },
  ...Object.fromEntries(
    CONVERTED.map((e) => [
      e,
      { kind: "unsupported", mimeType: "", note: `Tuvora can't read a .${e} itself. It converts one with LibreOffice, which is not installed.` },
    ]),
  ),
} as Record<string, FileKind>;

// The text after the last "." of a file name, lower-cased, when that "." is not its first character.
export function extensionOf(name: string): string {
  const base = name.slice(Math.max(name.lastIndexOf("/"), name.lastIndexOf("\\")) + 1);
  const dot = base.lastIndexOf(".");
  return dot > 0 ? base.slice(dot + 1).toLowerCase() : "";
}

// The kind by the name's extension, or null when the extension says nothing.
export function kindByName(name: string): FileKind | null {
  const ext = extensionOf(name);
  return Object.hasOwn(BY_EXTENSION, ext) ? { ...BY_EXTENSION[ext] } : null;
}

export function fileKindOf(name: string): FileKindName {
  return kindByName(name)?.kind ?? "unsupported";
}
