// Brain through the real program on a temporary notes folder of linked notes and the sample semester:
// the shelves and their counts, search, the kind filter and the folder tree, quick capture into the
// Inbox and into a unit's Notes folder, and the graph drawn, settled and pressed to open a note.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { clickText, launch, makeHome, pointer, press, savePicture, showSample, waitFor } from "../lib/harness.mjs";

// A Saturday afternoon in Sydney: no class is on, so a capture on "All notes" goes to the Inbox.
const NOW = "2026-03-07T03:00:00Z";

const NOTES = {
  "COMP1511/_unit.md": "# COMP1511\n",
  "COMP1511/Lectures/Week 03/notes.md": "---\nkind: lecture\n---\n# Pointers\n\nAn address in memory. Arrays decay to them: see [[Arrays]].\n",
  "COMP1511/Lectures/Week 03/versions/notes-2026-03-02.md": "# Pointers, an older copy\n",
  "COMP1511/Notes/Arrays.md": "# Arrays\n\nValues side by side. Back to [[notes|pointers]], on to [[Limits]].\n",
  "MATH1131/_unit.md": "# MATH1131\n",
  "MATH1131/Notes/Limits.md": "# Limits\n\nThe value a function approaches.\n",
  "MATH1131/Revise/Limits set.md": "# Limits set\n\n## Cards\n\n### What is a limit?\nThe value approached.\n",
  "ideas.md": "# Ideas\n\nA thought with no unit, linked to [[Arrays]].\n",
  "README.md": "# About this folder\n",
};

const main = (app) => app.session.execute("return document.querySelector('main')?.innerText ?? document.body.innerText");
const listHead = (app) => app.session.execute("return document.querySelector('.brain-list-head')?.textContent ?? ''");
const shelfText = (app, name) =>
  app.session.execute("return [...document.querySelectorAll('.brain-shelf')].map((b) => b.textContent).find((t) => t.startsWith(arguments[0])) ?? ''", name);
const rows = (app) => app.session.execute("return [...document.querySelectorAll('.brain-list .brain-note-title')].map((e) => e.textContent)");
const hash = (app) => app.session.execute("return decodeURIComponent(location.hash)");

async function showBrain(app) {
  // The page opens on Today; Brain is one press away in the sidebar.
  await showSample(app, "/today", { now: NOW });
  await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation gone" });
  await app.session.execute("document.querySelector('[data-tour=\"nav-brain\"]').click()");
  await waitFor(async () => (await listHead(app)).endsWith("notes · All notes"), { what: "the library" });
}

async function pictures(app, selector, name) {
  await savePicture(app, selector, `${name}-light`);
  await app.session.execute("document.documentElement.dataset.theme = 'dark'");
  await savePicture(app, selector, `${name}-dark`);
  await app.session.execute("document.documentElement.dataset.theme = 'light'");
}

describe("brain", () => {
  let home;
  let root;
  let app;

  before(async () => {
    home = makeHome();
    root = join(home.home, "Documents", "Tuvora");
    for (const [rel, text] of Object.entries(NOTES)) {
      mkdirSync(join(root, rel, ".."), { recursive: true });
      writeFileSync(join(root, rel), text);
    }
    app = await launch({ home });
    await showBrain(app);
  });

  after(async () => {
    await app?.stop();
  });

  it("puts every note on its shelf with the counts, and a week shelf of a unit lists that week", async () => {
    assert.equal(await listHead(app), "6 notes · All notes");
    assert.equal(await shelfText(app, "To sort"), "To sort1");
    assert.equal(await shelfText(app, "Everything else"), "Everything else1");
    assert.equal(await shelfText(app, "COMP1511"), "COMP15112");
    assert.equal(await shelfText(app, "MATH1131"), "MATH11312");
    assert.match(await app.session.execute("return document.querySelector('.page-header-meta').textContent"), /^Tuvora · 6 notes$/);
    await pictures(app, ".brain-page", "brain-library");
    await clickText(app, ".brain-shelf", "Week 031");
    await waitFor(async () => (await listHead(app)) === "1 notes · COMP1511, Week 03", { what: "the week shelf" });
    assert.deepEqual(await rows(app), ["Pointers"]);
    assert.match(await hash(app), /shelf=unit:COMP1511:w3/);
  });

  it("searches a shelf, filters it by kind and shows it as folders", async () => {
    await clickText(app, ".brain-shelf", "All notes6");
    await waitFor(async () => (await listHead(app)) === "6 notes · All notes", { what: "all notes again" });
    await app.session.execute("document.querySelector('input[aria-label=\"Search this shelf\"]').focus()");
    await press(app, "approaches");
    await waitFor(async () => JSON.stringify(await rows(app)) === JSON.stringify(["Limits"]), { what: "the search hit" });
    await press(app, "\uE003".repeat("approaches".length));
    await waitFor(async () => (await rows(app)).length === 6, { what: "the whole shelf again" });

    const kinds = await app.session.execute("return [...document.querySelectorAll('.brain-kind option')].map((o) => o.textContent)");
    assert.deepEqual(kinds, ["All kinds", "Note (4)", "Flashcards (1)", "Lecture notes (1)"]);
    await app.session.execute(
      "const s = document.querySelector('.brain-kind select'); s.value = 'Lecture notes'; s.dispatchEvent(new Event('change', { bubbles: true }));",
    );
    await waitFor(async () => JSON.stringify(await rows(app)) === JSON.stringify(["Pointers"]), { what: "the lecture notes alone" });
    await app.session.execute("const s = document.querySelector('.brain-kind select'); s.value = ''; s.dispatchEvent(new Event('change', { bubbles: true }));");

    await clickText(app, ".brain-list-tools button", "Folders");
    await waitFor(
      async () => JSON.stringify(await app.session.execute("return [...document.querySelectorAll('.brain-list > .brain-tree > li > details > summary')].map((e) => e.textContent)")) === '["COMP1511","MATH1131"]',
      { what: "the folder tree" },
    );
    await clickText(app, ".brain-list-tools button", "Folders");
  });

  it("files a quick capture in the Inbox, and in a unit's Notes folder from that unit's shelf", async () => {
    const hint = () => app.session.execute("return document.querySelector('.brain-capture-hint')?.textContent ?? ''");
    assert.equal(await hint(), "Filed in Tuvora Inbox in your notes");
    await app.session.execute("document.querySelector('input[aria-label=\"Quick capture\"]').focus()");
    await press(app, "Look up big O notation", "\uE007");
    await waitFor(() => existsSync(join(root, "Tuvora Inbox.md")) && readFileSync(join(root, "Tuvora Inbox.md"), "utf8").includes("Look up big O notation"), {
      what: "the capture in the Inbox",
    });
    assert.match(readFileSync(join(root, "Tuvora Inbox.md"), "utf8"), /\n- \d{4}-\d{2}-\d{2} \d{2}:\d{2} Look up big O notation\n$/);
    await waitFor(async () => (await shelfText(app, "Captures")) === "Captures1", { what: "the Captures shelf" });

    await clickText(app, ".brain-shelf", "COMP15112");
    await waitFor(async () => (await hint()) === "Filed in COMP1511 notes, from the shelf you have open", { what: "the unit's hint" });
    await app.session.execute("document.querySelector('input[aria-label=\"Quick capture\"]').focus()");
    await press(app, "Ask about malloc", "\uE007");
    const filed = join(root, "COMP1511", "Notes", "ask-about-malloc.md");
    await waitFor(() => existsSync(filed), { what: "the captured note" });
    assert.match(readFileSync(filed, "utf8"), /^---\ntags: \[note, vrelmast, comp1511\]\ncreated: .*\nunit: COMP1511\n---\n\n# Ask about malloc\n/);
    await waitFor(async () => (await rows(app)).includes("Ask about malloc"), { what: "the note on the unit's shelf" });
  });

  it("adds a pasted meeting on the Meetings shelf, and it shows there", async () => {
    await clickText(app, ".brain-shelf", "Meetings0");
    await waitFor(async () => /shelf=meetings/.test(await hash(app)), { what: "the Meetings shelf" });
    await clickText(app, ".brain-list-tools button", "Add a recording");
    await waitFor(() => app.session.execute("return !!document.querySelector('form[aria-label=\"Add a recording\"]')"), { what: "the form" });
    await clickText(app, ".segment", "Paste a transcript");
    await app.session.execute("document.getElementById('add-recording-text').focus()");
    await press(app, "We planned the group project and split the work.");
    await clickText(app, "form[aria-label='Add a recording'] button", "Add recording");
    await waitFor(async () => (await shelfText(app, "Meetings")) === "Meetings1", { timeout: 30000, what: "the meeting on its shelf" });
    await waitFor(() => app.session.execute("return !document.querySelector('form[aria-label=\"Add a recording\"]')"), { what: "the form to close" });
  });

  it("draws the graph, settles it, and a press on a note opens it in the Library", async () => {
    await clickText(app, "[role=tab]", "Graph");
    await waitFor(() => app.session.execute("return document.querySelector('.brain-graph-canvas')?.dataset.settled === 'true'"), { what: "the settled graph" });
    const label = await app.session.execute("return document.querySelector('.brain-graph-canvas').getAttribute('aria-label')");
    assert.match(label, /^Note graph: \d+ notes, 3 links, \d+ clusters$/);
    assert.match(await main(app), /3 links, 4 connected\. Click a note to open it, drag to move it, scroll to zoom\./);
    // Something was drawn: the canvas holds more than its background colour.
    const colours = await app.session.execute(
      "const c = document.querySelector('.brain-graph-canvas'); const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; const seen = new Set(); for (let i = 0; i < d.length; i += 64) seen.add(d[i] + ',' + d[i + 1] + ',' + d[i + 2]); return seen.size;",
    );
    assert.ok(colours > 2, `only ${colours} colours on the canvas`);
    await pictures(app, ".brain-graph", "brain-graph");

    const nodes = await app.session.execute("return window.__tuvoraBrain.graphNodes()");
    const arrays = nodes.find((n) => n.id === "COMP1511/Notes/Arrays.md");
    assert.ok(arrays, JSON.stringify(nodes));
    await pointer(app, [[arrays.x, arrays.y], "down", "up"]);
    await waitFor(async () => (await hash(app)) === "#/brain?note=COMP1511/Notes/Arrays.md", { what: "the note opened from the graph" });
    await waitFor(() => app.session.execute("return document.querySelector('.brain-note[aria-current=true] .brain-note-title')?.textContent === 'Arrays'"), {
      what: "Arrays open in the Library",
    });
    assert.match(await main(app), /Values side by side\./);
  });
});
