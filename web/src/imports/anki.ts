// Reading an Anki deck package (.apkg): only the collection entries are inflated, counted on the
// bytes actually inflated, and the collection is read with our own SQLite reader. The whole package
// is read before anything is filed, so a damaged one writes nothing.
import { htmlToMarkdown } from "../notes";
import { CollectionError, CollectionReader, type Row } from "./sqlite";
import { readZipAsync } from "./zip";

export class CardImportError extends Error {}

export interface Card {
  front: string;
  back: string;
}

export interface Deck {
  name: string;
  cards: Card[];
}

export interface AnkiPackage {
  decks: Deck[];
  total: number;
  withPictures: number;
  withSounds: number;
  empty: number;
}

export const MAX_PACKAGE_BYTES = 512 * 1024 * 1024;
export const MAX_COLLECTION_BYTES = 256 * 1024 * 1024;

export const NOT_A_DECK = "That does not look like an Anki deck. Export one from Anki as an .apkg file.";
export const NEWEST_FORMAT =
  'This deck was saved in Anki\'s newest format, which Tuvora cannot open yet. In Anki, choose File, Export, tick "Support older Anki versions" and export it again. Or export as "Notes in Plain Text" and paste that instead.';

const WANTED = ["collection.anki2", "collection.anki21", "collection.anki21b"];

// The wanted entries of a zip, each inflated up to `cap` bytes counted as they come out.
export async function unzipEntries(bytes: Uint8Array, names: readonly string[], cap: number): Promise<Map<string, Uint8Array>> {
  const found = new Map<string, Uint8Array>();
  try {
    await readZipAsync(bytes, {
      want: (e) => names.includes(e.name) && !found.has(e.name),
      take: (e, data) => void found.set(e.name, data),
      entryCap: cap,
    });
  } catch {
    throw new CardImportError(NOT_A_DECK);
  }
  return found;
}

interface Model {
  cloze: boolean;
  fields: string[];
  templates: { ord: number; qfmt: string; afmt: string }[];
}

const parseJson = (value: unknown): Record<string, unknown> => {
  if (typeof value !== "string") return {};
  try {
    const parsed: unknown = JSON.parse(value);
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
};

const byOrd = <T extends { ord?: unknown }>(list: unknown): T[] =>
  (Array.isArray(list) ? (list.filter((x) => x && typeof x === "object") as T[]) : []).slice().sort((a, b) => Number(a.ord ?? 0) - Number(b.ord ?? 0));

function modelsOf(col: Row): Map<string, Model> {
  const out = new Map<string, Model>();
  for (const [id, raw] of Object.entries(parseJson(col.models))) {
    if (!raw || typeof raw !== "object") continue;
    const m = raw as Record<string, unknown>;
    out.set(id, {
      cloze: m.type === 1,
      fields: byOrd<{ ord?: unknown; name?: unknown }>(m.flds).map((f) => String(f.name ?? "")),
      templates: byOrd<{ ord?: unknown; qfmt?: unknown; afmt?: unknown }>(m.tmpls).map((t) => ({ ord: Number(t.ord ?? 0), qfmt: String(t.qfmt ?? ""), afmt: String(t.afmt ?? "") })),
    });
  }
  return out;
}

function decksOf(col: Row): Map<string, string> {
  const out = new Map<string, string>();
  for (const [id, raw] of Object.entries(parseJson(col.decks)))
    if (raw && typeof raw === "object" && typeof (raw as { name?: unknown }).name === "string") out.set(id, (raw as { name: string }).name);
  return out;
}

const isBlank = (text: string) => text.replace(/<[^>]*>/g, "").replace(/&nbsp;/g, " ").trim() === "";

const CLOZE = /\{\{c(\d+)::([\s\S]*?)(?:::([\s\S]*?))?\}\}/g;

function renderCloze(text: string, number: number, question: boolean): string {
  return text.replace(CLOZE, (_all, n: string, body: string, hint?: string) => {
    if (Number(n) !== number) return body;
    return question ? `<b>[${hint ?? "..."}]</b>` : `<b>${body}</b>`;
  });
}

interface RenderContext {
  fields: Map<string, string>;
  cloze: number;
  question: boolean;
}

// A template's parts: text, a section opened on a blank or filled field ("#" shows it when the field
// is filled, "^" when blank), a section's end, or a field reference with its filters, right to left.
type Part = string | { section: string; filled: boolean } | { end: true } | { field: string; filters: string[] };

const partsOf = (template: string): Part[] =>
  template.split(/(\{\{[\s\S]*?\}\})/).map((token): Part => {
    if (!token.startsWith("{{") || !token.endsWith("}}")) return token;
    const tag = token.slice(2, -2).trim();
    if (tag.startsWith("#") || tag.startsWith("^")) return { section: tag.slice(1).trim(), filled: tag.startsWith("#") };
    if (tag.startsWith("/")) return { end: true };
    const names = tag.split(":");
    const field = names.pop()!.trim();
    return { field, filters: names.reverse().map((f) => f.trim()) };
  });

// Renders a card template: sections on blank or filled fields, field references with filters.
export function renderTemplate(template: string, ctx: RenderContext): string {
  return renderParts(partsOf(template), ctx);
}

function renderParts(parts: readonly Part[], ctx: RenderContext): string {
  // The open sections, and how many of them are hidden: text shows only when none is.
  const shown: boolean[] = [];
  let hidden = 0;
  let out = "";
  for (const part of parts) {
    if (typeof part === "string") {
      if (hidden === 0) out += part;
    } else if ("section" in part) {
      const visible = isBlank(ctx.fields.get(part.section) ?? "") !== part.filled;
      shown.push(visible);
      if (!visible) hidden++;
    } else if ("end" in part) {
      if (shown.pop() === false) hidden--;
    } else if (hidden === 0) {
      let value = ctx.fields.get(part.field) ?? "";
      for (const filter of part.filters) {
        if (filter === "cloze") value = renderCloze(value, ctx.cloze, ctx.question);
        else if (filter === "type" || filter === "hint") value = "";
      }
      out += value;
    }
  }
  return out;
}

const SOUND = /\[sound:[^\]]*\]/g;
const PICTURE = /<img\b/i;

interface Side {
  text: string;
  picture: boolean;
  sounds: number;
}

function side(html: string): Side {
  const sounds = html.includes("[sound:") ? (html.match(SOUND) ?? []).length : 0;
  const picture = PICTURE.test(html);
  const { markdown } = htmlToMarkdown(sounds ? html.replace(SOUND, "") : html, { compact: true });
  return { text: markdown.trim(), picture, sounds };
}

const num = (v: unknown) => (typeof v === "number" ? v : typeof v === "string" && /^-?\d+$/.test(v) ? Number(v) : 0);

interface Note {
  mid: string;
  fields: string[];
  tags: string;
}

interface Tables {
  col: Row;
  notes: Map<number, Note>;
  cards: Row[];
}

// The rows the cards are made from, with only the columns read that they are made from. Only these
// stay once the collection's bytes are let go.
const NOTE_COLUMNS = ["id", "mid", "flds", "tags"];
const CARD_COLUMNS = ["id", "nid", "ord", "did", "odid"];
function tablesOf(reader: CollectionReader): Tables {
  const col = reader.firstRow("col");
  if (!col || !reader.hasTable("notes") || !reader.hasTable("cards")) throw new CardImportError(NOT_A_DECK);
  const notes = new Map<number, Note>();
  for (const n of reader.rows("notes", { columns: NOTE_COLUMNS }))
    notes.set(num(n.id), { mid: String(n.mid ?? ""), fields: String(n.flds ?? "").split("\u001f"), tags: String(n.tags ?? "").trim() });
  const cards = reader.rows("cards", { columns: CARD_COLUMNS }).sort((a, b) => num(a.id) - num(b.id));
  return { col, notes, cards };
}

// A template read into its parts once, not once for every card.
function templateParts(cache: Map<string, Part[]>, template: string): Part[] {
  let parts = cache.get(template);
  if (!parts) cache.set(template, (parts = partsOf(template)));
  return parts;
}

// Making the cards yields to the page's event loop every so many cards: the collector's timers run
// there, and without a pause the garbage of a large deck piles up until the read ends.
const CARDS_PER_PAUSE = 2000;
const pause = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

async function cardsOf({ col, notes, cards }: Tables): Promise<AnkiPackage> {
  const models = modelsOf(col);
  const deckNames = decksOf(col);
  const parts = new Map<string, Part[]>();
  // The sides converted last: a note's cards follow one another, and a two-sided note's second
  // card shows the same two fields the other way round, so each is converted once, not twice.
  const converted = new Map<string, Side>();
  const sideOf = (html: string) => {
    let out = converted.get(html);
    if (!out) {
      if (converted.size >= 64) converted.clear();
      converted.set(html, (out = side(html)));
    }
    return out;
  };
  const deckOf = new Map<number, string>();
  const byDeck = new Map<string, Card[]>();
  const tally = { total: 0, withPictures: 0, withSounds: 0, empty: 0 };
  let lastNote: Note | undefined;
  let fields = new Map<string, string>();
  // A note is let go with its last card, so its fields can be collected while the rest are made.
  const left = new Map<number, number>();
  for (const c of cards) left.set(num(c.nid), (left.get(num(c.nid)) ?? 0) + 1);
  let done = 0;
  for (const c of cards) {
    if (++done % CARDS_PER_PAUSE === 0) await pause();
    const nid = num(c.nid);
    const note = notes.get(nid);
    const remaining = left.get(nid)! - 1;
    if (remaining === 0) notes.delete(nid);
    else left.set(nid, remaining);
    const model = note ? models.get(note.mid) : undefined;
    if (!note || !model) continue;
    const template = model.cloze ? model.templates[0] : model.templates.find((t) => t.ord === num(c.ord));
    if (!template) continue;
    const deckId = num(c.odid) || num(c.did);
    let deck = deckOf.get(deckId);
    if (deck === undefined) deckOf.set(deckId, (deck = (deckNames.get(String(deckId)) ?? "Imported deck").split("::").join(" - ")));
    const cloze = num(c.ord) + 1;
    if (model.cloze && !(note.fields[0] ?? "").includes(`{{c${cloze}::`)) continue;
    // A note's cards follow one another: its fields are named once for all of them.
    if (note !== lastNote) {
      lastNote = note;
      fields = new Map(model.fields.map((f, i) => [f, note.fields[i] ?? ""]));
    }
    fields.set("FrontSide", "");
    fields.set("Tags", note.tags);
    fields.set("Deck", deck);
    fields.set("Subdeck", deck);
    const q = sideOf(renderParts(templateParts(parts, template.qfmt), { fields, cloze, question: true }));
    const a = sideOf(renderParts(templateParts(parts, template.afmt), { fields, cloze, question: false }).replace(/<hr[^>]*id\s*=\s*["']?answer["']?[^>]*>/gi, ""));
    if (!q.text || !a.text) {
      tally.empty++;
      continue;
    }
    if (q.picture || a.picture) tally.withPictures++;
    if (q.sounds + a.sounds > 0) tally.withSounds++;
    tally.total++;
    const list = byDeck.get(deck);
    if (list) list.push({ front: q.text, back: a.text });
    else byDeck.set(deck, [{ front: q.text, back: a.text }]);
  }
  const decks = [...byDeck.entries()].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0)).map(([name, list]) => ({ name, cards: list }));
  return { decks, ...tally };
}

const ALL_UPDATE = /update to the latest anki/i;

// The rows of the package's collection. The inflated entries are let go as they are read.
function packageTables(entries: Map<string, Uint8Array>): Tables {
  const data = entries.get("collection.anki21") ?? entries.get("collection.anki2");
  const newest = entries.has("collection.anki21b");
  const modern = entries.has("collection.anki21");
  entries.clear();
  if (!data) throw new CardImportError(newest ? NEWEST_FORMAT : NOT_A_DECK);
  const reader = new CollectionReader(data);
  if (newest && !modern) {
    const notes = reader.hasTable("notes") ? reader.rows("notes", { columns: ["flds"] }) : [];
    if (notes.length <= 1 && notes.every((n) => String(n.flds ?? "").split("\u001f").every((f) => ALL_UPDATE.test(f))))
      throw new CardImportError(NEWEST_FORMAT);
  }
  return tablesOf(reader);
}

// Each step of reading a package is published as a performance measure ("tuvora-anki-" and the
// step), which the program's deck benchmark reads back from the page.
function step<T>(name: string, since: number, out: T): T {
  if (typeof performance !== "undefined" && typeof performance.measure === "function") performance.measure(`tuvora-anki-${name}`, { start: since, end: performance.now() });
  return out;
}

// The decks and tally of a package, or a sentence. The package's bytes and the collection's are
// not held while the cards are made: only the rows read from them are.
export async function readAnkiPackage(bytes: Uint8Array): Promise<AnkiPackage> {
  let since = performance.now();
  const entries = step("inflate", since, await unzipEntries(bytes, WANTED, MAX_COLLECTION_BYTES));
  bytes = new Uint8Array(0);
  try {
    since = performance.now();
    const tables = step("rows", since, packageTables(entries));
    since = performance.now();
    return step("cards", since, await cardsOf(tables));
  } catch (e) {
    if (e instanceof CardImportError) throw e;
    if (e instanceof CollectionError) throw new CardImportError(`${NOT_A_DECK} (${e.message})`);
    throw new CardImportError(NOT_A_DECK);
  }
}
