// A Notion export (a zip of Markdown, HTML and CSV files) as a batch for the import: the zip and the
// zips inside it are read entry by entry within the export's limits, names are checked before
// anything is done with them, Notion's ids come off the names, links between pages become
// wikilinks, databases become tables, and attachments come along as files.
import { extensionOf, htmlToMarkdown, sanitiseSegment, studentDate } from "../notes";
import { readDelimited } from "./cards";
import { OTHER_APP_LIMIT, treatmentOf, type Candidate } from "./screen";
import { counted, number } from "./texts";
import { readZip, ZipReadError, type InflateBudget, type ZipEntryInfo } from "./zip";

export const NOTION_MAX_ZIP = 805_306_368;
export const NOTION_MAX_ENTRIES = 60_000;
export const NOTION_MAX_INFLATED = 2_147_483_648;
export const NOTION_MAX_ENTRY = 67_108_864;
export const NOTION_MAX_ROWS = 5_000;
// The export itself is level 0; zips inside it are opened down to this level.
const MAX_NESTING = 2;

export const NOTION_TOO_LARGE = "That export is bigger than Tuvora can read in one go. Export a smaller part of the workspace and try again.";
export const NOTION_NOT_ZIP_NAME = "Choose the .zip Notion made. In Notion: Settings, Export all workspace content, Markdown & CSV.";
export const NOTION_TOO_MANY = "That export is too big to read in one go. Export a single page or a smaller workspace and try again.";
export const NOTION_UNREADABLE = "That file is not a zip Tuvora can read. Export from Notion again and choose Markdown & CSV.";
export const NOTION_NO_PAGES = "There were no pages in that zip. In Notion, export again and choose Markdown & CSV.";

export class NotionError extends Error {}

// The chosen export: its name and size, and its bytes read only once those pass.
export interface NotionZip {
  name: string;
  size: number;
  read: () => Promise<Uint8Array>;
}

export interface NotionEntry {
  name: string;
  bytes: Uint8Array;
  modified: number;
}

export interface NotionBatch {
  files: Candidate[];
  report: string;
  keepNames: true;
  limit: number;
}

const PAGE_KINDS = new Set(["md", "html", "htm", "csv"]);

// Whether a name inside the zip may be used at all: never absolute, never with a NUL or a ".."
// segment (either slash counts as a separator here, as some zip makers write "\").
export function safeEntryName(name: string): boolean {
  if (name === "" || name.startsWith("/") || name.startsWith("\\") || name.includes("\u0000")) return false;
  return !name.split(/[/\\]/).some((s) => s === "..");
}

const hiddenEntry = (segments: readonly string[]) => {
  const last = segments[segments.length - 1] ?? "";
  return segments.includes("__MACOSX") || last.startsWith(".") || last.startsWith("~$");
};

interface ZipTally {
  entries: number;
  ignored: number;
  budget: InflateBudget;
}

// The entries kept from the export and the zips inside it; the first entry of a name wins.
export function readNotionEntries(bytes: Uint8Array): { entries: NotionEntry[]; ignored: number } {
  const kept = new Map<string, NotionEntry>();
  const tally: ZipTally = { entries: 0, ignored: 0, budget: { used: 0, cap: NOTION_MAX_INFLATED } };
  const read = (zip: Uint8Array, level: number) => {
    const inner: Uint8Array[] = [];
    const wanted = (e: ZipEntryInfo): boolean => {
      if (++tally.entries > NOTION_MAX_ENTRIES) throw new NotionError(NOTION_TOO_MANY);
      if (e.folder) return false;
      const segments = e.name.split("/");
      if (hiddenEntry(segments)) return false;
      const ext = extensionOf(segments[segments.length - 1] ?? "");
      const kind = PAGE_KINDS.has(ext) || ext === "zip" || treatmentOf(ext) !== null;
      const opened = ext !== "zip" || level < MAX_NESTING;
      if (!safeEntryName(e.name) || !kind || !opened || e.stated > NOTION_MAX_ENTRY) {
        tally.ignored++;
        return false;
      }
      return ext === "zip" || !kept.has(e.name);
    };
    readZip(zip, {
      want: wanted,
      take: (e, data) => {
        if (extensionOf(e.name) === "zip") inner.push(data);
        else if (!kept.has(e.name)) kept.set(e.name, { name: e.name, bytes: data, modified: e.modified });
      },
      entryCap: NOTION_MAX_ENTRY,
      tooBig: () => void tally.ignored++,
      budget: tally.budget,
    });
    for (const z of inner) read(z, level + 1);
  };
  try {
    read(bytes, 0);
  } catch (e) {
    if (e instanceof NotionError) throw e;
    if (e instanceof ZipReadError && e.kind === "total") throw new NotionError(NOTION_TOO_MANY);
    throw new NotionError(NOTION_UNREADABLE);
  }
  return { entries: [...kept.values()], ignored: tally.ignored };
}

// Reads the chosen export into a batch, or fails with one of the sentences above.
export async function readNotionExport(zip: NotionZip, now: Date = new Date()): Promise<NotionBatch> {
  if (zip.size > NOTION_MAX_ZIP) throw new NotionError(NOTION_TOO_LARGE);
  if (!/\.zip$/i.test(zip.name)) throw new NotionError(NOTION_NOT_ZIP_NAME);
  const bytes = await zip.read();
  if (bytes.length > NOTION_MAX_ZIP) throw new NotionError(NOTION_TOO_LARGE);
  const { entries, ignored } = readNotionEntries(bytes);
  if (!entries.some((e) => PAGE_KINDS.has(extensionOf(e.name)))) throw new NotionError(NOTION_NO_PAGES);
  return convertNotionExport(entries, ignored, now);
}

// Notion's id at the end of a name: a space, 32 hexadecimal digits, and "_all" on a database's twin.
const NOTION_ID = / ([0-9a-f]{32})(?:_all)?$/i;
const cleanSegment = (name: string) => sanitiseSegment(name.replace(NOTION_ID, ""), "Untitled");

type Kind = "page" | "html" | "database" | "file";

interface Item {
  entry: NotionEntry;
  kind: Kind;
  // The entry's folder as in the zip, and the name it gets in the batch.
  dir: string;
  id: string | null;
  title: string;
  stem: string;
  path: string;
}

const kindOf = (ext: string): Kind | null =>
  ext === "md" ? "page" : ext === "html" || ext === "htm" ? "html" : ext === "csv" ? "database" : treatmentOf(ext) ? "file" : null;

const splitName = (name: string) => {
  const slash = name.lastIndexOf("/");
  return { dir: slash >= 0 ? name.slice(0, slash) : "", base: name.slice(slash + 1) };
};

// Every entry with its kind and new name: pages are numbered when their name is taken anywhere in
// the export, files when it is taken in the same folder.
function nameItems(entries: readonly NotionEntry[]): Item[] {
  const names = new Set(entries.map((e) => e.name));
  const sorted = [...entries].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const pageStems = new Set<string>();
  // Where numbering a name starts next, so that thousands of "Untitled" pages are not counted up
  // from 2 each time.
  const nextNumber = new Map<string, number>();
  const freeName = (key: string, title: string, taken: (name: string) => boolean) => {
    if (!taken(title)) return title;
    let n = nextNumber.get(key) ?? 2;
    while (taken(`${title} ${n}`)) n++;
    nextNumber.set(key, n + 1);
    return `${title} ${n}`;
  };
  const fileNames = new Set<string>();
  const out: Item[] = [];
  for (const entry of sorted) {
    if (/_all\.csv$/i.test(entry.name) && names.has(entry.name.replace(/_all(\.csv)$/i, "$1"))) continue;
    const { dir, base } = splitName(entry.name);
    const ext = extensionOf(base);
    const kind = kindOf(ext);
    if (!kind) continue;
    const rawStem = ext ? base.slice(0, base.length - ext.length - 1) : base;
    const folders = dir ? dir.split("/").map(cleanSegment) : [];
    if (folders[0] === "Private & Shared") folders.shift();
    const title = cleanSegment(rawStem);
    const id = NOTION_ID.exec(rawStem)?.[1]?.toLowerCase() ?? null;
    let stem: string;
    if (kind === "file") {
      const inFolder = (s: string) => `${folders.join("/")}/${s}.${ext}`.toLowerCase();
      stem = freeName(inFolder(title), title, (s) => fileNames.has(inFolder(s)));
      fileNames.add(inFolder(stem));
    } else {
      stem = freeName(`\u0000${title.toLowerCase()}`, title, (s) => pageStems.has(s.toLowerCase()));
      pageStems.add(stem.toLowerCase());
    }
    const fileName = kind === "file" ? `${stem}.${ext}` : `${stem}.md`;
    out.push({ entry, kind, dir, id, title, stem, path: [...folders, fileName].join("/") });
  }
  return out;
}

const NOTION_HOST = /(^|\.)notion\.(so|site)$/i;
const HAS_SCHEME = /^[a-z][a-z0-9+.-]*:/i;

type Resolved = { to: Item } | "keep" | "broken";

function decodePath(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

// Resolving link targets against the export's original names.
function linker(items: readonly Item[]) {
  const byName = new Map<string, Item>();
  const byId = new Map<string, Item>();
  for (const item of items) {
    byName.set(item.entry.name.toLowerCase(), item);
    if (item.id && item.kind !== "file" && !byId.has(item.id)) byId.set(item.id, item);
  }
  return (target: string, from: Item): Resolved => {
    const t = target.trim();
    if (t === "" || t.startsWith("#") || /^(mailto|tel):/i.test(t)) return "keep";
    if (HAS_SCHEME.test(t)) {
      let url: URL;
      try {
        url = new URL(t);
      } catch {
        return "keep";
      }
      if (!/^https?:$/i.test(url.protocol) || !NOTION_HOST.test(url.hostname)) return "keep";
      const last = decodePath(url.pathname.split("/").filter(Boolean).pop() ?? "").replace(/-/g, "");
      const id = /([0-9a-f]{32})$/i.exec(last)?.[1]?.toLowerCase();
      const to = id ? byId.get(id) : undefined;
      return to ? { to } : "keep";
    }
    if (t.startsWith("/") || t.startsWith("\\")) return "keep";
    const path = decodePath(t.replace(/[#?].*$/s, ""));
    if (path === "") return "keep";
    const parts = from.dir ? from.dir.split("/") : [];
    for (const seg of path.split("/")) {
      if (seg === "" || seg === ".") continue;
      if (seg === "..") {
        if (parts.length === 0) return "broken";
        parts.pop();
      } else parts.push(seg);
    }
    const to = byName.get(parts.join("/").toLowerCase());
    return to ? { to } : "broken";
  };
}

const linkName = (item: Item) => (item.kind === "file" ? splitName(item.path).base : item.stem);
const aliasText = (text: string) => text.replace(/[[\]|]/g, " ").replace(/\s+/g, " ").trim();

// A resolved link as a wikilink: an embed for a picture of a file, the link's words after a bar
// when they differ from the name.
function wikilink(to: Item, text: string, image: boolean): string {
  const name = linkName(to);
  if (image && to.kind === "file") return `![[${name}]]`;
  const words = aliasText(text);
  return words && words !== name && words !== to.stem ? `[[${name}|${words}]]` : `[[${name}]]`;
}

// A Markdown link or picture: words in brackets, then the target (in angle brackets or bare, with
// balanced parentheses allowed) and an optional title.
const MD_LINK = /(!?)\[((?:\\.|[^\]\\\n])*)\]\(\s*(<[^>\n]*>|(?:[^\s()]|\([^\s()]*\))+)(?:\s+(?:"[^"\n]*"|'[^'\n]*'))?\s*\)/g;

const decodeText = (bytes: Uint8Array) => new TextDecoder("utf-8").decode(bytes).replace(/^\uFEFF/, "");

function tableNote(item: Item, csv: string, pageFor: (cell: string) => Item | null): string {
  const rows = readDelimited(csv.replace(/\r\n?/g, "\n"), "comma", "lines");
  if (rows.length === 0) return `# ${item.title}`;
  const width = Math.max(...rows.map((r) => r.length));
  const cell = (text: string) => text.replace(/[\r\n]+/g, " ").replace(/\|/g, "\\|").trim();
  const line = (cells: readonly string[]) => `| ${cells.join(" | ")} |`;
  const padded = rows.map((r) => [...r, ...Array<string>(width - r.length).fill("")].map(cell));
  const [header, ...data] = padded;
  const shown = data.slice(0, NOTION_MAX_ROWS).map((r, i) => {
    const words = (rows[i + 1]![0] ?? "").replace(/[\r\n]+/g, " ").trim();
    const page = words ? pageFor(words) : null;
    if (!page) return r;
    const first = words === page.stem ? `[[${page.stem}]]` : `[[${page.stem}|${aliasText(words)}]]`;
    return [first, ...r.slice(1)];
  });
  const lines = [`# ${item.title}`, "", line(header!), line(header!.map(() => "---")), ...shown.map(line)];
  if (data.length > NOTION_MAX_ROWS) lines.push("", `The first ${number(NOTION_MAX_ROWS)} of ${number(data.length)} rows.`);
  return lines.join("\n");
}

// The entries of an export as the batch for the import, with the report.
export function convertNotionExport(entries: readonly NotionEntry[], ignored: number, now: Date = new Date()): NotionBatch {
  const items = nameItems(entries);
  const resolve = linker(items);
  // Pages by their tidied title, so that a database row finds its page even when that page's name
  // had to be numbered.
  const pagesByTitle = new Map<string, Item[]>();
  const pageByStem = new Map<string, Item>();
  for (const item of items) {
    if (item.kind !== "page" && item.kind !== "html") continue;
    const key = item.title.toLowerCase();
    const same = pagesByTitle.get(key);
    if (same) same.push(item);
    else pagesByTitle.set(key, [item]);
    pageByStem.set(item.stem.toLowerCase(), item);
  }
  let broken = 0;
  const counts = { pages: 0, databases: 0, files: 0 };
  const files: Candidate[] = [];
  const today = studentDate(now);
  const frontMatter = (item: Item) =>
    ["---", "tags: [note, vrelmast, import, notion]", `source: ${JSON.stringify(`Notion: ${item.path.replace(/\.md$/, "")}`.replace(/\s+/g, " "))}`, `imported: ${today}`, "---", ""].join("\n");

  for (const item of items) {
    let markdown: string;
    if (item.kind === "file") {
      files.push({ path: `Notion/${item.path}`, size: item.entry.bytes.length, modified: item.entry.modified, source: { kind: "bytes", bytes: item.entry.bytes } });
      counts.files++;
      continue;
    }
    if (item.kind === "page") {
      markdown = decodeText(item.entry.bytes).replace(MD_LINK, (whole, bang: string, text: string, rawTarget: string) => {
        const target = rawTarget.startsWith("<") ? rawTarget.slice(1, -1) : rawTarget;
        const r = resolve(target, item);
        if (r === "keep") return whole;
        if (r === "broken") {
          broken++;
          return bang ? "" : text;
        }
        return wikilink(r.to, text, bang === "!");
      });
    } else if (item.kind === "html") {
      markdown = htmlToMarkdown(decodeText(item.entry.bytes), {
        images: "keep",
        rewrite: (address) => {
          const r = resolve(address, item);
          if (r === "keep") return address;
          if (r === "broken") {
            broken++;
            return null;
          }
          return `wiki:${linkName(r.to)}`;
        },
      }).markdown;
    } else {
      const ownFolder = item.entry.name.replace(/(_all)?\.csv$/i, "");
      markdown = tableNote(item, decodeText(item.entry.bytes), (cell) => {
        const key = sanitiseSegment(cell, "").toLowerCase();
        const pages = pagesByTitle.get(key) ?? [];
        return pages.find((p) => p.dir === ownFolder) ?? pages[0] ?? pageByStem.get(key) ?? null;
      });
    }
    markdown = markdown.trim();
    if (markdown === "") continue;
    const bytes = new TextEncoder().encode(`${frontMatter(item)}\n${markdown}\n`);
    files.push({ path: `Notion/${item.path}`, size: bytes.length, modified: item.entry.modified, source: { kind: "bytes", bytes } });
    if (item.kind === "database") counts.databases++;
    else counts.pages++;
  }

  const report =
    `Notion export: ${counted(counts.pages, "page", "pages")}` +
    (counts.databases ? `, ${counted(counts.databases, "database", "databases")}` : "") +
    (counts.files ? ` and ${counted(counts.files, "file", "files")}` : "") +
    ". Names are tidied and links between pages are kept" +
    (broken ? `. ${counted(broken, "link", "links")} to pages that were not in the export ${broken === 1 ? "was" : "were"} left as plain words` : "") +
    (ignored ? `. ${counted(ignored, "file", "files")} of a kind Tuvora does not bring in ${ignored === 1 ? "was" : "were"} left out` : "") +
    ".";
  return { files, report, keepNames: true, limit: OTHER_APP_LIMIT };
}
