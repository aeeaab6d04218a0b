// Settings › Connections through the real program: every card and the diagram; the timetable
// connected from a loopback calendar link and the Canvas calendar feed from the Canvas stand-in's
// feed address, its deadline then listed on Deadlines; the notes folder chosen through the file
// chooser (a real temporary folder) and its folders to index set; the setup's timetable step
// showing the same card; and, once Canvas answers 401, the header saying "Needs attention" with
// the Canvas card's fix in view. The program runs on a display of its own, where no program of
// another file takes the focus and closes the card's menu.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { clickText, holdSecret, launch, makeHome, savePictures, waitFor } from "../lib/harness.mjs";
import { CANVAS_HOST, canvasServer, semester } from "../lib/canvas.mjs";
import { calendarText, feedServer } from "../lib/ics.mjs";
import { privateDisplay } from "../lib/display.mjs";
import { standInFor } from "../lib/pki.mjs";

const TOKEN = "7~e2e-connections";
const CALENDAR = "calendar.example.test";
const stamp = (date) => date.toISOString().replace(/[-:]/g, "").replace(/\.\d{3}/, "");

function feedText(now) {
  const due = stamp(new Date(now.getTime() + 5 * 86_400_000));
  return [
    "BEGIN:VCALENDAR",
    "VERSION:2.0",
    "BEGIN:VEVENT",
    "UID:event-assignment-4242",
    `DTSTART:${due}`,
    `DTEND:${due}`,
    "SUMMARY:BIOL1001 Lab report [BIOL1001]",
    "END:VEVENT",
    "BEGIN:VEVENT",
    "UID:event-calendar-event-7",
    `DTSTART:${due}`,
    "SUMMARY:Office hours",
    "END:VEVENT",
    "END:VCALENDAR",
    "",
  ].join("\r\n");
}

describe("the Connections screen", () => {
  const term = semester();
  const tomorrow = new Date(Date.now() + 86_400_000);
  let host;
  let app;
  let display;
  let release;
  let home;
  let notes;
  const settings = () => JSON.parse(readFileSync(join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora", "settings.json"), "utf8"));
  // Reloads the page and waits for the new one to mount (an address set before then would be lost).
  const reload = () => app.reload();

  before(async () => {
    release = await holdSecret("canvas_token");
    host = await standInFor({
      canvas: canvasServer({ token: TOKEN, routes: term.routes, files: term.files, feeds: { "/feeds/calendars/user_e2esecret.ics": feedText(new Date()) } }),
      feeds: feedServer({ hosts: [CALENDAR], routes: { "/me.ics": { type: "text/calendar", body: calendarText("BIOL1001 Lecture", stamp(tomorrow)) } } }),
    });
    // The notes folder the file chooser answers: one the student already keeps notes in.
    notes = mkdtempSync(join(tmpdir(), "tuvora-notes-"));
    for (const [rel, text] of [["University/Week 1.md", "# Week 1"], ["Recipes/Soup.md", "# Soup"]]) {
      mkdirSync(dirname(join(notes, rel)), { recursive: true });
      writeFileSync(join(notes, rel), text);
    }
    home = makeHome();
    display = await privateDisplay({ screen: "1920x1080x24" });
    app = await launch({ home, display, env: { ...host.env, TUVORA_TEST_CONSENT_ANSWER: "allow", TUVORA_TEST_DIALOG_ANSWER: notes } });
    await app.invoke("secret_set", { key: "canvas_token", value: TOKEN });
    await reload();
  });

  after(async () => {
    await app?.invoke("secret_delete", { key: "canvas_token" }).catch(() => {});
    await app?.stop();
    await display?.close();
    await host?.close();
    release?.();
    if (notes) rmSync(notes, { recursive: true, force: true });
  });

  const open = async () => {
    await app.session.execute("location.hash = '#/settings/connections'");
    await waitFor(() => app.session.execute("return !!document.querySelector('.connections-diagram') && !document.querySelector('.launch-overlay')"), { what: "the Connections screen", timeout: 60000 });
  };
  const card = (name) => `[data-card="${name}"]`;
  const cardText = (name) => app.session.execute("return document.querySelector(arguments[0])?.textContent ?? ''", card(name));
  const type = (selector, value) =>
    app.session.execute(
      `const input = document.querySelector(arguments[0]);
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[1]);
       input.dispatchEvent(new Event('input', { bubbles: true }));`,
      selector,
      value,
    );
  const submit = (selector) => app.session.execute("document.querySelector(arguments[0]).closest('form').requestSubmit()", selector);

  it("shows every card and the diagram", async () => {
    await open();
    await waitFor(() => app.session.execute("return document.querySelector('.canvas-card')?.getAttribute('data-state') === 'connected'"), { what: "Canvas connected", timeout: 60000 });
    const names = await app.session.execute("return [...document.querySelectorAll('.connection-row-name')].map((h) => h.textContent)");
    for (const name of ["Canvas", "Timetable", "Canvas calendar feed", "AI"]) assert.ok(names.includes(name), `${name} in ${names}`);
    assert.equal(await app.session.execute("return document.querySelector('.connections-diagram').getAttribute('aria-label')"), "Your connections, flowing into Tuvora");
    assert.deepEqual(
      await app.session.execute("return [...document.querySelectorAll('.connections-node text')].map((t) => t.textContent)"),
      ["Canvas", "Timetable", "Calendar feed", "Notes", "Claude", "Tuvora"],
    );
  });

  it("connects the timetable from a calendar link", async () => {
    await clickText(app, `${card("timetable")} button`, "Connect");
    await waitFor(() => app.session.execute("return !!document.querySelector('input[name=timetable-link]')"), { what: "the link form" });
    await type("input[name=timetable-link]", `webcal://${CALENDAR}/me.ics?token=tt-secret`);
    await submit("input[name=timetable-link]");
    await waitFor(async () => (await cardText("timetable")).includes("Added."), { what: "the timetable added", timeout: 30000 });
    assert.match(await cardText("timetable"), /1 class a week · next BIOL1001 Lecture/);
    assert.equal(await app.session.execute("return document.querySelector(arguments[0] + ' .connection-row').getAttribute('data-state')", card("timetable")), "connected");
    assert.equal(await app.session.execute("return document.body.innerHTML.includes('tt-secret')"), false);
  });

  it("connects the Canvas calendar feed from its link", async () => {
    await clickText(app, `${card("canvas-feed")} button`, "Connect");
    await waitFor(() => app.session.execute("return !!document.querySelector('input[name=canvas-feed-link]')"), { what: "the feed form" });
    await type("input[name=canvas-feed-link]", `webcal://${CANVAS_HOST}/feeds/calendars/user_e2esecret.ics`);
    await submit("input[name=canvas-feed-link]");
    await waitFor(async () => (await cardText("canvas-feed")).includes("Connected. Found 1 deadline across 1 unit."), { what: "the feed connected", timeout: 30000 });
    const stored = await app.session.execute("return JSON.parse(localStorage.getItem('tuvora-canvas-feed'))");
    assert.equal(stored.url, `https://${CANVAS_HOST}/feeds/calendars/user_e2esecret.ics`);
    assert.deepEqual(stored.deadlines.map((d) => [d.id, d.title, d.unit]), [["feed:event-assignment-4242", "Lab report", "BIOL1001"]]);
    assert.equal(await app.session.execute("return document.body.innerHTML.includes('e2esecret')"), false);
    await savePictures(app, ".settings-cards", "connections-wide");
    // The narrow diagram stacks the sources to one side.
    await app.session.execute("document.querySelector('.connections-overview').style.width = '420px'");
    await waitFor(() => app.session.execute("return !document.querySelector('.connections-diagram').hasAttribute('data-wide')"), { what: "the narrow diagram" });
    await savePictures(app, ".connections-overview", "connections-narrow");
    await app.session.execute("document.querySelector('.connections-overview').style.width = ''");
  });

  it("lists the feed's deadline on Deadlines", async () => {
    await app.session.execute("location.hash = '#/deadlines'");
    const rows = () => app.session.execute("return [...document.querySelectorAll('.deadlines-list tbody tr')].map((r) => [r.getAttribute('data-id'), r.textContent])");
    await waitFor(async () => (await rows()).some(([id]) => id === "feed:event-assignment-4242"), { what: "the feed's deadline listed", timeout: 30000 });
    const feedRows = (await rows()).filter(([, text]) => text.includes("Lab report"));
    assert.equal(feedRows.length, 1, JSON.stringify(feedRows));
    // Matched to the Canvas unit it names.
    assert.match(feedRows[0][1], /Cell Biology/);
  });

  it("chooses the notes folder through the file chooser and sets the folders to index", async () => {
    await open();
    const notesCard = card("notes-folder");
    await waitFor(async () => (await cardText("notes-folder")).includes("Where your notes and files are kept"), { what: "the notes folder card" });
    const action = await app.session.execute("return document.querySelector(arguments[0] + ' .connection-row-actions button').textContent", notesCard);
    await clickText(app, `${notesCard} .connection-row-actions button`, action);
    await waitFor(async () => (await cardText("notes-folder")).includes("Put the folder where a sync app you use keeps its files"), { what: "the place choice" });
    assert.doesNotMatch(await cardText("notes-folder"), /iCloud|OneDrive|this Mac/);
    await clickText(app, `${notesCard} .notes-place button`, "Choose folder");
    const chosen = `${basename(notes)} in ${basename(dirname(notes))}. 3 notes, 3 folders created.`;
    await waitFor(async () => (await cardText("notes-folder")).includes(chosen), { what: `"${chosen}"`, timeout: 30000 });
    assert.equal(settings().vaultPath, notes);
    for (const dir of ["_tuvora", "Chats", "Memory"]) assert.ok(statSync(join(notes, dir)).isDirectory(), dir);
    assert.equal(readFileSync(join(notes, "Recipes/Soup.md"), "utf8"), "# Soup");
    assert.equal(await app.session.execute("return document.querySelector(arguments[0] + ' .connection-row').getAttribute('data-state')", notesCard), "connected");

    const setInclude = async (value, answer) => {
      await clickText(app, `${notesCard} button[aria-label="More for Notes folder"]`, "");
      await clickText(app, "[role=menuitem]", "Folders to index");
      await waitFor(() => app.session.execute("return !!document.querySelector('input[name=notes-include]')"), { what: "the folders form" });
      await type("input[name=notes-include]", value);
      await submit("input[name=notes-include]");
      await waitFor(async () => (await cardText("notes-folder")).includes(answer), { what: `"${answer}"`, timeout: 30000 });
    };
    await setInclude("University", "Reading University. 2 notes.");
    assert.equal(settings().vaultInclude, "University");
    await waitFor(async () => (await cardText("notes-folder")).includes("2 notes · reading University"), { what: "the card reading University" });
    await savePictures(app, notesCard, "connections-notes-folder");
    await setInclude("University, Missing", "Some of those folders aren't in your notes folder.");
    await clickText(app, `${notesCard} button`, "Cancel");
    await setInclude("", "Reading every folder. 3 notes.");
    assert.equal(settings().vaultInclude, undefined);
  });

  it("shows the timetable card in the setup's timetable step", async () => {
    await app.session.execute("location.hash = '#/wizard?step=timetable'");
    await waitFor(() => app.session.execute("return !!document.querySelector('[data-card=\"timetable\"]')"), { what: "the setup's timetable card", timeout: 30000 });
    assert.match(await cardText("timetable"), /next BIOL1001 Lecture/);
    assert.equal(await app.session.execute("return document.body.textContent.includes(\"isn't available in this version\")"), false);
  });

  it("says Needs attention and opens the Canvas card's fix once Canvas refuses the token", async () => {
    await app.invoke("secret_set", { key: "canvas_token", value: "7~stale-token" });
    await app.session.execute("location.hash = '#/today'");
    await reload();
    await waitFor(() => app.session.execute("return document.querySelector('.frame-connection-text')?.textContent === 'Needs attention'"), { what: "the header's attention", timeout: 60000 });
    await open();
    await waitFor(() => app.session.execute("return !!document.querySelector('.canvas-card .connection-row-fix')"), { what: "the Canvas card's fix" });
    assert.equal(await app.session.execute("return document.querySelector('.canvas-card').getAttribute('data-state')"), "attention");
    await waitFor(
      () =>
        app.session.execute(
          "const r = document.querySelector('.canvas-card .connection-row-fix').getBoundingClientRect(); return r.top >= 0 && r.bottom <= window.innerHeight",
        ),
      { what: "the fix in view" },
    );
    await savePictures(app, ".canvas-card", "connections-canvas-fix");
  });
});
