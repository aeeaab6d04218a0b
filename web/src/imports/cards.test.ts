import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { strToU8, zipSync } from "fflate";
import { notesPages, useQuickPath } from "../notes/testing";
import { CardImportError, NEWEST_FORMAT, NOT_A_DECK, readAnkiPackage } from "./anki";
import { dropRepeats, fileCardSets, readPastedCards, splitSets } from "./cards";
import { CollectionError, CollectionReader, DAMAGED } from "./sqlite";
import { ankiCollection, ankiPackage, BASIC_MODEL, CLOZE_MODEL, sqliteDatabase, type AnkiNote } from "./testing";

const open = notesPages();

describe("the SQLite reader", () => {
  it("gives a row id alias column the row id, and reads overflow payloads and interior pages", () => {
    const long = "x".repeat(20_000) + "end";
    const db = sqliteDatabase(
      [
        "PRAGMA page_size=1024;",
        "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, 'odd, name' TEXT, CONSTRAINT c UNIQUE (name));",
        "INSERT INTO t VALUES (42, 'first', 'a');",
        `INSERT INTO t VALUES (43, '${long}', 'b');`,
        "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 2100) INSERT INTO t SELECT i, 'row ' || i, NULL FROM n;",
      ].join("\n"),
    );
    const reader = new CollectionReader(db);
    expect(reader.pageCount).toBeGreaterThan(20);
    const rows = reader.rows("T");
    expect(rows).toHaveLength(2003);
    expect(rows[0]).toEqual({ id: 42, name: "first", "odd, name": "a" });
    expect(rows[1]!.name).toBe(long);
    expect(rows[2002]).toEqual({ id: 2100, name: "row 2100", "odd, name": null });
    // Read with only some columns, a row holds those, as the whole read has them, and no others.
    const some = reader.rows("t", { columns: ["id", "odd, name"] });
    expect(some).toHaveLength(2003);
    expect(some[1]).toEqual({ id: 43, "odd, name": "b" });
    expect(some[2002]).toEqual({ id: 2100, "odd, name": null });
    expect(reader.rows("t", { columns: ["name"] })[1]).toEqual({ name: long });
  });

  it("reads a page size of 65,536, written as 1", () => {
    const db = sqliteDatabase("PRAGMA page_size=65536;\nCREATE TABLE t (a, b);\nINSERT INTO t VALUES (1.5, x'0102');");
    expect([db[16], db[17]]).toEqual([0, 1]);
    const reader = new CollectionReader(db);
    expect(reader.pageSize).toBe(65_536);
    expect(reader.rows("t")).toEqual([{ a: 1.5, b: new Uint8Array([1, 2]) }]);
  });

  const big = () =>
    sqliteDatabase(
      "PRAGMA page_size=512;\nCREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) INSERT INTO t SELECT i, 'value ' || i FROM n;",
    );
  // The table's root page: an interior page whose right-most child is at header offset 8.
  const rootOf = (db: Uint8Array) => {
    const reader = new CollectionReader(db);
    for (let page = 2; page <= reader.pageCount; page++) if (db[(page - 1) * 512] === 5) return page;
    throw new Error("no interior page");
  };

  it.each([
    ["a child pointing back at its own page", (db: Uint8Array, root: number) => writeU32(db, (root - 1) * 512 + 8, root)],
    ["a child page out of range", (db: Uint8Array, root: number) => writeU32(db, (root - 1) * 512 + 8, 99_999)],
    ["a page of an unknown type", (db: Uint8Array, root: number) => void (db[(root - 1) * 512] = 7)],
  ])("reports %s as damage", (_name, spoil) => {
    const db = big();
    spoil(db, rootOf(db));
    expect(() => new CollectionReader(db).rows("t")).toThrow(new CollectionError(DAMAGED));
  });

  it("reports a truncated file as damage", () => {
    const db = big();
    expect(() => new CollectionReader(db.subarray(0, db.length - 3 * 512)).rows("t")).toThrow(DAMAGED);
  });

  it.each([
    [new Uint8Array(100), "That file is not an Anki collection"],
    [strToU8("SQLite format 2\u0000" + " ".repeat(600)), "That file is not an Anki collection"],
  ])("refuses a file that is not a database", (bytes, message) => {
    expect(() => new CollectionReader(bytes)).toThrow(message);
  });
});

function writeU32(db: Uint8Array, at: number, value: number) {
  new DataView(db.buffer, db.byteOffset).setUint32(at, value);
}

// Packages are read with the page's own inflater where there is one and with the script inflater
// where not; each case runs with both, and both must give the same decks and the same sentences.
const hasNativeInflater = typeof DecompressionStream === "function";

describe.each([
  ["the page's inflater", true],
  ["the script inflater", false],
])("reading an Anki package with %s", (_inflater, native) => {
  beforeEach(() => {
    if (!native) vi.stubGlobal("DecompressionStream", undefined);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it("has the inflater it means to test", () => {
    expect(typeof DecompressionStream === "function").toBe(native && hasNativeInflater);
    if (native) expect(hasNativeInflater).toBe(true);
  });

  const deck = () =>
    ankiCollection(
      [
        { id: 10, model: 1, fields: ["What is <b>ATP</b>?", "Energy [sound:atp.mp3]"], cards: [{ ord: 0, deck: 5 }] },
        { id: 11, model: 2, fields: ["{{c1::Mitochondria}} make {{c2::ATP::molecule}}", ""], cards: [{ ord: 0, deck: 5 }, { ord: 1, deck: 5 }, { ord: 2, deck: 5 }] },
        { id: 12, model: 1, fields: ["Blank back", ""], cards: [{ ord: 0, deck: 1 }] },
        { id: 13, model: 1, fields: ["Cell?", "<img src=cell.png> Unit of life"], cards: [{ ord: 0, deck: 1 }] },
      ],
      { 1: "Default", 5: "Bio::Cells" },
    );

  it("turns notes into cards by deck, a cloze note into a card per cloze", async () => {
    const pkg = await readAnkiPackage(ankiPackage(deck()));
    expect(pkg.decks.map((d) => d.name)).toEqual(["Bio - Cells", "Default"]);
    expect(pkg.decks[0]!.cards).toEqual([
      { front: "What is **ATP**?", back: "Energy" },
      { front: "**[...]** make ATP", back: "**Mitochondria** make ATP" },
      { front: "Mitochondria make **[molecule]**", back: "Mitochondria make **ATP**" },
    ]);
    expect(pkg).toMatchObject({ total: 4, withSounds: 1, withPictures: 1, empty: 1 });
  });

  const REVERSED = {
    name: "Basic (and reversed card)",
    type: 0,
    flds: [
      { name: "Front", ord: 0 },
      { name: "Back", ord: 1 },
    ],
    tmpls: [
      { ord: 1, qfmt: "{{Back}}", afmt: "{{FrontSide}}<hr id=answer>{{Front}}" },
      { ord: 0, qfmt: "{{Front}}", afmt: "{{FrontSide}}<hr id=answer>{{Back}}" },
    ],
  };
  const SECTIONS = {
    name: "Sections",
    type: 0,
    flds: [
      { name: "Word", ord: 0 },
      { name: "Note", ord: 1 },
    ],
    tmpls: [{ ord: 0, qfmt: "{{Word}}{{^Note}} (no note){{/Note}}", afmt: "{{type:Word}}{{Word}} in {{Deck}}{{#Note}}: {{hint:Note}}{{Note}}{{/Note}} [{{Tags}}]" }],
  };
  const NESTED = {
    name: "Nested sections",
    type: 0,
    flds: [
      { name: "Word", ord: 0 },
      { name: "Note", ord: 1 },
    ],
    tmpls: [{ ord: 0, qfmt: "{{/Stray}}{{#Note}}{{^Word}}no word{{/Word}}{{#Word}}<i>{{Note}}</i> {{/Word}}{{/Note}}{{Word}}", afmt: "{{Word}}" }],
  };
  const models = { 1: BASIC_MODEL, 2: CLOZE_MODEL, 3: REVERSED, 4: SECTIONS, 5: NESTED };
  it.each<[string, AnkiNote[], Record<number, string>, Record<string, [string, string][]>]>([
    [
      "two-sided notes give a card each way, the same field shown on both",
      [
        { id: 1, model: 3, fields: ["<div>Mitosis</div>", "<div>Cell <b>division</b></div>"], cards: [{ ord: 0, deck: 1 }, { ord: 1, deck: 1 }] },
        { id: 2, model: 3, fields: ["Osmosis", "Osmosis"], cards: [{ ord: 1, deck: 1 }, { ord: 0, deck: 1 }] },
      ],
      { 1: "Default" },
      { Default: [["Mitosis", "Cell **division**"], ["Cell **division**", "Mitosis"], ["Osmosis", "Osmosis"], ["Osmosis", "Osmosis"]] },
    ],
    [
      "sections on filled and blank fields, deck and tags, filters that give nothing",
      [
        { id: 1, model: 4, fields: ["Cell", "the unit of life"], tags: " bio  ", cards: [{ ord: 0, deck: 7 }] },
        { id: 2, model: 4, fields: ["Atom", "&nbsp;<br>"], cards: [{ ord: 0, deck: 7 }] },
      ],
      { 7: "Science::Week 1" },
      { "Science - Week 1": [["Cell", "Cell in Science - Week 1: the unit of life [bio]"], ["Atom (no note)", "Atom in Science - Week 1 []"]] },
    ],
    [
      "sections inside sections, shown only when every one round them is, and an end without a start",
      [
        { id: 1, model: 5, fields: ["Cell", "life"], cards: [{ ord: 0, deck: 1 }] },
        { id: 2, model: 5, fields: ["Atom", ""], cards: [{ ord: 0, deck: 1 }] },
      ],
      { 1: "Default" },
      { Default: [["*life* Cell", "Cell"], ["Atom", "Atom"]] },
    ],
    [
      "cards of unknown decks, notes, models and templates",
      [
        { id: 1, model: 1, fields: ["Kept", "in a deck no one named"], cards: [{ ord: 0, deck: 99 }] },
        { id: 2, model: 8, fields: ["No model", "left out"], cards: [{ ord: 0, deck: 1 }] },
        { id: 3, model: 1, fields: ["No template", "left out"], cards: [{ ord: 4, deck: 1 }] },
        { id: 4, model: 2, fields: ["{{c2::Only the second}} cloze", ""], cards: [{ ord: 0, deck: 1 }, { ord: 1, deck: 1 }] },
      ],
      { 1: "Default" },
      { "Imported deck": [["Kept", "in a deck no one named"]], Default: [["**[...]** cloze", "**Only the second** cloze"]] },
    ],
    [
      "a note's cards apart, with another note's card between them",
      [
        { id: 1, model: 3, fields: ["Front A", "Back A"], cards: [{ ord: 0, deck: 1, id: 1 }, { ord: 1, deck: 1, id: 3 }] },
        { id: 2, model: 1, fields: ["B", "b"], cards: [{ ord: 0, deck: 1, id: 2 }] },
      ],
      { 1: "Default" },
      { Default: [["Front A", "Back A"], ["B", "b"], ["Back A", "Front A"]] },
    ],
    [
      "decks sorted by name, cards in the order of their ids",
      [
        { id: 5, model: 1, fields: ["b1", "x"], cards: [{ ord: 0, deck: 2 }] },
        { id: 3, model: 1, fields: ["a1", "x"], cards: [{ ord: 0, deck: 1 }] },
        { id: 4, model: 1, fields: ["b2", "y"], cards: [{ ord: 0, deck: 2 }] },
      ],
      { 1: "Zoology", 2: "Anatomy" },
      { Anatomy: [["b1", "x"], ["b2", "y"]], Zoology: [["a1", "x"]] },
    ],
  ])("%s", async (_name, notes, decks, expected) => {
    const pkg = await readAnkiPackage(ankiPackage(ankiCollection(notes, decks, models)));
    expect(Object.fromEntries(pkg.decks.map((d) => [d.name, d.cards.map((c) => [c.front, c.back])]))).toEqual(expected);
    expect(pkg.decks.map((d) => d.name)).toEqual(Object.keys(expected).sort());
  });

  it("makes the same cards whether simple sides are read without a document or through one", async () => {
    const sides = [
      "What is the powerhouse of the cell?",
      "  Plain text\n\twith  white space  ",
      "Fish &amp; chips &lt;3 &quot;hot&quot;&nbsp;now &#233;t&#xE9;",
      "&copy; 2026 &amp salt & pepper",
      "<div>What does <b>term 12</b> mean?</div>",
      "<div>Cells take in glucose.</div><div>3fa9c0</div><img src=\"pic10.jpg\">",
      "x<sup>2</sup> and H<sub>2</sub>O<br>next line",
      "<p>A paragraph</p><ul><li>and a list</li></ul>",
      "<div><b>misnested</div></b> text",
      "Heard as [sound:cell.mp3] with <img src='a.png'>",
      "",
    ];
    const notes = sides.flatMap((text, i) => [
      { id: 100 + i, model: 1, fields: [text, sides[(i + 3) % sides.length]!], cards: [{ ord: 0, deck: 1 }] },
      { id: 200 + i, model: 2, fields: [`{{c1::${text || "x"}::hint}} and {{c2::${sides[(i + 5) % sides.length]}}}`, text], cards: [{ ord: 0, deck: 1 }, { ord: 1, deck: 1 }] },
    ]);
    const pkg = ankiPackage(ankiCollection(notes));
    const quick = await readAnkiPackage(pkg);
    useQuickPath(false);
    try {
      expect(await readAnkiPackage(pkg)).toEqual(quick);
    } finally {
      useQuickPath(true);
    }
    expect(quick.total).toBeGreaterThan(20);
    expect(quick.decks[0]!.cards).toContainEqual({ front: "Fish & chips <3 \"hot\" now été", back: "Cells take in glucose.\n3fa9c0" });
  });

  it.each([
    ["only the newest format", { "collection.anki21b": new Uint8Array([40, 181, 47, 253]) }, NEWEST_FORMAT],
    ["not a zip at all", null, NOT_A_DECK],
    ["a zip without a collection", { "notes.txt": strToU8("hello") }, NOT_A_DECK],
  ])("%s", async (_name, entries, message) => {
    const bytes = entries ? zipSync(entries) : strToU8("just some text, not a zip file at all");
    await expect(readAnkiPackage(bytes)).rejects.toThrow(message);
  });

  it("gives the newest-format message when the old collection only says to update", async () => {
    const old = ankiCollection([{ id: 1, model: 1, fields: ["Please update to the latest Anki version", "Update to the latest Anki"], cards: [{ ord: 0, deck: 1 }] }]);
    await expect(readAnkiPackage(ankiPackage(old, "collection.anki2", { "collection.anki21b": new Uint8Array(8) }))).rejects.toThrow(NEWEST_FORMAT);
  });

  it("refuses an entry that inflates past the limit it is read with", async () => {
    const collection = deck();
    // The zip states the true size; what counts is what comes out.
    const bytes = zipSync({ "collection.anki2": new Uint8Array(collection.length * 4).fill(1) });
    await expect(readAnkiPackage(bytes)).rejects.toThrow(NOT_A_DECK);
  });

  it("never fails with anything but its own sentences when bytes of a package are flipped", async () => {
    const good = ankiPackage(deck(), "collection.anki2");
    let seed = 7;
    const random = () => (seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648) / 2_147_483_648;
    for (let round = 0; round < 80; round++) {
      const bytes = good.slice();
      for (let k = 0; k < 1 + Math.floor(random() * 6); k++) bytes[Math.floor(random() * bytes.length)] = Math.floor(random() * 256);
      try {
        await readAnkiPackage(bytes);
      } catch (e) {
        expect(e).toBeInstanceOf(CardImportError);
        expect((e as Error).message.startsWith(NOT_A_DECK) || (e as Error).message === NEWEST_FORMAT).toBe(true);
      }
    }
  }, 60_000);

  it("never fails with anything but its own sentences when bytes of a collection are flipped", async () => {
    const good = deck();
    let seed = 11;
    const random = () => (seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648) / 2_147_483_648;
    for (let round = 0; round < 80; round++) {
      const bytes = good.slice();
      for (let k = 0; k < 1 + Math.floor(random() * 8); k++) bytes[Math.floor(random() * bytes.length)] = Math.floor(random() * 256);
      try {
        await readAnkiPackage(ankiPackage(bytes, "collection.anki2", {}, 0));
      } catch (e) {
        expect(e).toBeInstanceOf(CardImportError);
        expect((e as Error).message.startsWith(NOT_A_DECK)).toBe(true);
      }
    }
    // Each round converts every card's sides, which the test page's HTML parser makes slow.
  }, 60_000);
});

describe("a large Anki package", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it("lets the page's timers run while its cards are made, and makes every card", async () => {
    // With the script inflater nothing in the read waits on the page, so a timer set before it runs
    // only if making the cards pauses for the event loop (where the collector's own timers run too).
    vi.stubGlobal("DecompressionStream", undefined);
    const notes = Array.from({ length: 6000 }, (_, i) => ({ id: i + 1, model: 1, fields: [`Term ${i}`, `Meaning ${i}`], cards: [{ ord: 0, deck: 1 }] }));
    const bytes = ankiPackage(ankiCollection(notes));
    let ticks = 0;
    setTimeout(() => ticks++, 0);
    const pkg = await readAnkiPackage(bytes);
    expect(ticks).toBe(1);
    expect(pkg.total).toBe(6000);
    expect(pkg.decks[0]!.cards[5999]).toEqual({ front: "Term 5999", back: "Meaning 5999" });
  });
});

describe("pasted cards", () => {
  it.each([
    { name: "a Quizlet line with ; between cards and , between sides", text: "cell,unit of life;atp,energy;dna,genes", cards: [["cell", "unit of life"], ["atp", "energy"], ["dna", "genes"]], separator: "comma" },
    { name: "a header row dropped and a row with only a term skipped", text: "Term\tDefinition\nheap\ta tree\nlonely\n", cards: [["heap", "a tree"]], skipped: 1, header: true },
    { name: "quoted fields keep separators and line feeds", text: '"a, b","one\ntwo"\nc,"say ""hi"""', cards: [["a, b", "one\ntwo"], ["c", 'say "hi"']], separator: "comma" },
    { name: "comma rows keep all further fields in the answer", text: "x,1,2\ny,3,4", cards: [["x", "1,2"], ["y", "3,4"]] },
    { name: "pipes", text: "a|b|c\nd|e", cards: [["a", "b"], ["d", "e"]], separator: "pipe" },
    { name: "Anki's settings lines and HTML", text: "#separator:tab\n#html:true\nQ<br>two\t<b>A</b>", cards: [["Q\ntwo", "**A**"]] },
  ])("$name", ({ text, cards, skipped = 0, header = false, separator }) => {
    const read = readPastedCards(text);
    expect(read.cards.map((c) => [c.front, c.back])).toEqual(cards);
    expect(read.skipped).toBe(skipped);
    expect(read.header).toBe(header);
    if (separator) expect(read.separator).toBe(separator);
  });

  it("keeps the first of two fronts that differ only in case", () => {
    expect(dropRepeats([{ front: "Heap", back: "1" }, { front: " heap ", back: "2" }, { front: "x", back: " " }])).toEqual({ cards: [{ front: "Heap", back: "1" }], dropped: 2 });
  });

  it("splits 1,234 cards into three sets", () => {
    const cards = Array.from({ length: 1234 }, (_, i) => ({ front: `q${i}`, back: "a" }));
    expect(splitSets("Bio", cards).map((s) => [s.title, s.cards.length])).toEqual([
      ["Bio, part 1", 500],
      ["Bio, part 2", 500],
      ["Bio, part 3", 234],
    ]);
    expect(splitSets("Bio", cards.slice(0, 3)).map((s) => s.title)).toEqual(["Bio"]);
  });
});

describe("filing card sets", () => {
  it("files each set, and removes the sets it wrote when a later one fails", async () => {
    const p = open();
    const sets = splitSets("Bio", Array.from({ length: 600 }, (_, i) => ({ front: `q${i}`, back: "a" })));
    const fake = p.fake as unknown as { handlers: Map<string, (a: unknown, c: unknown) => unknown> };
    const rename = fake.handlers.get("plugin:fs|rename")!;
    let renames = 0;
    p.fake.on("plugin:fs|rename", (a, c) => {
      if (++renames === 2) throw "failed to rename: disk full";
      return rename(a, c as never);
    });
    await expect(fileCardSets("COMP2017", sets)).rejects.toThrow("disk full");
    expect(p.has("COMP2017/Revise")).toBe(true);
    const { readdirSync } = await import("node:fs");
    expect(readdirSync(`${p.root}/COMP2017/Revise`).filter((n) => !n.startsWith("."))).toEqual([]);

    p.fake.on("plugin:fs|rename", rename);
    const done = await fileCardSets("COMP2017", sets);
    expect(done.added).toBe(600);
    expect(readdirSync(`${p.root}/COMP2017/Revise`).filter((n) => !n.startsWith(".")).sort()).toEqual(["bio-part-1.md", "bio-part-2.md"]);
  });
});
