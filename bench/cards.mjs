// The flash-card import in the real program, a test build under Xvfb:
//   TUVORA_BIN=build/<name>/src/tuvora xvfb-run -a -s "-screen 0 1920x1080x24" node bench/cards.mjs
// A 100 MB Anki package of 50,000 notes and 100,000 cards (four notes in five two-sided, a card each
// way, the fifth a cloze note with two clozes; a paragraph of HTML on every back, a picture in one
// note in ten; media files making up the rest, as Anki's packages carry) is made with the sqlite3
// command in a temporary folder, chosen through the file dialog in "Add cards", and read into its
// decks. Prints the time from choosing the file to the decks listed (goal under 6 s), the part of it
// spent bringing the bytes into the page, the page's own steps (inflating the collection, reading
// its rows, making the cards), and the web process's peak memory over that read (goal under 1 GB); then
// reads the deck once more with the page's own inflater taken away, as on a WebKit without one.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { clickText, launch, makeHome, waitFor } from "../e2e/lib/harness.mjs";
import { importText, openImport } from "../e2e/lib/imports.mjs";
import { descendants } from "./processes.mjs";

const NOTES = 50_000;
const PACKAGE_BYTES = 100_000_000;
const PROSE =
  "Cells take in glucose and oxygen and give out carbon dioxide and water, and the energy released is kept as ATP. " +
  "Enzymes speed reactions without being used up; each has an active site shaped for its substrate. " +
  "Diffusion moves particles from where they are many to where they are few, osmosis does the same for water across a membrane. ";
const quote = (text) => `'${text.replace(/'/g, "''")}'`;

function makePackage(dir) {
  const db = join(dir, "collection.anki2");
  const models = {
    1: {
      name: "Basic (and reversed card)",
      type: 0,
      flds: [{ name: "Front", ord: 0 }, { name: "Back", ord: 1 }],
      tmpls: [
        { ord: 0, qfmt: "{{Front}}", afmt: "{{FrontSide}}<hr id=answer>{{Back}}" },
        { ord: 1, qfmt: "{{Back}}", afmt: "{{FrontSide}}<hr id=answer>{{Front}}" },
      ],
    },
    2: {
      name: "Cloze",
      type: 1,
      flds: [{ name: "Text", ord: 0 }, { name: "Extra", ord: 1 }],
      tmpls: [{ ord: 0, qfmt: "{{cloze:Text}}", afmt: "{{cloze:Text}}{{#Extra}}<br>{{Extra}}{{/Extra}}" }],
    },
  };
  const decks = Object.fromEntries(Array.from({ length: 8 }, (_, i) => [i + 1, { id: i + 1, name: `Biology::Week ${i + 1}` }]));
  const back = `'<div>' || substr(${quote(PROSE.repeat(6))}, 1 + (i * 37) % ${PROSE.length}, 900) || '</div><div>' || lower(hex(randomblob(120))) || '</div>' || CASE WHEN i % 10 = 0 THEN '<img src="pic' || i || '.jpg">' ELSE '' END`;
  const cloze = `'<div>Note ' || i || ': the {{c1::mitochondria::organelle}} makes {{c2::ATP}} from glucose.</div>'`;
  const sql = [
    "PRAGMA page_size=4096;",
    "CREATE TABLE col (id integer primary key, crt integer not null, models text not null, decks text not null);",
    "CREATE TABLE notes (id integer primary key, guid text not null, mid integer not null, tags text not null, flds text not null);",
    "CREATE TABLE cards (id integer primary key, nid integer not null, did integer not null, ord integer not null, odid integer not null default 0);",
    `INSERT INTO col VALUES (1, 0, ${quote(JSON.stringify(models))}, ${quote(JSON.stringify(decks))});`,
    "BEGIN;",
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${NOTES})`,
    `INSERT INTO notes SELECT i, 'g' || i, CASE WHEN i % 5 = 0 THEN 2 ELSE 1 END, 'week' || (i % 13 + 1),`,
    `  CASE WHEN i % 5 = 0 THEN ${cloze} || char(31) || ${back} ELSE '<div>What does <b>term ' || i || '</b> mean?</div>' || char(31) || ${back} END FROM n;`,
    "INSERT INTO cards (id, nid, did, ord) SELECT id * 2 - 1, id, 1 + id % 8, 0 FROM notes;",
    "INSERT INTO cards (id, nid, did, ord) SELECT id * 2, id, 1 + id % 8, 1 FROM notes;",
    "COMMIT;",
  ].join("\n");
  execFileSync("sqlite3", [db], { input: sql });
  const apkg = join(dir, "Biology.apkg");
  const zip = [
    "import json, os, sys, zipfile",
    "apkg, db, total = sys.argv[1], sys.argv[2], int(sys.argv[3])",
    "with zipfile.ZipFile(apkg, 'w', zipfile.ZIP_DEFLATED) as z:",
    "  z.write(db, 'collection.anki2')",
    "  used, media, i = z.getinfo('collection.anki2').compress_size, {}, 0",
    "  while used < total:",
    "    size = min(500000, total - used)",
    "    z.writestr(zipfile.ZipInfo(str(i)), os.urandom(size), zipfile.ZIP_STORED)",
    "    media[str(i)] = 'pic%d.jpg' % (i * 10)",
    "    used, i = used + size, i + 1",
    "  z.writestr('media', json.dumps(media))",
  ].join("\n");
  execFileSync("python3", ["-c", zip, apkg, db, String(PACKAGE_BYTES)]);
  rmSync(db);
  return apkg;
}

// The largest peak resident set among the program's web processes, in MB.
function webPeakMB(pid) {
  let most = 0;
  for (const p of descendants(pid)) {
    try {
      if (!readFileSync(`/proc/${p}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      const m = readFileSync(`/proc/${p}/status`, "utf8").match(/VmHWM:\s+(\d+)/);
      if (m) most = Math.max(most, Number(m[1]) / 1000);
    } catch {}
  }
  return Math.round(most);
}

const text = importText;

// The page's own steps of the last read, as the deck reader publishes them.
const pageSteps = async (app) =>
  (await app.session.execute(
    "return performance.getEntriesByType('measure').filter((m) => m.name.startsWith('tuvora-anki-')).map((m) => m.name.slice(12) + ' ' + (m.duration / 1000).toFixed(2) + ' s').join(', ')",
  )) || "no steps published";

const scratch = join(tmpdir(), `tuvora-bench-cards-${process.pid}`);
mkdirSync(scratch, { recursive: true });
const home = makeHome();
mkdirSync(join(home.home, "Documents", "Tuvora"), { recursive: true });
let app;
try {
  const apkg = makePackage(scratch);
  app = await launch({ home, env: { TUVORA_TEST_DIALOG_ANSWER: apkg } });
  await openImport(app, "2026-03-07T03:00:00Z");
  await clickText(app, ".imports button", "Add cards");
  await waitFor(() => app.session.execute("return !!document.querySelector('.imports-cards')"), { what: "the cards view" });
  await app.session.execute("const s = document.querySelector('.imports-cards select'); s.value = 'MATH1131'; s.dispatchEvent(new Event('change', { bubbles: true }));");
  const before = webPeakMB(app.pid());
  const start = Date.now();
  await clickText(app, ".imports button", "Choose a file");
  await waitFor(async () => /Biology - Week 8 \([\d,]+ cards\)/.test(await text(app)) || /could not|does not look|damaged/.test(await text(app)), {
    what: "the decks listed",
    timeout: 600_000,
    interval: 100,
  });
  const ms = Date.now() - start;
  const steps = await pageSteps(app);
  const peak = webPeakMB(app.pid());
  // The part of that spent bringing the file's bytes into the page through the bridge.
  const bridge = await app.session.run(
    "const t = performance.now(); const b = await window.__TUVORA_IPC__.invoke('plugin:fs|read_file', { path: args[0] }); return { ms: performance.now() - t, bytes: b.byteLength };",
    apkg,
  );
  const listed = (await text(app)).match(/Biology - Week \d \([\d,]+ cards\)/g) ?? [(await text(app)).slice(0, 300)];
  console.log(
    `${Math.round(statSync(apkg).size / 1e6)} MB package, ${NOTES.toLocaleString("en-AU")} notes: read and listed in ${(ms / 1000).toFixed(1)} s; ` +
      `reading its bytes alone ${(bridge.ms / 1000).toFixed(1)} s; in the page: ${steps}; web process peak ${peak} MB (${before} MB before choosing the file); ${listed.join(", ")}`,
  );
  // The same read again with the page's own inflater taken away, as on a WebKit without one.
  await app.session.execute("performance.clearMeasures(); window.DecompressionStream = undefined;");
  const again = Date.now();
  await clickText(app, ".imports button", "Choose another");
  await waitFor(
    () => app.session.execute("return performance.getEntriesByName('tuvora-anki-cards').length > 0 || /could not|does not look|damaged/.test(document.body.innerText)"),
    { what: "the decks listed again", timeout: 600_000, interval: 100 },
  );
  console.log(`  without the page's inflater: read and listed in ${((Date.now() - again) / 1000).toFixed(1)} s; in the page: ${await pageSteps(app)}`);
} finally {
  await app?.stop();
  rmSync(scratch, { recursive: true, force: true });
}
