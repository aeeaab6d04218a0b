// Cards pasted from Quizlet, Anki's plain text or a spreadsheet; repeats and splitting into sets; and
// filing the sets through the card filer, all or nothing.
import { htmlToMarkdown } from "../notes";
import { deleteSet, fileCards } from "../study";
import { CardImportError, type Card } from "./anki";

export type Separator = "tab" | "comma" | "semicolon" | "pipe";
export type RowsMode = "lines" | "semicolon";

const CHAR: Record<Separator, string> = { tab: "\t", comma: ",", semicolon: ";", pipe: "|" };
export const SET_SIZE = 500;
export const MAX_TEXT_BYTES = 32 * 1024 * 1024;

// Records of fields: quoted fields may hold separators, line feeds and doubled quotes.
export function readDelimited(text: string, separator: Separator, rows: RowsMode = "lines"): string[][] {
  const sep = CHAR[separator];
  const recordEnds = (ch: string) => ch === "\n" || (rows === "semicolon" && separator !== "semicolon" && ch === ";");
  const out: string[][] = [];
  let record: string[] = [];
  let field = "";
  let i = 0;
  const endRecord = () => {
    record.push(field);
    field = "";
    if (record.some((f) => f.trim() !== "")) out.push(record);
    record = [];
  };
  while (i < text.length) {
    if (field.trim() === "" && text[i] === '"') {
      // A quoted field: runs to the closing quote, two quotes inside meaning one.
      i++;
      let quoted = "";
      while (i < text.length) {
        if (text[i] === '"') {
          if (text[i + 1] === '"') {
            quoted += '"';
            i += 2;
            continue;
          }
          i++;
          break;
        }
        quoted += text[i++];
      }
      field = quoted;
      // Whatever follows up to the separator stays with the field.
      while (i < text.length && text[i] !== sep && !recordEnds(text[i]!)) field += text[i++];
      continue;
    }
    const ch = text[i]!;
    if (ch === sep) {
      record.push(field);
      field = "";
    } else if (recordEnds(ch)) endRecord();
    else field += ch;
    i++;
  }
  if (field !== "" || record.length) endRecord();
  return out;
}

const HTML_TAG = /<\/?(?:br|div|p|b|i|u|em|strong|span|sup|sub|ul|ol|li|img|table|a)\b[^>]*>/i;
const FRONT_HEAD = /^(?:front|term|question|word|prompt|name)s?$/i;
const BACK_HEAD = /^(?:back|definition|answer|meaning|description)s?$/i;

export interface PastedCards {
  cards: Card[];
  skipped: number;
  separator: Separator;
  header: boolean;
}

export function readPastedCards(input: string, options: { separator?: Separator | "auto"; rows?: RowsMode | "auto" } = {}): PastedCards {
  const lines = input.replace(/^\uFEFF/, "").replace(/\r\n?/g, "\n").split("\n");
  const settings: { separator?: Separator; html?: boolean } = {};
  while (lines.length && /^#[^:]*:/.test(lines[0]!)) {
    const [, key, value] = /^#([^:]*):(.*)$/.exec(lines.shift()!)!;
    const k = key!.trim().toLowerCase();
    const v = value!.trim().toLowerCase();
    if (k === "separator" && v in CHAR) settings.separator = v as Separator;
    if (k === "html") settings.html = v === "true";
  }
  const text = lines.join("\n");
  const nonBlank = lines.filter((l) => l.trim() !== "");
  let separator: Separator;
  if (options.separator && options.separator !== "auto") separator = options.separator;
  else if (settings.separator) separator = settings.separator;
  else {
    const sample = nonBlank.slice(0, 40);
    const half = (ch: string) => sample.length > 0 && sample.filter((l) => l.includes(ch)).length * 2 >= sample.length;
    separator = sample.some((l) => l.includes("\t")) ? "tab" : half(",") ? "comma" : half(";") ? "semicolon" : half("|") ? "pipe" : "tab";
  }
  const rows: RowsMode =
    options.rows && options.rows !== "auto" ? options.rows : nonBlank.length <= 1 && text.includes(";") && separator !== "semicolon" ? "semicolon" : "lines";
  const records = readDelimited(text, separator, rows);
  let header = false;
  if (records[0] && records[0].length >= 2 && FRONT_HEAD.test(records[0][0]!.trim()) && BACK_HEAD.test(records[0][1]!.trim())) {
    records.shift();
    header = true;
  }
  const convert = (s: string) => {
    const t = s.trim();
    return settings.html || HTML_TAG.test(t) ? htmlToMarkdown(t, { compact: true }).markdown.trim() : t;
  };
  const cards: Card[] = [];
  let skipped = 0;
  for (const r of records) {
    const fields = [...r];
    while (fields.length && fields[fields.length - 1]!.trim() === "") fields.pop();
    if (fields.length < 2) {
      skipped++;
      continue;
    }
    const front = convert(fields[0]!);
    const back = convert(separator === "tab" || separator === "pipe" ? fields[1]! : fields.slice(1).join(CHAR[separator]));
    if (!front || !back) {
      skipped++;
      continue;
    }
    cards.push({ front, back });
  }
  return { cards, skipped, separator, header };
}

// The first card of each front; cards with a blank back dropped.
export function dropRepeats(cards: readonly Card[]): { cards: Card[]; dropped: number } {
  const seen = new Set<string>();
  const out: Card[] = [];
  for (const c of cards) {
    const key = c.front.replace(/\s+/g, " ").trim().toLowerCase();
    if (seen.has(key) || c.back.trim() === "") continue;
    seen.add(key);
    out.push(c);
  }
  return { cards: out, dropped: cards.length - out.length };
}

export function splitSets(title: string, cards: readonly Card[], size = SET_SIZE): { title: string; cards: Card[] }[] {
  if (cards.length <= size) return [{ title, cards: [...cards] }];
  const out: { title: string; cards: Card[] }[] = [];
  for (let i = 0; i < cards.length; i += size) out.push({ title: `${title}, part ${out.length + 1}`, cards: cards.slice(i, i + size) });
  return out;
}

// Files each set through the card filer. When a later set fails, the sets this call wrote are
// removed again, so nothing is left half-imported and trying again does not file them twice.
export async function fileCardSets(unit: string, sets: readonly { title: string; cards: Card[] }[], now: Date = new Date()): Promise<{ paths: string[]; added: number }> {
  const paths: string[] = [];
  let added = 0;
  try {
    for (const set of sets) {
      const saved = await fileCards({ unit, week: null, source: set.title, own: true, ai: false }, set.cards, now);
      paths.push(saved.path);
      added += saved.added;
    }
  } catch (e) {
    for (const path of paths.reverse()) await deleteSet(path).catch(() => undefined);
    throw e instanceof Error ? e : new CardImportError("Those cards could not be added.");
  }
  return { paths, added };
}
