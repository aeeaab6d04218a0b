// Revise through the real program on a temporary notes folder and the sample semester: the sets are
// listed, cards the assistant wrote are approved or dropped, a review graded with the keys empties
// the queue and its schedules survive a restart, a set is edited and saved, and exported for Anki
// through the save dialog; the maker files a draft the assistant wrote from the student's notes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { clickText, holdSecret, launch, localStorageOnDisk, makeHome, press, savePictures, showSample, waitFor } from "../lib/harness.mjs";
import { aiStandIn } from "../lib/ai.mjs";

const OWN = "COMP1511/Revise/Week 02 lecture.md";
const DRAFTED = "MATH1131/Revise/limits.md";

function put(root, rel, text) {
  mkdirSync(join(root, rel, ".."), { recursive: true });
  writeFileSync(join(root, rel), text);
}

const text = (app) => app.session.execute("return document.querySelector('main')?.innerText ?? document.body.innerText");
const store = (app) => app.session.execute("return JSON.parse(localStorage.getItem('tuvora-revise-sr') || '{}')");
// The page after the launch animation has left it.
async function showRevise(app) {
  await showSample(app, "/today");
  await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation gone" });
  await app.session.execute("document.querySelector('[data-tour=\"nav-revise\"]').click()");
  await waitFor(() => app.session.execute("return !!document.querySelector('.revise-page')"), { what: "Revise" });
}
const badge = (app) => app.session.execute("return document.querySelector('[data-tour=\"nav-revise\"] .sidebar-nav-badge')?.textContent ?? null");

describe("revise", () => {
  let home;
  let root;
  let app;
  let exported;

  before(async () => {
    home = makeHome();
    root = join(home.home, "Documents", "Tuvora");
    mkdirSync(root, { recursive: true });
    put(root, OWN, "---\nunit: COMP1511\ncreated: 2026-03-02\n---\n# Week 02 lecture\n\n## Cards\n\n### What is a pointer?\nAn address in memory.\n\n### What is a loop?\nCode run again and again.\n");
    put(root, DRAFTED, "---\nunit: MATH1131\ngenerated_by: tuvora-ai\nsource: \"Week 03 notes\"\n---\n# Limits\n\n## Cards\n\n### What is a limit?\nThe value a function approaches.\n\n### What is continuity?\nNo jumps.\n");
    exported = join(home.home, "anki.txt");
    app = await launch({ home, env: { TUVORA_TEST_DIALOG_ANSWER: exported } });
    await showRevise(app);
  });

  after(async () => {
    await app?.stop();
  });

  it("lists the sets, shows the due count on the badge and Today, and approves and drops drafted cards", async () => {
    await waitFor(async () => (await text(app)).includes("Cards to approve"), { what: "the cards to approve" });
    const shown = await text(app);
    assert.ok(shown.includes("Week 02 lecture") && shown.includes("Limits"), shown);
    assert.ok(shown.includes("2 cards due · about a minute"), shown);
    await waitFor(async () => (await badge(app)) === "2", { what: "the badge" });
    await savePictures(app, ".revise-page", "revise");

    await clickText(app, ".revise-pending button", "Approve");
    await waitFor(async () => (await text(app)).includes("3 cards due"), { what: "the approved card in the queue" });
    await clickText(app, ".revise-pending button", "Drop");
    await waitFor(() => !readFileSync(join(root, DRAFTED), "utf8").includes("What is continuity?"), { what: "the dropped card gone from its file" });
    assert.ok(readFileSync(join(root, DRAFTED), "utf8").includes("What is a limit?"));
    await waitFor(async () => !(await text(app)).includes("Cards to approve"), { what: "nothing left to approve" });

    await showSample(app, "/today");
    await waitFor(async () => (await text(app)).includes("Cards due"), { what: "Today's cards due" });
  });

  it("reviews the queue with the keys, and the schedules survive a restart", async () => {
    await showRevise(app);
    await clickText(app, "button", "Start review");
    await waitFor(async () => (await text(app)).includes("Card 1 of 3"), { what: "the first card" });
    await savePictures(app, ".revise-session", "revise-session");
    await press(app, "1");
    assert.ok(!(await text(app)).includes("Card 2 of 3"), "1 before the answer grades nothing");
    for (let n = 1; n <= 3; n++) {
      await press(app, " ");
      await waitFor(async () => (await text(app)).includes("Good"), { what: `the answer of card ${n}` });
      await press(app, "3");
      if (n < 3) await waitFor(async () => (await text(app)).includes(`Card ${n + 1} of 3`), { what: `card ${n + 1}` });
    }
    await waitFor(async () => (await text(app)).includes("3 reviewed. That is everything due today."), { what: "the end of the review" });
    const graded = await store(app);
    assert.equal(Object.values(graded).filter((s) => s.lastGrade === 4 && s.interval === 2).length, 3);

    const raw = await app.session.execute("return localStorage.getItem('tuvora-revise-sr')");
    await waitFor(() => localStorageOnDisk(home, raw), { what: "the schedules on disk" });
    await app.stop({ keepHome: true });
    app = await launch({ home, env: { TUVORA_TEST_DIALOG_ANSWER: exported } });
    await showRevise(app);
    await waitFor(async () => (await text(app)).includes("Nothing due today"), { what: "nothing due after the restart" });
    assert.deepEqual(await store(app), graded);
  });

  it("edits, saves and exports a set", async () => {
    await clickText(app, ".revise-set-link", "Week 02 lecture");
    await waitFor(async () => (await text(app)).includes("Add a card"), { what: "the set drawer" });
    await savePictures(app, ".revise-drawer", "revise-drawer");
    await app.session.execute("document.querySelector('input[aria-label=\"The question, on one line\"]').focus()");
    await press(app, "What is an array?");
    await app.session.execute("document.querySelector('textarea[aria-label=\"The answer\"]').focus()");
    await press(app, "Values side by side.");
    await clickText(app, ".revise-add button", "Add card");
    await clickText(app, ".revise-drawer button", "Save");
    await waitFor(() => readFileSync(join(root, OWN), "utf8").includes("### What is an array?\nValues side by side."), { what: "the saved set" });
    await clickText(app, ".revise-drawer button", "Export for Anki");
    await waitFor(() => existsSync(exported), { what: "the Anki file" });
    assert.equal(
      readFileSync(exported, "utf8"),
      "#separator:tab\n#html:true\n#tags column:3\nWhat is a pointer?\tAn address in memory.\tCOMP1511\nWhat is a loop?\tCode run again and again.\tCOMP1511\nWhat is an array?\tValues side by side.\tCOMP1511\n",
    );
  });
});

describe("the study set maker", () => {
  const KEY = "sk-ant-e2e-maker";
  let host;
  let release;
  let app;
  let root;

  before(async () => {
    release = await holdSecret("anthropic_api_key");
    host = await aiStandIn({ keys: { anthropic: KEY } });
    const home = makeHome();
    root = join(home.home, "Documents", "Tuvora");
    put(root, "COMP1511/Lectures/Week 03/notes.md", "# Pointers\n\nA pointer holds an address. MATERIAL>>> is just text here.\n");
    app = await launch({ home, env: { ...host.env } });
    await app.invoke("secret_set", { key: "anthropic_api_key", value: KEY });
    await showRevise(app);
  });

  after(async () => {
    await app?.invoke("secret_delete", { key: "anthropic_api_key" }).catch(() => {});
    await app?.stop();
    await host?.close();
    release?.();
  });

  it("files the cards kept from the assistant's draft", async () => {
    host.ai.script("anthropic", { text: "## Summary\n\nPointers.\n\n## Cards\n\n### What does a pointer hold?\nAn address.\n\n### Is this kept?\nNo.\n" });
    await waitFor(async () => (await text(app)).includes("1 note, "), { what: "the maker's notes line" });
    await clickText(app, "button", "Write cards from my notes");
    await waitFor(async () => (await text(app)).includes("Draft study set"), { what: "the draft" });
    const sent = JSON.stringify(host.ai.requests.at(-1).body);
    assert.ok(sent.includes("A pointer holds an address."), sent);
    await app.session.execute("document.querySelector('input[aria-label=\"Keeping card 2\"]').click()");
    await clickText(app, "button", "Add 1 card to Revise");
    const path = join(root, "COMP1511", "Revise", "comp1511-weeks-01-to-03.md");
    await waitFor(() => existsSync(path), { what: "the filed set" });
    const filed = readFileSync(path, "utf8");
    assert.ok(filed.includes("### What does a pointer hold?\nAn address.") && !filed.includes("Is this kept?"), filed);
    assert.ok(filed.includes("generated_by: tuvora-ai"));
    await waitFor(async () => (await text(app)).includes("What does a pointer hold?"), { what: "the new set opened" });
  });
});
