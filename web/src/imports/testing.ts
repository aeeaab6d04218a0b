// Test helpers of the imports: SQLite databases made with the sqlite3 command and Anki packages
// zipped around them, all at test time.
import { execFileSync } from "node:child_process";
import * as nodeFs from "node:fs";
import * as os from "node:os";
import * as nodePath from "node:path";
import { strToU8, zipSync, type ZipOptions } from "fflate";

// A database made by running `sql` with the sqlite3 command.
export function sqliteDatabase(sql: string): Uint8Array {
  const dir = nodeFs.mkdtempSync(nodePath.join(os.tmpdir(), "tuvora-sqlite-"));
  try {
    const file = nodePath.join(dir, "db.sqlite");
    execFileSync("sqlite3", [file], { input: sql, stdio: ["pipe", "ignore", "inherit"] });
    return new Uint8Array(nodeFs.readFileSync(file));
  } finally {
    nodeFs.rmSync(dir, { recursive: true, force: true });
  }
}

const quote = (text: string) => `'${text.replace(/'/g, "''")}'`;

export interface AnkiNote {
  id: number;
  model: number;
  fields: string[];
  tags?: string;
  // The card ordinals of the note, each with its deck (and its id, numbered in turn when not given).
  cards: { ord: number; deck: number; id?: number }[];
}

export const BASIC_MODEL = {
  name: "Basic",
  type: 0,
  flds: [
    { name: "Back", ord: 1 },
    { name: "Front", ord: 0 },
  ],
  tmpls: [{ name: "Card 1", ord: 0, qfmt: "{{Front}}", afmt: "{{FrontSide}}<hr id=answer>{{Back}}" }],
};

export const CLOZE_MODEL = {
  name: "Cloze",
  type: 1,
  flds: [
    { name: "Text", ord: 0 },
    { name: "Extra", ord: 1 },
  ],
  tmpls: [{ name: "Cloze", ord: 0, qfmt: "{{cloze:Text}}", afmt: "{{cloze:Text}}{{#Extra}}<br>{{Extra}}{{/Extra}}" }],
};

// An Anki collection (the older layout, tables col, notes and cards) as a database.
export function ankiCollection(notes: readonly AnkiNote[], decks: Record<number, string> = { 1: "Default" }, models: Record<number, unknown> = { 1: BASIC_MODEL, 2: CLOZE_MODEL }): Uint8Array {
  const deckJson = Object.fromEntries(Object.entries(decks).map(([id, name]) => [id, { id: Number(id), name }]));
  let cardId = 1;
  const lines = [
    "PRAGMA page_size=4096;",
    "CREATE TABLE col (id integer primary key, crt integer not null, models text not null, decks text not null);",
    "CREATE TABLE notes (id integer primary key, guid text not null, mid integer not null, tags text not null, flds text not null);",
    "CREATE TABLE cards (id integer primary key, nid integer not null, did integer not null, ord integer not null, odid integer not null default 0);",
    `INSERT INTO col VALUES (1, 0, ${quote(JSON.stringify(models))}, ${quote(JSON.stringify(deckJson))});`,
    "BEGIN;",
  ];
  for (const n of notes) {
    lines.push(`INSERT INTO notes VALUES (${n.id}, 'g${n.id}', ${n.model}, ${quote(n.tags ?? "")}, ${n.fields.map(quote).join(" || char(31) || ")});`);
    for (const c of n.cards) lines.push(`INSERT INTO cards (id, nid, did, ord) VALUES (${c.id ?? cardId++}, ${n.id}, ${c.deck}, ${c.ord});`);
  }
  lines.push("COMMIT;");
  return sqliteDatabase(lines.join("\n"));
}

// A package: the collection under `entry`, with a media list beside it; an extra entry given with
// options (media stored, say) is written with them.
export function ankiPackage(
  collection: Uint8Array,
  entry = "collection.anki2",
  extra: Record<string, Uint8Array | [Uint8Array, ZipOptions]> = {},
  level: 0 | 6 = 6,
): Uint8Array {
  return zipSync({ [entry]: collection, media: strToU8("{}"), ...extra }, { level });
}

// The smallest Word document the Word reader opens: one paragraph per line of `text`.
export function tinyDocx(text: string): Uint8Array {
  const paragraphs = text
    .split("\n")
    .filter((l) => l !== "")
    .map((l) => `<w:p><w:r><w:t>${l.replace(/&/g, "&amp;").replace(/</g, "&lt;")}</w:t></w:r></w:p>`)
    .join("");
  return zipSync({
    "[Content_Types].xml": strToU8(
      '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    ),
    "_rels/.rels": strToU8(
      '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
    ),
    "word/document.xml": strToU8(
      `<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${paragraphs}</w:body></w:document>`,
    ),
  });
}
