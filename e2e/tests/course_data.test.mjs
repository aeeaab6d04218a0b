// The student's course data through the real program: with a Canvas token stored and a subscribed
// calendar, the page syncs the six-unit semester from the loopback Canvas stand-in and the calendar
// from a loopback feed, lists the units in the sidebar and the deadlines on Today, keeps a corrected
// mark across a sync, and writes the widget feed, with the flash cards due today, into the data folder.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { callsReport, clickText, holdSecret, launch, makeHome, press, recordCalls, savePicture, waitFor } from "../lib/harness.mjs";
import { canvasServer, semester } from "../lib/canvas.mjs";
import { calendarText, feedServer } from "../lib/ics.mjs";
import { standInFor } from "../lib/pki.mjs";

const TOKEN = "7~e2e-course-data";
const run = promisify(execFile);
const CALENDAR = "calendar.example.test";

const stamp = (date) => date.toISOString().replace(/[-:]/g, "").replace(/\.\d{3}/, "");

describe("the student's course data", () => {
  const term = semester();
  const tomorrow = new Date(Date.now() + 86_400_000);
  let host;
  let app;
  let release;
  let data;
  let notes;
  let picked;

  before(async () => {
    release = await holdSecret("canvas_token");
    host = await standInFor({
      canvas: canvasServer({ token: TOKEN, routes: term.routes, files: term.files }),
      feeds: feedServer({ hosts: [CALENDAR], routes: { "/feed.ics": { type: "text/calendar", body: calendarText("BIOL1001 Lecture", stamp(tomorrow)) } } }),
    });
    // A set of two new cards in the notes folder: both are due today.
    const home = makeHome();
    notes = join(home.home, "Documents", "Tuvora");
    const revise = join(notes, "BIOL1001", "Revise");
    mkdirSync(revise, { recursive: true });
    writeFileSync(
      join(revise, "Week 02 lecture.md"),
      "---\nunit: BIOL1001\ncreated: 2026-03-02\n---\n# Week 02 lecture\n\n## Cards\n\n### What is a cell?\nThe smallest unit of life.\n\n### What is a membrane?\nThe cell's boundary.\n",
    );
    // The file the workspace's "Add files" is answered with, outside the notes folder.
    picked = join(home.home, "Downloads", "task sheet.txt");
    mkdirSync(join(home.home, "Downloads"), { recursive: true });
    writeFileSync(picked, "Grow the cells for a week and report the method.\n");
    app = await launch({ home, env: { ...host.env, TUVORA_TEST_CONSENT_ANSWER: "allow", TUVORA_TEST_DIALOG_ANSWER: picked } });
    data = join(app.home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    await app.invoke("secret_set", { key: "canvas_token", value: TOKEN });
    // A subscription kept from an earlier run, empty until the start-up refresh reads it again.
    const kept = { events: [], source: { kind: "subscription", label: "Timetable", url: `https://${CALENDAR}/feed.ics`, importedAt: new Date().toISOString() } };
    await app.reload("localStorage.setItem('tuvora-timetable', arguments[0])", JSON.stringify(kept));
  });

  after(async () => {
    await app?.invoke("secret_delete", { key: "canvas_token" }).catch(() => {});
    await app?.stop();
    await host?.close();
    release?.();
  });

  // Each unit's code leads its link's name, whether the sidebar has room for rows or shows badges.
  const sidebarCodes = () =>
    app.session.execute("return [...document.querySelectorAll('nav[aria-label=\"Units\"] a')].map((a) => (a.getAttribute('aria-label') ?? '').split(/,| · /)[0])");

  it("lists the six Canvas units in the sidebar and the deadlines on Today", async () => {
    await waitFor(async () => (await sidebarCodes()).length === 6, { what: "six units in the sidebar", timeout: 30000 });
    const codes = (await sidebarCodes()).join(" ");
    for (const code of term.units) assert.ok(codes.includes(code), `${code} in ${codes}`);
    await waitFor(() => app.session.execute("return document.querySelector('[data-section=\"due\"]')?.textContent.includes('Report') ?? false"), {
      what: "the reports among Today's deadlines",
    });
  });

  it("adds a deadline for a new unit from Today", async () => {
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
    await clickText(app, ".today-hero-actions button", "Add a deadline");
    await waitFor(() => app.session.execute("return document.activeElement?.name === 'unit'"), { what: "the unit field" });
    await press(app, "BIO 101");
    await app.session.execute("document.querySelector('[role=dialog] input[name=name]').focus()");
    await press(app, "Lab report");
    await savePicture(app, "[role=dialog]", "add-deadline");
    await clickText(app, "[role=dialog] button", "Add");
    await waitFor(async () => (await sidebarCodes()).length === 7, { what: "the new unit in the sidebar" });
    const manual = await app.session.execute("return JSON.parse(localStorage.getItem('tuvora-manual'))");
    assert.deepEqual(manual.map((m) => [m.unit, m.name, m.kind]), [["BIO101", "Lab report", "assignment"]]);
  });

  it("lists and boards the deadlines, moves a card with Alt and an arrow, and reads a rubric from Canvas", async () => {
    await app.session.execute("location.hash = '#/deadlines'");
    const listed = () => app.session.execute("return [...document.querySelectorAll('.deadlines-list tbody tr')].map((r) => r.getAttribute('data-id'))");
    await waitFor(async () => (await listed()).length === 13, { what: "six reports, six exams and the lab report listed" });
    const ids = await listed();
    // Due order: the reports (in ten days, the same weight, so by unit), the exams (in 45), then the
    // lab report without a date.
    assert.deepEqual(ids.slice(0, 6).map((id) => id.split(":")[1]), ["10101", "10301", "10501", "10401", "10601", "10201"]);
    assert.match(ids[12], /^manual:/);
    for (const theme of ["light", "dark"]) {
      await app.session.execute("document.documentElement.setAttribute('data-theme', arguments[0])", theme);
      await savePicture(app, ".deadlines-page", `deadlines-list-${theme}`);
    }
    await app.session.execute("document.documentElement.setAttribute('data-theme', 'light')");

    await clickText(app, ".deadlines-page [role=group] button", "Board");
    await waitFor(() => app.session.execute("return document.querySelectorAll('[data-column=todo] [data-card]').length === 13"), { what: "the board's Not started column" });
    await app.session.execute("document.querySelector('[data-card=\"101:10101\"]').focus()");
    await press(app, ["\uE00A", "\uE014"]);
    await waitFor(() => app.session.execute("return !!document.querySelector('[data-column=doing] [data-card=\"101:10101\"]')"), { what: "the report in progress" });
    const statuses = await app.session.execute("return JSON.parse(localStorage.getItem('tuvora-status'))");
    assert.equal(statuses["101:10101"], "doing");
    for (const theme of ["light", "dark"]) {
      await app.session.execute("document.documentElement.setAttribute('data-theme', arguments[0])", theme);
      await savePicture(app, ".deadlines-board", `deadlines-board-${theme}`);
    }
    await app.session.execute("document.documentElement.setAttribute('data-theme', 'light')");

    await app.session.execute("location.hash = '#/deadlines?id=101%3A10101'");
    await waitFor(() => app.session.execute("return document.querySelector('[aria-label=\"Deadline details\"]')?.textContent.includes('1 criterion · from Canvas') ?? false"), {
      what: "the report's rubric read from Canvas",
    });
    assert.ok(host.seen.some((r) => r.url.startsWith("/api/v1/courses/101/assignments/10101")));
    const drawer = await app.session.execute("return document.querySelector('[aria-label=\"Deadline details\"]').textContent");
    assert.match(drawer, /Simple extension: you can ask from/);
    assert.match(drawer, /Special consideration: apply by/);
    for (const theme of ["light", "dark"]) {
      await app.session.execute("document.documentElement.setAttribute('data-theme', arguments[0])", theme);
      await savePicture(app, "[aria-label='Deadline details']", `deadline-details-${theme}`);
    }
    await app.session.execute("document.documentElement.setAttribute('data-theme', 'light')");
  });

  it("corrects a Canvas assessment and enters a mark that survive a sync, and sets a unit's weights", async () => {
    const drawerText = () => app.session.execute("return document.querySelector('[aria-label=\"Deadline details\"]')?.textContent ?? ''");
    // The dialog puts the focus on its first field as it opens; the field is focused once that is done.
    const typeInto = async (selector, text) => {
      await waitFor(() => app.session.execute("return !!document.activeElement?.closest('[role=dialog]')"), { what: "the dialog's focus" });
      await waitFor(() => app.session.execute("const el = document.querySelector(arguments[0]); el.focus(); el.select(); return document.activeElement === el;", selector), { what: selector });
      await press(app, text);
    };
    await app.session.execute("location.hash = '#/deadlines?id=101%3A10101'");
    await clickText(app, "[aria-label='Deadline details'] button", "Add mark");
    await typeInto("[role=dialog] input[name=score]", "15");
    await typeInto("[role=dialog] input[name=outOf]", "20");
    await waitFor(() => app.session.execute("return document.querySelector('[role=dialog] input[name=outOf]').value === '20'"), { what: "the mark typed in" });
    await savePicture(app, "[role=dialog]", "enter-a-mark");
    await clickText(app, "[role=dialog] button", "Save mark");
    await waitFor(async () => (await drawerText()).includes("75%"), { what: "the mark in the details" });
    await waitFor(() => app.session.execute("return !document.querySelector('[role=dialog]')"), { what: "the dialog gone" });

    await clickText(app, "[aria-label='Deadline details'] button", "Edit");
    await typeInto("[role=dialog] input[name=weight]", "35");
    await waitFor(() => app.session.execute("return document.querySelector('[role=dialog]').textContent.includes('Edited. Canvas says')"), { what: "the weight's edit note" });
    for (const theme of ["light", "dark"]) {
      await app.session.execute("document.documentElement.setAttribute('data-theme', arguments[0])", theme);
      await savePicture(app, "[role=dialog]", `edit-assessment-${theme}`);
    }
    await app.session.execute("document.documentElement.setAttribute('data-theme', 'light')");
    await clickText(app, "[role=dialog] button", "Save");
    await waitFor(async () => (await drawerText()).includes("35%"), { what: "the corrected weight in the details" });
    await waitFor(() => app.session.execute("return !document.querySelector('[role=dialog]')"), { what: "the dialog gone" });

    // A reload syncs again from Canvas, which still says nothing of either.
    const reads = host.seen.filter((r) => r.url.startsWith("/api/v1/courses/101/assignment_groups")).length;
    await app.reload();
    await waitFor(() => host.seen.filter((r) => r.url.startsWith("/api/v1/courses/101/assignment_groups")).length > reads, { what: "a second sync", timeout: 30000 });
    await app.session.execute("location.hash = '#/deadlines?id=101%3A10101'");
    await waitFor(async () => {
      const text = await drawerText();
      return text.includes("75%") && text.includes("35%") && text.includes("Edited by you: weight and mark.");
    }, { what: "the mark and the weight after the sync", timeout: 30000 });
    const overrides = await app.session.execute("return JSON.parse(localStorage.getItem('tuvora-overrides'))");
    assert.deepEqual(overrides["101:10101"], { weight: 35, mark: 75 });

    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
    await app.session.execute("location.hash = '#/units/BIOL1001/assessments'");
    await clickText(app, "section[aria-label='Assessments'] button", "Set weights");
    await waitFor(() => app.session.execute("return document.querySelectorAll('[role=dialog] .weights-list li').length === 3"), { what: "the unit's three assessments" });
    await app.session.execute("const el = document.querySelector('[role=dialog] input[name=\"weight-101:10101\"]'); el.focus(); el.select();");
    await press(app, "\uE003");
    await waitFor(() => app.session.execute("return document.querySelector('[role=dialog] input[name=\"weight-101:10101\"]').value === ''"), { what: "the emptied box" });
    await savePicture(app, "[role=dialog]", "set-weights");
    await clickText(app, "[role=dialog] button", "Save");
    await waitFor(() => app.session.execute("return JSON.parse(localStorage.getItem('tuvora-overrides'))['101:10101']?.weight === undefined"), { what: "the weight back to Canvas's" });
  });

  it("plans revision up to an exam and keeps the exam's details", async () => {
    await app.session.execute("location.hash = '#/revise?tab=plan'");
    await waitFor(() => app.session.execute("return document.querySelectorAll('.exam-plan-exams li').length === 6"), { what: "the six final exams" });
    await app.session.execute("document.querySelector('.exam-plan-exams input[type=checkbox]').click()");
    await waitFor(() => app.session.execute("return /^10 blocks, 15\\.5 hours from /.test(document.querySelector('.exam-plan-summary').textContent)"), { what: "the plan's ten blocks" });
    const last = await app.session.execute("const items = document.querySelectorAll('.exam-plan-blocks li'); return items.length");
    assert.equal(last, 5);
    for (const theme of ["light", "dark"]) {
      await app.session.execute("document.documentElement.setAttribute('data-theme', arguments[0])", theme);
      await savePicture(app, ".exam-plan", `exam-plan-${theme}`);
    }
    await app.session.execute("document.documentElement.setAttribute('data-theme', 'light')");

    // The ten blocks go on the study calendar, and the button says so.
    await clickText(app, ".exam-plan button", "Add to calendar");
    await waitFor(() => app.session.execute("return [...document.querySelectorAll('.exam-plan button')].some((b) => b.textContent === 'On your calendar' && b.disabled)"), {
      what: "the plan on the calendar",
    });
    const stored = await app.session.execute("return Object.values(JSON.parse(localStorage.getItem('tuvora-study-blocks') ?? '{}')).flat()");
    assert.equal(stored.length, 10);
    assert.ok(stored.every((b) => b.source === "exam" && b.id.startsWith(`exam:${b.assessmentId}:`)));

    await clickText(app, ".exam-plan-exams button", "Details");
    await clickText(app, "[aria-label='Exam details'] button", "Edit");
    await waitFor(() => app.session.execute("const el = document.querySelector('[aria-label=\"Exam details\"] input[name=venue]'); el?.focus(); return !!el && document.activeElement === el;"), { what: "the venue field" });
    await press(app, "Great Hall");
    await clickText(app, "[aria-label='Exam details'] button", "Save details");
    await waitFor(() => app.session.execute("return document.querySelector('[aria-label=\"Exam details\"]').textContent.includes('Great Hall')"), { what: "the venue in the details" });
    const dates = await app.session.execute("return JSON.parse(localStorage.getItem('tuvora-exam-dates'))");
    assert.deepEqual(Object.values(dates).map((d) => d.venue), ["Great Hall"]);
  });

  it("shows the exam plan's first block on its day in the Planner", async () => {
    const first = await app.session.execute(
      "return Object.values(JSON.parse(localStorage.getItem('tuvora-study-blocks'))).flat().sort((a, b) => (a.date + a.start < b.date + b.start ? -1 : 1))[0]",
    );
    await app.session.execute("location.hash = '#/planner'");
    await waitFor(() => app.session.execute("return !!document.querySelector('.planner-week')"), { what: "the Planner" });
    // One day on per right arrow, from today to the block's day.
    const days = await app.session.execute(
      "const [y, m, d] = arguments[0].split('-').map(Number); const t = new Date(); return Math.round((new Date(y, m - 1, d) - new Date(t.getFullYear(), t.getMonth(), t.getDate())) / 86400000);",
      first.date,
    );
    assert.ok(days > 0, `${first.date} is ahead`);
    await app.session.execute("document.activeElement?.blur()");
    await press(app, "\uE014".repeat(days));
    await waitFor(
      () => app.session.execute("return [...document.querySelectorAll('.planner-block')].some((el) => el.textContent.includes(arguments[0]) && el.textContent.includes(arguments[1]))", first.title, first.start),
      { what: `"${first.title}" at ${first.start} on ${first.date}` },
    );
  });

  it("starts a workspace from a deadline and saves its draft with Ctrl+S", async () => {
    await app.session.execute("location.hash = '#/deadlines?id=101%3A10101'");
    await clickText(app, "[aria-label='Deadline details'] button", "Start workspace");
    await waitFor(() => app.session.execute("return location.hash.startsWith('#/units/BIOL1001/assessments/')"), { what: "the workspace opened" });
    await clickText(app, ".workspace-tabs button", "Plan");
    // The new draft holds the workspace's heading; the student writes on after it.
    await waitFor(
      () => app.session.execute("const el = document.querySelector('textarea[name=draft]'); el?.focus(); el?.setSelectionRange(el.value.length, el.value.length); return !!el && el.value.includes('# Report') && document.activeElement === el;"),
      { what: "the draft" },
    );
    await press(app, "## Method", "\uE007", "We grew the cells for a week.");
    await waitFor(() => app.session.execute("return document.querySelector('.page-header').textContent.includes('Unsaved')"), { what: "the draft unsaved" });
    await press(app, ["\uE009", "s"]);
    const draft = join(notes, "BIOL1001", "Assignments", "Report", "draft.md");
    await waitFor(() => existsSync(draft) && readFileSync(draft, "utf8").endsWith("# Report\n\n## Method\nWe grew the cells for a week."), { what: "draft.md saved" });
    await waitFor(() => app.session.execute("return !document.querySelector('.page-header').textContent.includes('Unsaved')"), { what: "the draft saved" });
    assert.match(await app.session.execute("return document.querySelector('.workspace-words').textContent"), /^Report: 0Method: 7$/);
    assert.ok(await app.session.execute("return [...document.querySelectorAll('.page-header button')].some((b) => b.textContent === 'Show this workspace in Files')"));

    // A use logged beside the workspace's files shows in the Brief tab's AI-use section.
    const use = { when: "2026-12-01T10:00:00.000Z", model: "claude-sonnet-4", purpose: "Outlined the method" };
    writeFileSync(join(notes, "BIOL1001", "Assignments", "Report", "ai-use.md"), `# AI use\n\n- Outlined the method. <!-- tuvora-ai-use ${JSON.stringify(use)} -->\n`);
    // The draft sits below the plan, so the tab bar is scrolled out from under the top bar first.
    await app.session.execute("document.querySelector('.workspace-tabs').scrollIntoView({ block: 'center' })");
    await clickText(app, ".workspace-tabs button", "Brief");
    await waitFor(() => app.session.execute("return document.querySelector('[aria-label=\"AI use\"]')?.textContent.includes('1 use logged') ?? false"), { what: "the logged use" });
    for (const theme of ["light", "dark"]) {
      await app.session.execute("document.documentElement.setAttribute('data-theme', arguments[0])", theme);
      await savePicture(app, "[aria-label='Brief']", `workspace-brief-${theme}`);
    }
    await app.session.execute("document.documentElement.setAttribute('data-theme', 'light')");
    await clickText(app, "[aria-label='AI use'] button", "Open the AI-use log");
    await waitFor(() => app.session.execute("return document.querySelector('[role=dialog]')?.textContent.includes('Outlined the method') ?? false"), { what: "the AI-use sheet" });
    await savePicture(app, "[role=dialog]", "workspace-ai-use");
    await press(app, "\uE00C");

    // A file chosen on disk is copied into the workspace's files/ folder.
    await app.session.execute("document.querySelector('.workspace-tabs').scrollIntoView({ block: 'center' })");
    await clickText(app, ".workspace-tabs button", "Your files");
    await recordCalls(app);
    await clickText(app, "[aria-label='Your files'] button", "Add files");
    const copied = join(notes, "BIOL1001", "Assignments", "Report", "files", "task sheet.txt");
    await waitFor(() => existsSync(copied), { what: "the chosen file in files/" }).catch(async (e) => {
      const tab = await app.session.execute("return document.querySelector(\"[aria-label='Your files']\")?.textContent ?? null");
      throw new Error(`${e.message}; the tab shows ${JSON.stringify(tab)}; ${await callsReport(app)}`);
    });
    assert.equal(readFileSync(copied, "utf8"), readFileSync(picked, "utf8"));
    await waitFor(() => app.session.execute("return [...document.querySelectorAll('.workspace-files li')].some((li) => li.textContent === 'files/task sheet.txt')"), {
      what: "the file listed",
    });
    await app.session.execute("document.querySelector('.workspace-tabs').scrollIntoView({ block: 'center' })");
    await clickText(app, ".workspace-tabs button", "Plan");
    for (const theme of ["light", "dark"]) {
      await app.session.execute("document.documentElement.setAttribute('data-theme', arguments[0])", theme);
      await savePicture(app, ".workspace-page", `workspace-${theme}`);
    }
    await app.session.execute("document.documentElement.setAttribute('data-theme', 'light')");
  });

  it("reads the subscribed calendar again at start", async () => {
    await waitFor(() => app.session.execute("return JSON.parse(localStorage.getItem('tuvora-timetable') ?? '{}').events?.length === 1"), {
      what: "the calendar's class in the stored timetable",
    });
    assert.ok(host.seen.some((r) => r.host === CALENDAR && r.url === "/feed.ics"));
  });

  it("writes the widget feed with the classes, the deadlines and the cards due", async () => {
    const file = join(data, "widgets", "widget.json");
    await waitFor(() => existsSync(file) && JSON.parse(readFileSync(file, "utf8")).classes?.length === 1, { what: "the widget feed with the class", timeout: 30000 });
    const feed = JSON.parse(readFileSync(file, "utf8"));
    assert.equal(feed.v, 1);
    assert.equal(feed.enabled, true);
    assert.deepEqual(feed.classes.map((c) => [c.unit, c.title]), [["BIOL1001", "Lecture"]]);
    assert.equal(feed.due.length, 5);
    assert.ok(feed.due.every((d) => d.name === "Report"));
    assert.equal(existsSync(join(data, "widgets", "widget.json.tmp")), false);
    await waitFor(() => JSON.parse(readFileSync(file, "utf8")).cards === 2, { what: "the two cards due in the widget feed" });

    // The widgets program draws both widgets from that feed as it stands.
    const shots = process.env.TUVORA_E2E_SHOTS ?? mkdtempSync(join(tmpdir(), "widgets-"));
    mkdirSync(shots, { recursive: true });
    for (const [kind, size] of [["NextUp", "medium"], ["DueSoon", "large"]]) {
      for (const theme of ["light", "dark"]) {
        const out = join(shots, `widget-${kind}-${theme}.png`);
        await run(process.env.TUVORA_WIDGETS, ["--render", kind, size, theme, out, "--feed", file], { env: { ...process.env, ...app.home.env } });
        assert.deepEqual([...readFileSync(out).subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47], `${out} is a PNG`);
      }
    }
  });
});
