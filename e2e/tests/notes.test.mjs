// The notes folder through the real program: the default folder in the test home's Documents, its
// fixed parts, the Find palette's notes kept current by the folder watch, moves that never overwrite,
// and a folder chosen in the dialog used again after a restart.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, makeHome, press, waitFor } from "../lib/harness.mjs";

const notes = (app, op, ...args) =>
  app.session.run(
    "return await window.__tuvoraNotes[args[0]](...args.slice(1));",
    op,
    ...args,
  );

// Waits until the page has put the notes layer on the window (test builds only).
const notesReady = (app) => waitFor(() => app.session.execute("return !!window.__tuvoraNotes"), { what: "the notes layer" });

describe("the notes folder", () => {
  let app;
  let root;

  before(async () => {
    const home = makeHome();
    mkdirSync(join(home.home, "Documents"));
    root = join(home.home, "Documents", "Tuvora");
    app = await launch({ home });
    await notesReady(app);
  });

  after(async () => {
    await app?.stop();
  });

  it("ensureNotesFolder makes the folder and its fixed parts", async () => {
    const made = await notes(app, "ensureNotesFolder");
    assert.equal(made.root, root);
    assert.deepEqual(made.created, [root, `${root}/_tuvora`, `${root}/Chats`, `${root}/Memory`, `${root}/Tuvora Inbox.md`]);
    assert.match(readFileSync(join(root, "Tuvora Inbox.md"), "utf8"), /^---\ntags: \[inbox, vrelmast\]\n---\n\n# Tuvora Inbox\n/);
    assert.deepEqual((await notes(app, "ensureNotesFolder")).created, []);
  });

  it("a note written from outside shows in Find at once", async () => {
    // The first search builds the index; the note written afterwards reaches it through the watch,
    // well before the index's 15-second reuse would have ended.
    assert.deepEqual(await notes(app, "searchNotes", "quokka", 8), []);
    writeFileSync(join(root, "Chats", "Wildlife.md"), "# Wildlife\nThe quokka lives on Rottnest.\n");
    const started = Date.now();
    await waitFor(async () => (await notes(app, "searchNotes", "quokka", 8)).length === 1, { timeout: 10000, what: "the note in the index" });
    assert.ok(Date.now() - started < 15000);
    await app.session.execute("document.querySelector('[aria-label=\"Search units, files and notes\"]')?.click()");
    await waitFor(() => app.session.execute("return !!document.querySelector('input[aria-label=\"Find\"]')"), { what: "the Find palette" });
    await press(app, "quokka");
    const found = await waitFor(
      () => app.session.execute("return document.querySelector('[role=group][aria-label=Notes] [role=option]')?.textContent ?? ''"),
      { what: "the note among Find's results" },
    );
    assert.match(found, /^Wildlife/);
    await press(app, "\uE00C");
  });

  it("a move never overwrites: onto a taken name it lands at ' 2'", async () => {
    await notes(app, "writeNotesFile", "a.pdf", [1]);
    await notes(app, "writeNotesFile", "b.pdf", [2]);
    assert.deepEqual(await notes(app, "moveNotesFile", "a.pdf", "b.pdf"), { path: "b 2.pdf" });
    assert.deepEqual([...readFileSync(join(root, "b.pdf"))], [2]);
    assert.deepEqual([...readFileSync(join(root, "b 2.pdf"))], [1]);
    assert.equal(existsSync(join(root, "a.pdf")), false);
  });
});

describe("a notes folder chosen in the dialog", () => {
  it("is used again after a restart", async () => {
    const home = makeHome();
    const chosen = join(home.home, "Elsewhere", "My notes");
    mkdirSync(chosen, { recursive: true });
    let app = await launch({ home, env: { TUVORA_TEST_DIALOG_ANSWER: chosen } });
    try {
      await notesReady(app);
      assert.equal(await notes(app, "chooseNotesFolder", "local"), chosen);
    } finally {
      await app.stop({ keepHome: true });
    }
    app = await launch({ home });
    try {
      await notesReady(app);
      assert.equal(await notes(app, "notesRoot"), chosen);
      assert.deepEqual(await notes(app, "writeNote", "Week 1.md", "# Week 1\n"), { path: "Week 1.md" });
      assert.equal(readFileSync(join(chosen, "Week 1.md"), "utf8"), "# Week 1\n");
    } finally {
      await app.stop();
    }
  });
});
