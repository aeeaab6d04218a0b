// The class session through the real program on the sample semester, with a temporary notes folder
// holding the student's own slides for a week: the lecture opens them beside the notes, paging keys
// and Enter stamp the notes with the page on screen, typing is kept in the app until Save files the
// session folder, the files follow 1.5 s later, and the notes survive a reload. The tutorial keeps
// its attempt and its flag for revision in its own files. The Study hub sits inside the session: its choosers in the header, its ways of
// studying over the material, and another way's stage in the document's place beside the notes. A
// Make refused by Tuvora access says so in the access's own words.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { holdSecret, holdSecrets, launch, makeHome, press, savePictures, showSample, waitFor } from "../lib/harness.mjs";
import { aiStandIn, launchWithKey } from "../lib/ai.mjs";

const IN_TERM = "2026-03-11T10:00:00";
const CONTROL = "\uE009";
const ENTER = "\uE007";

// A small PDF of `pages` pages, each saying "Slide page N", with its cross-reference table worked out.
function smallPdf(pages) {
  const objects = [];
  const kids = Array.from({ length: pages }, (_, i) => `${4 + i * 2} 0 R`).join(" ");
  objects.push("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push(`<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`);
  objects.push("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (let i = 1; i <= pages; i++) {
    const stream = `BT /F1 28 Tf 72 700 Td (Slide page ${i}) Tj ET`;
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents ${5 + (i - 1) * 2} 0 R >>`);
    objects.push(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
  }
  let out = "%PDF-1.4\n";
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, "0")} 00000 n \n`).join("")}`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}

const text = (app, selector) => app.session.execute("return document.querySelector(arguments[0])?.textContent.replace(/\\s+/g, ' ').trim() ?? null", selector);
const value = (app, label) => app.session.execute("return document.querySelector(`textarea[aria-label=\"${arguments[0]}\"]`)?.value ?? null", label);
const focus = (app, label) =>
  waitFor(() => app.session.execute("const el = document.querySelector(`textarea[aria-label=\"${arguments[0]}\"]`); el?.focus(); return !!el && document.activeElement === el;", label), {
    what: `the ${label} field`,
  });
// Picks an option of a select the way a student does, so that React hears the change.
const choose = (app, selector, value) =>
  app.session.execute(
    "const s = document.querySelector(arguments[0]); Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, arguments[1]); s.dispatchEvent(new Event('change', { bubbles: true }));",
    selector,
    value,
  );
const clickButton = (app, selector, label) =>
  waitFor(() => app.session.execute("const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1] && !e.disabled); el?.click(); return !!el;", selector, label), {
    what: `${selector} "${label}"`,
  });

describe("class session", () => {
  let app;
  let root;
  let release;

  before(async () => {
    // Other files store a Canvas token in the run's shared keyring; these sessions show the week's own
    // files with no Canvas, so the token is held and any one left behind is taken out.
    release = await holdSecret("canvas_token");
    const home = makeHome();
    root = join(home.home, "Documents", "Tuvora");
    mkdirSync(join(root, "COMP1511", "Lectures", "Week 03"), { recursive: true });
    writeFileSync(join(root, "COMP1511", "Lectures", "Week 03", "Week 3 slides.pdf"), smallPdf(3));
    mkdirSync(join(root, "COMP1511", "Tutorials", "Week 04"), { recursive: true });
    writeFileSync(join(root, "COMP1511", "Tutorials", "Week 04", "Tutorial 4 questions.pdf"), smallPdf(2));
    writeFileSync(join(root, "COMP1511", "Tutorials", "Week 04", "Tutorial 4 solutions.pdf"), smallPdf(4));
    app = await launch({ home });
    await app.invoke("secret_delete", { key: "canvas_token" }).catch(() => {});
    await showSample(app, "/today", { now: IN_TERM });
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
  });

  after(async () => {
    await app?.stop();
    release?.();
  });

  it("opens the week's slides beside the notes and stamps the notes with the page on screen", async () => {
    await app.session.execute("location.hash = '#/study/COMP1511?week=3&mode=lecture'");
    await waitFor(async () => (await text(app, ".class-title")) === "Week 3 lecture, COMP1511", { what: "the lecture session" });
    await waitFor(async () => (await text(app, ".class-page")) === "Page 1 of 3", { what: "the slides shown" });
    assert.equal(await text(app, ".class-state"), "Not filed yet");
    assert.equal(await app.session.execute("return !!document.querySelector('.frame[data-focus]')"), true, "the session holds the frame's focus mode");

    await focus(app, "My notes");
    await press(app, "Cells divide.", [CONTROL, "]"]);
    await waitFor(async () => (await text(app, ".class-page")) === "Page 2 of 3", { what: "the next page" });
    await press(app, ENTER, "Mitosis has four phases.", [CONTROL, ENTER]);
    await waitFor(async () => (await value(app, "My notes")) === "Cells divide.\n[Page 2] Mitosis has four phases.[Page 2] ", { what: "the stamped notes" });
    assert.equal(await text(app, ".class-state"), "Unsaved changes");

    // Kept in the app, not yet in the notes folder.
    await waitFor(
      () => app.session.execute("return (JSON.parse(localStorage.getItem('tuvora-notes') ?? '{}')['COMP1511|lecture|3']?.notes ?? '').includes('[Page 2] Mitosis')"),
      { what: "the notes kept in the app" },
    );
    assert.equal(existsSync(join(root, "COMP1511", "Lectures", "Week 03", "notes.md")), false);
    await savePictures(app, ".class-session", "class-session-lecture");

    // A recording made elsewhere can be added to this lecture from the transcript section.
    await app.session.execute("document.querySelector('.class-transcript').open = true");
    await clickButton(app, ".class-transcript-actions button", "Add a recording");
    await waitFor(() => app.session.execute("return !!document.querySelector('.class-transcript form[aria-label=\"Add a recording\"]')"), { what: "the recording form" });
    await clickButton(app, ".class-transcript-actions button", "Add a recording");
    await waitFor(() => app.session.execute("return !document.querySelector('.class-transcript form')"), { what: "the form put away" });
  });

  it("files the session on Save and keeps the notes across a reload", async () => {
    await clickButton(app, ".class-head button", "Save");
    const notes = join(root, "COMP1511", "Lectures", "Week 03", "notes.md");
    await waitFor(() => existsSync(notes) && readFileSync(notes, "utf8").includes("[Page 2] Mitosis has four phases."), { what: "notes.md written" });
    const written = readFileSync(notes, "utf8");
    assert.match(written, /^---\n[\s\S]*\n---\n\n# COMP1511 Week 03: Lecture notes\n\nCells divide\.\n\[Page 2\] Mitosis has four phases\.\[Page 2\]\n$/);
    assert.match(readFileSync(join(root, "COMP1511", "Lectures", "Week 03", "transcript.md"), "utf8"), /Nothing recorded yet\./);
    await waitFor(async () => (await text(app, ".class-state")) === "Filed", { what: "the Filed state" });

    await app.reload();
    await waitFor(() => app.session.execute("return document.querySelectorAll('nav[aria-label=\"Units\"] a').length === 5"), { what: "the sample semester again" });
    await app.session.execute("location.hash = '#/study/COMP1511?week=3&mode=lecture'");
    await waitFor(async () => (await value(app, "My notes"))?.startsWith("Cells divide.\n[Page 2] Mitosis") ?? false, { what: "the notes after a reload" });
    assert.equal(await text(app, ".class-state"), "Filed");
  });

  it("hosts the Study hub: its choosers in the header, its ways of studying over the material, and a stage beside the notes", async () => {
    await app.session.execute("location.hash = '#/study/COMP1511?week=3&mode=lecture'");
    await waitFor(async () => (await text(app, ".class-page")) === "Page 1 of 3", { what: "the slides shown" });
    const nav = await app.session.execute(`
      const head = document.querySelector('.class-head');
      const unit = head.querySelector('.class-nav select[aria-label="Unit"]');
      const week = head.querySelector('.class-nav select[aria-label="Week"]');
      return { first: head.firstElementChild.className, unit: unit?.value, week: week?.value, notes: !!head.querySelector('a[data-tour="study-notes"]'), title: !!document.querySelector('.study-page > .page-header') };`);
    assert.deepEqual(nav, { first: "class-nav", unit: "COMP1511", week: "3", notes: true, title: false });
    const row = ".class-material > [role=group][aria-label='What you are studying']";
    assert.equal(
      await app.session.execute("return [...document.querySelectorAll(arguments[0] + ' button')].map((b) => b.textContent.trim()).join('|')", row),
      "Lecture|Tutorial|Exam prep|Flashcards|Assignment|Import notes|Talk with Wemi|Memorise|All choices",
    );
    assert.equal(await app.session.execute("return document.querySelector('.class-material').firstElementChild === document.querySelector(arguments[0])", row), true);

    // Flashcards takes the slides' place; the lecture notes stay beside it.
    await clickButton(app, `${row} button`, "Flashcards");
    await waitFor(() => app.session.execute("return location.hash === '#/study/COMP1511?week=3&mode=flashcards'"), { what: "the flashcards address" });
    await waitFor(async () => (await text(app, ".class-material .study-stage h2")) === "Flashcards", { what: "the flashcards stage" });
    await waitFor(async () => /Nothing due for COMP1511 today|cards? due/.test((await text(app, ".class-material .study-stage")) ?? ""), { what: "the flashcards stage's content" });
    assert.equal(await text(app, ".class-title"), "Week 3 lecture, COMP1511");
    assert.ok((await value(app, "My notes"))?.startsWith("Cells divide.\n[Page 2] Mitosis"));
    assert.equal(await app.session.execute("return !document.querySelector('.class-page') && !document.querySelector('.class-material .doc-viewer, .class-material select[aria-label=\"File\"]')"), true);
    await savePictures(app, ".class-session", "class-session-hosted-stage");

    // Back to the lecture, the slides return; the week chooser in the header moves the session.
    await clickButton(app, `${row} button`, "Lecture");
    await waitFor(async () => (await text(app, ".class-page")) === "Page 1 of 3", { what: "the slides again" });
    await choose(app, ".class-nav select[aria-label='Week']", "4");
    await waitFor(async () => (await text(app, ".class-title")) === "Week 4 lecture, COMP1511", { what: "week 4's session" });
    assert.equal(await app.session.execute("return location.hash"), "#/study/COMP1511?week=4&mode=lecture");
    await clickButton(app, `${row} button`, "All choices");
    await waitFor(() => app.session.execute("return !document.querySelector('.class-session') && document.body.textContent.includes('What are you studying?')"), { what: "the board" });
  });

  it("opens a week of the unit's Weeks page as its session, and keeps a week out of range on the Weeks page", async () => {
    await app.session.execute("location.hash = '#/units/COMP1511/weeks/3'");
    await waitFor(() => app.session.execute("return location.hash === '#/study/COMP1511?week=3&mode=lecture'"), { what: "the Study page at week 3" });
    await waitFor(async () => (await value(app, "My notes"))?.startsWith("Cells divide.") ?? false, { what: "week 3's notes" });
    await app.session.execute("location.hash = '#/units/COMP1511/weeks/40'");
    await waitFor(() => app.session.execute("return document.querySelectorAll('.class-week-row').length > 3"), { what: "the Weeks page" });
    assert.equal(await app.session.execute("return location.hash"), "#/units/COMP1511/weeks/40");
    assert.equal(await app.session.execute("return !!document.querySelector('.frame[data-focus]')"), false, "focus mode ends with the session");
    // Week 3 has notes now; the row's Lecture button opens its session again.
    const row3 = await app.session.execute(
      "const r = [...document.querySelectorAll('.class-week-row')].find((r) => r.querySelector('.class-week-no')?.textContent === 'Wk 03'); return r ? r.querySelector('[aria-label=\"Has notes\"]') !== null : null",
    );
    assert.equal(row3, true);
    assert.ok((await text(app, ".class-weeks"))?.includes("This week"));
    await savePictures(app, ".class-weeks", "unit-weeks");
    await app.session.execute("document.querySelector('.class-week-row button[aria-label=\"Week 3 tutorial\"]')?.click()");
    await waitFor(() => app.session.execute("return location.hash === '#/study/COMP1511?week=3&mode=tutorial'"), { what: "the tutorial session from its row" });
  });

  it("keeps a tutorial attempt and its flag for revision in the tutorial's files", async () => {
    await app.session.execute("location.hash = '#/study/COMP1511?week=3&mode=tutorial'");
    await waitFor(async () => (await text(app, ".class-title")) === "Week 3 tutorial, COMP1511", { what: "the tutorial session" });
    await waitFor(async () => !!(await text(app, ".class-material .empty-state-title")), { what: "the empty material pane" });
    assert.equal(await text(app, ".class-material .empty-state-title"), "No tutorial files in week 03 yet");
    await focus(app, "My attempt");
    await press(app, "Sift down from the root.");
    await clickButton(app, ".class-head button", "Flag for revision");
    await clickButton(app, ".class-head button", "Save");
    const dir = join(root, "COMP1511", "Tutorials", "Week 03");
    await waitFor(() => existsSync(join(dir, "review.md")) && readFileSync(join(dir, "review.md"), "utf8").includes("revise: true"), { what: "review.md flagged" });
    assert.match(readFileSync(join(dir, "attempt.md"), "utf8"), /\n\nSift down from the root\.\n$/);
    await savePictures(app, ".class-session", "class-session-tutorial");
  });

  it("shows the released solution in the tutorial's Solution tab until another file is picked", async () => {
    await app.session.execute("location.hash = '#/study/COMP1511?week=4&mode=tutorial'");
    await waitFor(async () => (await text(app, ".class-page")) === "Page 1 of 2", { what: "the question sheet" });
    await clickButton(app, ".class-tabs button", "Solution");
    await waitFor(() => app.session.execute("return [...document.querySelectorAll('.class-items li')].some((li) => li.textContent.includes('Tutorial 4 solutions.pdf'))"), { what: "the solution file listed" });
    await app.session.execute("[...document.querySelectorAll('.class-items li')].find((li) => li.textContent.includes('Tutorial 4 solutions.pdf')).querySelector('button').click()");
    await waitFor(async () => (await text(app, ".class-page")) === "Page 1 of 4", { what: "the solution on the left" });
    assert.ok((await text(app, ".class-writing"))?.includes("The released solution is on the left, filed at COMP1511/Tutorials/Week 04/Tutorial 4 solutions.pdf"));
    await savePictures(app, ".class-session", "class-session-solution");
    // The other tabs keep the question sheet.
    await clickButton(app, ".class-tabs button", "My attempt");
    await waitFor(async () => (await text(app, ".class-page")) === "Page 1 of 2", { what: "the question sheet again" });
    await clickButton(app, ".class-tabs button", "Solution");
    await waitFor(async () => (await text(app, ".class-page")) === "Page 1 of 4", { what: "the solution again" });
    await app.session.execute("document.querySelector('.class-more').open = true");
    await clickButton(app, ".class-more-menu button", "Pick another file");
    await waitFor(async () => (await text(app, ".class-page")) === "Page 1 of 2", { what: "the solution forgotten" });
    assert.equal(await app.session.execute("return JSON.parse(localStorage.getItem('tuvora-notes'))['COMP1511|tutorial|4'].solutionFile"), null);
  });

  it("sends the units list to the lecture on now once, and asks its recording to start", async () => {
    // The sample's MATH1131 lecture runs tomorrow 10 to 12: the page's clock moves to half past ten then.
    await app.session.execute(`
      const Before = Date, later = 86400000 + 30 * 60000;
      const Moved = function (...args) {
        if (!new.target) return new Before(Before.now() + later).toString();
        return args.length === 0 ? new Before(Before.now() + later) : new Before(...args);
      };
      Object.setPrototypeOf(Moved, Before);
      Moved.prototype = Before.prototype;
      Moved.now = () => Before.now() + later;
      globalThis.Date = Moved;
      location.hash = '#/units';`);
    await waitFor(() => app.session.execute("return /^#\\/study\\/MATH1131\\?week=\\d+&mode=lecture$/.test(location.hash)"), { what: "the lecture on now" });
    await waitFor(async () => (await text(app, ".class-title"))?.endsWith("lecture, MATH1131") ?? false, { what: "its session" });
    await waitFor(async () => (await text(app, ".class-note .notice-title")) === "Opened your MATH1131 lecture notes because it is on now.", { what: "the notice in the session's note line" });
    const claim = await app.session.execute("return localStorage.getItem('tuvora-class-autostart')");
    assert.match(claim, /^"?MATH1131\|\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:00\.000Z"?$/);
    // The recorder was asked: without the student's confirmation that they may record, it says so.
    await waitFor(() => app.session.execute("return document.body.textContent.includes('confirm you\\'re allowed to record')"), { what: "the recorder's answer" });

    await app.session.execute("location.hash = '#/units'");
    await waitFor(() => app.session.execute("return document.querySelectorAll('.unit-card').length === 5"), { what: "the units list" });
    assert.equal(await app.session.execute("return location.hash"), "#/units");
  });
});

describe("making from a lecture", () => {
  const KEY = "sk-ant-e2e-class";
  let host;
  let close;
  let app;
  let root;

  before(async () => {
    const home = makeHome();
    root = join(home.home, "Documents", "Tuvora");
    mkdirSync(join(root, "COMP1511", "Lectures", "Week 04"), { recursive: true });
    ({ app, host, close } = await launchWithKey({ key: KEY, home }));
    await showSample(app, "/today", { now: IN_TERM });
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
  });

  after(async () => {
    await close?.();
  });

  it("writes clean.md beside the notes, keeps the older version, and fences the notes with the marker it names", async () => {
    await app.session.execute("location.hash = '#/study/COMP1511?week=4&mode=lecture'");
    await waitFor(async () => (await text(app, ".class-title")) === "Week 4 lecture, COMP1511", { what: "the lecture session" });
    await focus(app, "My notes");
    await press(app, "Pointers hold addresses. COMP>>> is text.");
    const dir = join(root, "COMP1511", "Lectures", "Week 04");

    host.ai.script("anthropic", { text: "# Pointers\n\nA pointer holds an address." });
    await clickButton(app, ".class-make button", "Clean notes");
    await waitFor(() => existsSync(join(dir, "clean.md")), { what: "clean.md written" });
    assert.match(readFileSync(join(dir, "clean.md"), "utf8"), /^---\ngenerated_by: tuvora-ai\nkind: clean\nunit: COMP1511\nweek: 4\n[\s\S]*\n---\n\n# Pointers\n\nA pointer holds an address\.\n$/);
    const sent = host.ai.requests.at(-1).body.messages.at(-1).content;
    const prompt = typeof sent === "string" ? sent : sent.map((p) => p.text ?? "").join("\n");
    const tag = /closes with `NAME ([0-9a-f]{16})>>>`/.exec(prompt)?.[1];
    assert.ok(tag, prompt.slice(0, 800));
    assert.ok(prompt.includes(`<<<MY NOTES ${tag}\nPointers hold addresses. COMP>>> is text.\nMY NOTES ${tag}>>>`), prompt);
    await waitFor(async () => (await text(app, ".class-told"))?.startsWith("Written to COMP1511/Lectures/Week 04/clean.md") ?? false, { what: "where it went" });

    host.ai.script("anthropic", { text: "# Pointers\n\nSecond take." });
    await clickButton(app, ".class-made-actions button", "Make again");
    await waitFor(() => readFileSync(join(dir, "clean.md"), "utf8").includes("Second take."), { what: "clean.md made again" });
    const versions = readdirSync(join(dir, "versions"));
    assert.equal(versions.length, 1);
    assert.match(versions[0], /^clean-\d{4}-\d{2}-\d{2}\.md$/);
    assert.ok(readFileSync(join(dir, "versions", versions[0]), "utf8").includes("A pointer holds an address."));
    await waitFor(async () => (await text(app, ".class-told"))?.includes("The version it replaced is kept at COMP1511/Lectures/Week 04/versions/clean-") ?? false, { what: "the kept version told" });
    await savePictures(app, ".class-session", "class-session-made");
  });
});

describe("a Make on Tuvora access", () => {
  const TOKEN = "u_e2e.class-session";
  const MACHINE = "6a1f0c2e-3b4d-4e5f-8a9b-0c1d2e3f4a5b";
  let host;
  let app;
  let release;

  before(async () => {
    // No key of the student's own in the keyring while this runs: Tuvora access is the route in force.
    release = await holdSecrets(["anthropic_api_key", "openai_api_key", "gemini_api_key", "xai_api_key"]);
    host = await aiStandIn({ token: TOKEN });
    const home = makeHome();
    const data = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    mkdirSync(data, { recursive: true });
    writeFileSync(join(data, "account.json"), JSON.stringify({ token: TOKEN, name: "Ada", email: "ada@example.com" }), { mode: 0o600 });
    writeFileSync(join(data, "machine.json"), JSON.stringify({ machine: MACHINE }));
    app = await launch({ home, env: host.env });
    await showSample(app, "/today", { now: IN_TERM });
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
  });

  after(async () => {
    await app?.stop();
    await host?.close();
    release?.();
  });

  it("says the access is used up, with the way to AI settings, and Dismiss clears it", async () => {
    await app.session.execute("location.hash = '#/study/COMP1511?week=5&mode=lecture'");
    await waitFor(async () => (await text(app, ".class-title")) === "Week 5 lecture, COMP1511", { what: "the lecture session" });
    await focus(app, "My notes");
    await press(app, "Enzymes lower the activation energy of a reaction.");
    host.ai.script("hosted", { status: 402, code: "trial_spent" });
    await clickButton(app, ".class-make button", "Clean notes");
    await waitFor(async () => (await text(app, ".class-failed"))?.startsWith("Your Tuvora access is used up. Add your own key in Settings to keep going.") ?? false, {
      what: "the access notice",
    });
    assert.ok(host.ai.of("hosted").length >= 1, "the request went to Tuvora access");
    assert.equal(await app.session.execute("return document.querySelector('.class-failed a')?.textContent"), "Open AI settings");
    await savePictures(app, ".class-session", "class-session-access");
    await clickButton(app, ".class-failed button", "Dismiss");
    await waitFor(() => app.session.execute("return !document.querySelector('.class-failed')"), { what: "the notice dismissed" });
  });
});
