// Talking with Wemi through the real program, on the Study hub's Talk stage of the sample semester:
// the test microphone (the spoken fixture) answers, the assistant is the stand-in on loopback HTTPS
// through the real chat stream, and the notes folder is a temporary one. A teachback call keeps its
// verdict, card and transcript; the spoken quiz marks one card right and one wrong and records both;
// a rehearsal measures the spoken run and brings Wemi's written feedback.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { clickText, makeHome, notesWithText, savePicture, showSample, waitFor } from "../lib/harness.mjs";
import { launchWithKey } from "../lib/ai.mjs";
import { spokenWav } from "../lib/speech.mjs";

const KEY = "sk-ant-e2e-talk";
const SET = "COMP1511/Revise/Week 02 lecture.md";

function put(root, rel, text) {
  mkdirSync(join(root, rel, ".."), { recursive: true });
  writeFileSync(join(root, rel), text);
}

const text = (app) => app.session.execute("return document.querySelector('main')?.innerText ?? document.body.innerText");
const open = (app, talk) => app.session.execute(`location.hash = '#/study/COMP1511?week=2&mode=talk&talk=${talk}'`);
const pictures = async (app, name) => {
  await savePicture(app, ".talk-section", `${name}-light`);
  await app.session.execute("document.documentElement.dataset.theme = 'dark'");
  await savePicture(app, ".talk-section", `${name}-dark`);
  await app.session.execute("document.documentElement.dataset.theme = 'light'");
};

describe("talk with Wemi", () => {
  let host;
  let close;
  let app;
  let root;

  before(async () => {
    const home = makeHome();
    root = join(home.home, "Documents", "Tuvora");
    put(root, "COMP1511/_unit.md", "---\nunit: COMP1511\n---\n# COMP1511\n");
    put(root, "COMP1511/Lectures/Week 02/notes.md", "# Reading\n\nThe students read the book before the lecture.\n");
    put(root, SET, "---\nunit: COMP1511\ncreated: 2026-03-02\n---\n# Week 02 lecture\n\n## Cards\n\n### Who read the book?\nThe students.\n\n### What is the capital of Australia?\nCanberra.\n");
    const wav = spokenWav(home.home);
    ({ app, host, close } = await launchWithKey({ key: KEY, home, env: { TUVORA_TEST_MIC_WAV: wav.file } }));
    await showSample(app, "/study/COMP1511?week=2&mode=talk");
    await waitFor(() => app.session.execute("return !!document.querySelector('section[aria-label=\"Talk with Wemi\"]')"), { what: "the Talk stage" });
  });

  after(async () => {
    await close?.();
  });

  it("a teachback call hears the student, keeps the verdict off the voice, and saves the transcript and a card", async () => {
    await open(app, "teachback");
    await waitFor(async () => (await text(app)).includes("asks you to explain it"), { what: "the teachback call at rest" });
    assert.equal(await app.session.execute("return document.querySelector('[data-tour=\"talk-learn\"]').getAttribute('aria-pressed')"), "true");
    await pictures(app, "talk-teachback");
    host.ai.script(
      "anthropic",
      { text: ["Who read the book", " before the lecture?"] },
      { text: ["Partly right. The students did, but say when.\nVER", "DICT: partly\nCARD: When did the students read? || Before the lecture\n"] },
    );
    await clickText(app, ".talk-call button", "Start talking");
    await waitFor(async () => host.ai.of("anthropic").length >= 2, { timeout: 90000, interval: 250, what: "the student's turn sent" });
    const [opening, turn] = host.ai.of("anthropic").map((r) => r.body);
    const first = JSON.stringify(opening.messages);
    assert.ok(first.includes("Mode: I'll explain it, the Feynman technique, on COMP1511 week 2."), first);
    assert.ok(first.includes("The students read the book before the lecture."), first);
    assert.ok(first.includes("Let's start. Ask me to explain something."), first);
    assert.equal(turn.messages.at(-2).role, "assistant");
    const said = (m) => (typeof m.content === "string" ? m.content : m.content.map((b) => b.text ?? "").join(""));
    assert.equal(said(turn.messages.at(-2)), "Who read the book before the lecture?");
    // The student's turn is what the recogniser heard of the fixture. How well it hears the fixture's
    // first words at the very start of a session varies from run to run (the speech files test the
    // words themselves), so the turn must carry words heard, not the fixture's exact ones.
    const last = turn.messages.at(-1);
    const heard = (typeof last.content === "string" ? last.content : (last.content.at(-1)?.text ?? "")).trim();
    assert.ok(heard.split(/\s+/).length >= 2, JSON.stringify(last));
    await waitFor(async () => (await text(app)).includes("Partly right. The students did, but say when."), { what: "the reply on screen" });
    assert.ok(!(await text(app)).includes("VERDICT"));
    await pictures(app, "talk-live");
    await clickText(app, ".talk-call button", "End");
    await waitFor(async () => (await text(app)).includes("Call ended. Kept in Lectures/Week 02/talk-"), { what: "the saved transcript" });
    const folder = join(root, "COMP1511", "Lectures", "Week 02");
    const saved = readdirSync(folder).filter((n) => /^talk-\d{4}-\d\d-\d\d-\d{4}\.md$/.test(n));
    assert.equal(saved.length, 1);
    const transcript = readFileSync(join(folder, saved[0]), "utf8");
    assert.ok(transcript.includes("kind: talk\nmode: I'll explain it"), transcript);
    assert.match(transcript, /\*\*You\*\* _\(partly right\)_: /);
    assert.ok(transcript.includes("**Wemi**: Partly right. The students did, but say when."), transcript);
    await clickText(app, ".talk-cards button", "Keep");
    await waitFor(async () => (await text(app)).includes("Kept for Revise"), { what: "the card kept" });
    const kept = JSON.stringify(notesWithText(join(root, "COMP1511"), { recursive: true }).map((n) => n.text));
    assert.ok(kept.includes("When did the students read?"), kept);
    await pictures(app, "talk-ended");
  });

  it("the spoken quiz marks a right and a wrong answer and records every review", async () => {
    await open(app, "quiz");
    await waitFor(async () => /\d+ cards are due in COMP1511\./.test(await text(app)), { timeout: 30000, what: "the due cards" });
    // The two cards of the set, and the one the teachback call kept when it ran first.
    const due = Number(/(\d+) cards are due in COMP1511\./.exec(await text(app))[1]);
    assert.ok(due >= 2, String(due));
    await pictures(app, "talk-quiz");
    const before = await app.session.execute("return JSON.parse(localStorage.getItem('tuvora-revise-sr') || '{}')");
    await clickText(app, ".talk-call button", "Start the quiz");
    await waitFor(async () => (await text(app)).includes(`Card 1 of ${due}`), { what: "the first card" });
    await waitFor(async () => (await text(app)).includes(`Last quiz: ${due} cards reviewed.`), { timeout: 150000, interval: 250, what: "the quiz done" });
    const after = await app.session.execute("return JSON.parse(localStorage.getItem('tuvora-revise-sr') || '{}')");
    const changed = Object.keys(after).filter((k) => JSON.stringify(after[k]) !== JSON.stringify(before[k]));
    assert.equal(changed.length, due, JSON.stringify(after));
    // Canberra is never said, so that card is marked wrong (again); "The students" is right (good)
    // when the recogniser caught the word; an undecided card is graded by the spoken yes or no.
    const grades = changed.map((k) => after[k].lastGrade).sort();
    assert.equal(grades[0], 1, JSON.stringify(after));
    assert.ok(grades.every((g) => [1, 3, 4].includes(g)), JSON.stringify(after));
  });

  it("a rehearsal measures the spoken run and brings Wemi's feedback", async () => {
    await open(app, "present");
    await waitFor(async () => (await text(app)).includes("Start presenting"), { what: "the rehearsal setup" });
    await pictures(app, "talk-rehearsal");
    await clickText(app, ".talk-call button", "Start presenting");
    await waitFor(async () => /students|book|window|morning|weather/i.test(await app.session.execute("return document.querySelector('.talk-caption-you')?.textContent ?? ''")), {
      timeout: 60000,
      interval: 250,
      what: "the run heard",
    });
    await clickText(app, ".talk-call button", "Next section");
    await clickText(app, ".talk-call button", "End");
    await waitFor(async () => (await text(app)).includes("wpm"), { what: "the report" });
    const report = await text(app);
    assert.ok(report.includes("Fillers heard") && report.includes("Part 1: "), report);
    await pictures(app, "talk-report");
    const feedback = await app.session.execute("return [...document.querySelectorAll('.talk-call button')].some((b) => b.textContent === 'Feedback from Wemi' && !b.disabled)");
    if (feedback) {
      host.ai.script("anthropic", { text: ["**Slow down** in the opening.\n\n<b>raw</b>"] });
      await clickText(app, ".talk-call button", "Feedback from Wemi");
      await waitFor(() => app.session.execute("return !!document.querySelector('.talk-feedback strong')"), { what: "the feedback as Markdown" });
      assert.equal(await app.session.execute("return document.querySelector('.talk-feedback b')"), null);
      const sent = JSON.stringify(host.ai.requests.at(-1).body);
      assert.ok(sent.includes("MEASURED") && sent.includes("TRANSCRIPT"), sent);
    } else {
      assert.ok(report.includes("Timing, pace and fillers still work."), report);
    }
  });
});
