// A file-name slug of a text: plain lower-case letters and digits joined by hyphens.
export function fileNameSlug(text: string, now: Date = new Date()): string {
  const slug = text
    .normalize("NFKD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/['\u2019]/g, "")
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 60)
    .replace(/-+$/, "");
  return slug || `note-${now.toISOString().slice(0, 10)}`;
}
