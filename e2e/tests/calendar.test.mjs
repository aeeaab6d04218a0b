// The Calendar page in the real program: a timetable subscribed from a loopback feed under its real
// host name and one read from an .ics file, the classes in the week and the month, the class card,
// hidden layers and the timetable kept across a restart, a study block dragged on the week and
// put back with the toast's Undo, and a break renamed and retimed from the week.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { clickText, holdSecret, launch, makeHome, pointer, press, savePicture, waitFor } from "../lib/harness.mjs";
import { feedStandIn } from "../lib/ics.mjs";

const CALENDAR = "calendar.example.test";
const CONTROL = "\uE009";
const pad = (n) => String(n).padStart(2, "0");
const floating = (d, h) => `${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}T${pad(h)}0000`;

// A weekly lecture on this week's Monday and a tutorial on its Wednesday, in local wall-clock time.
function weekFeed(unit, where) {
  const now = new Date();
  const monday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - ((now.getDay() + 6) % 7));
  const wednesday = new Date(monday.getFullYear(), monday.getMonth(), monday.getDate() + 2);
  return [
    "BEGIN:VCALENDAR",
    "VERSION:2.0",
    "BEGIN:VEVENT",
    "UID:lec@example.test",
    `DTSTART;TZID=Australia/Sydney:${floating(monday, 9)}`,
    `DTEND;TZID=Australia/Sydney:${floating(monday, 11)}`,
    `SUMMARY:${unit} Lecture/01`,
    `LOCATION:${where}`,
    "RRULE:FREQ=WEEKLY;COUNT=6",
    "END:VEVENT",
    "BEGIN:VEVENT",
    "UID:tut@example.test",
    `DTSTART:${floating(wednesday, 14)}`,
    "DURATION:PT45M",
    `SUMMARY:${unit} Tutorial`,
    "LOCATION:Online via Zoom",
    "END:VEVENT",
    "END:VCALENDAR",
    "",
  ].join("\r\n");
}

// Whether the web view's storage on disk holds a key yet: local storage reaches the disk a little
// after it is written, and a restart before then would start from the older value.
function storedOnDisk(home, key) {
  const wanted = [Buffer.from(key, "utf8"), Buffer.from(key, "utf16le")];
  const walk = (dir) =>
    readdirSync(dir, { withFileTypes: true }).some((e) => {
      const path = join(dir, e.name);
      if (e.isDirectory()) return walk(path);
      const bytes = readFileSync(path);
      return wanted.some((w) => bytes.includes(w));
    });
  try {
    return walk(join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora", "webview"));
  } catch {
    return false;
  }
}

const blocks = (app) => app.session.execute("return [...document.querySelectorAll('.calendar-class')].map((b) => b.getAttribute('aria-label'))");

describe("the calendar page", () => {
  let host;
  let home;
  let app;

  let release;
  before(async () => {
    // The timetable's units stand alone only while no Canvas token is in the run's shared keyring.
    release = await holdSecret("canvas_token");
    host = await feedStandIn({ hosts: [CALENDAR], routes: { "/me.ics": { type: "text/calendar", body: weekFeed("ABCD1234", "Carslaw Lecture Theatre 159") } } });
    home = makeHome();
    app = await launch({ home, env: { ...host.env, TUVORA_TEST_CONSENT_ANSWER: "allow" } });
  });

  after(async () => {
    await app?.stop();
    await host?.close();
    release?.();
  });

  const open = async () => {
    await app.session.execute("location.hash = '#/calendar'");
    await waitFor(() => app.session.execute("return !!document.querySelector('.calendar-page') && !document.querySelector('.launch-overlay')"), { what: "the Calendar page" });
  };
  const pictures = async (selector, name) => {
    for (const theme of ["light", "dark"]) {
      await app.session.execute(`document.documentElement.setAttribute("data-theme", arguments[0]);`, theme);
      await waitFor(() => app.session.execute(`return getComputedStyle(document.documentElement).colorScheme === arguments[0]`, theme), { what: `the ${theme} look` });
      await savePicture(app, selector, `calendar-${name}-${theme}`);
    }
    await app.session.execute(`document.documentElement.removeAttribute("data-theme");`);
  };

  it("subscribes to a timetable link and shows its classes in the week and the month", async () => {
    await open();
    await clickText(app, "button", "Import timetable");
    await waitFor(() => app.session.execute("return !!document.querySelector('input[type=url]')"), { what: "the link field" });
    await pictures(".dialog-panel", "import");
    await app.session.execute(
      `const input = document.querySelector('input[type=url]');
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[0]);
       input.dispatchEvent(new Event('input', { bubbles: true }));`,
      `webcal://${CALENDAR}/me.ics?token=e2e-secret`,
    );
    await clickText(app, "button", "Subscribe");
    await waitFor(async () => (await blocks(app)).length === 2 && !(await app.session.execute("return !!document.querySelector('.dialog-panel')")), {
      what: "the week's two classes and the dialog closed",
    });
    assert.deepEqual(await blocks(app), [
      "ABCD1234, Lecture, 09:00 to 11:00, Carslaw Lecture Theatre 159",
      "ABCD1234, Tutorial, 14:00 to 14:45, Online via Zoom",
    ]);
    assert.deepEqual(host.seen.map((r) => r.url), ["/me.ics?token=e2e-secret"]);
    // The link is a secret: it is nowhere on the page once the dialog has closed.
    assert.equal(await app.session.execute("return document.body.innerText.includes('e2e-secret') || document.body.innerHTML.includes('e2e-secret')"), false);
    const status = await app.session.execute("return document.querySelector('.calendar-status').textContent");
    assert.match(status, /Subscribed to your timetable · 7 classes across 1 unit/);
    await pictures(".calendar-page", "week");

    await clickText(app, "button", "Month");
    await waitFor(() => app.session.execute("return document.querySelectorAll('.calendar-month-summary').length > 0"), { what: "the month's class counts" });
    const summaries = await app.session.execute("return [...document.querySelectorAll('.calendar-month-summary')].map((s) => s.textContent)");
    assert.ok(summaries.includes("1 class"));
    await pictures(".calendar-page", "month");
    await clickText(app, "button", "Week");
  });

  it("opens the class card with a map link for a room and none for an online class", async () => {
    await app.session.execute("document.querySelector('.calendar-class').click()");
    await waitFor(() => app.session.execute("return !!document.querySelector('.calendar-card')"), { what: "the class card" });
    await pictures(".calendar-card", "class-card");
    await clickText(app, ".calendar-card button", "Open in Maps");
    await waitFor(() => app.opened().length > 0, { what: "the map link" });
    assert.deepEqual(app.opened(), ["https://www.openstreetmap.org/search?query=Carslaw%20Lecture%20Theatre%20159%2C%20The%20University%20of%20Sydney%2C%20Camperdown"]);
    await app.session.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
    await waitFor(() => app.session.execute("return !document.querySelector('.calendar-card')"), { what: "the card to close" });
    await app.session.execute("document.querySelectorAll('.calendar-class')[1].click()");
    await waitFor(() => app.session.execute("return !!document.querySelector('.calendar-card')"), { what: "the online class's card" });
    assert.equal(await app.session.execute("return [...document.querySelectorAll('.calendar-card button')].some((b) => b.textContent === 'Open in Maps')"), false);
    await app.session.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
  });

  it("sends a class to Study at its unit, week and stream", async () => {
    await app.session.execute("document.querySelectorAll('.calendar-class')[1].click()");
    await waitFor(() => app.session.execute("return !!document.querySelector('.calendar-card')"), { what: "the tutorial's card" });
    const label = await app.session.execute("return [...document.querySelectorAll('.calendar-card button')].map((b) => b.textContent).find((t) => /^Study this (week|unit)$/.test(t)) ?? null");
    assert.ok(label, "a Study button on the card");
    await clickText(app, ".calendar-card button", label);
    const hash = await waitFor(() => app.session.execute("return location.hash.startsWith('#/study/') && !!document.querySelector('.study-page') && location.hash"), { what: "the Study page" });
    assert.match(hash, label === "Study this week" ? /^#\/study\/ABCD1234\?week=\d+&mode=tutorial$/ : /^#\/study\/ABCD1234\?mode=tutorial$/);
    // The timetable's unit is not an enrolment, so Study says so; the route is what the card owns.
    await open();
  });

  it("keeps hidden layers and the timetable across a restart, reading the link again", async () => {
    await clickText(app, "button", "Classes");
    await waitFor(async () => (await blocks(app)).length === 0, { what: "the classes to hide" });
    await waitFor(() => storedOnDisk(home, "tuvora-calendar-hidden"), { what: "the hidden layers on disk" });
    await app.stop({ keepHome: true });
    app = await launch({ home, env: { ...host.env, TUVORA_TEST_CONSENT_ANSWER: "allow" } });
    await open();
    await waitFor(() => host.seen.length === 2, { what: "the start-up refresh" });
    assert.equal(await app.session.execute("return document.querySelector('button[aria-pressed][class~=toggle-chip]') && [...document.querySelectorAll('.toggle-chip')].find((c) => c.textContent === 'Classes').getAttribute('aria-pressed')"), "false");
    assert.deepEqual(await blocks(app), []);
    await clickText(app, "button", "Classes");
    await waitFor(async () => (await blocks(app)).length === 2, { what: "the classes to show again" });
  });

  it("replaces the timetable with an .ics file", async () => {
    await clickText(app, "button", "Replace");
    await clickText(app, ".segment", "Upload .ics file");
    // The dialog's own picker: other parts of the page (the assistant's attachments, when a key is
    // in the run's shared keyring) have file inputs too.
    await waitFor(() => app.session.execute("return !!document.querySelector('.dialog-panel input[type=file]')"), { what: "the file picker" });
    await app.session.execute(
      `const input = document.querySelector('.dialog-panel input[type=file]');
       const transfer = new DataTransfer();
       transfer.items.add(new File([arguments[0]], 'semester.ics', { type: 'text/calendar' }));
       input.files = transfer.files;
       input.dispatchEvent(new Event('change', { bubbles: true }));`,
      weekFeed("WXYZ5678", "Room 101"),
    );
    await waitFor(async () => (await blocks(app))[0]?.startsWith("WXYZ5678"), { what: "the file's classes" });
    const status = await app.session.execute("return document.querySelector('.calendar-status').textContent");
    assert.match(status, /Imported semester\.ics · 7 classes across 1 unit/);
  });

  it("drags a study block to another day and hour, and the toast's Undo puts it back", async () => {
    const now = new Date();
    const monday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - ((now.getDay() + 6) % 7));
    const day = (n) => {
      const d = new Date(monday.getFullYear(), monday.getMonth(), monday.getDate() + n);
      return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
    };
    const stored = () => app.session.execute("return JSON.parse(localStorage.getItem('tuvora-study-blocks') ?? 'null')?.WXYZ5678?.[0] ?? null");
    await app.session.execute(
      `localStorage.setItem("tuvora-study-blocks", JSON.stringify(arguments[0]));
       window.dispatchEvent(new Event("tuvora-study-blocks-changed"));`,
      { WXYZ5678: [{ id: "own:e2e", date: day(1), start: "12:00", end: "13:00", title: "Read week 3", why: "", week: null, kind: "notes", source: "own" }] },
    );
    const selector = '.calendar-plan-block[aria-label^="WXYZ5678, Read week 3"]';
    await waitFor(() => app.session.execute("return !!document.querySelector(arguments[0])", selector), { what: "the study block on the week" });
    await pictures(".calendar-week", "plan");
    // Where the block and Thursday's column are, in the window, once the block is in view and the
    // page has stopped scrolling.
    await app.session.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'center', behavior: 'instant' })", selector);
    const where = () =>
      app.session.execute(
        `const b = document.querySelector(arguments[0]).getBoundingClientRect();
         const layer = document.querySelector('.calendar-plan').getBoundingClientRect();
         return { x: b.left + b.width / 2, y: b.top + b.height / 2, thursday: layer.left + (3.5 / 7) * layer.width };`,
        selector,
      );
    let at = await where();
    await waitFor(
      async () => {
        const next = await where();
        const still = next.y === at.y && next.x === at.x;
        at = next;
        return still;
      },
      { what: "the page to stop scrolling" },
    );
    await pointer(app, [[at.x, at.y], "down", [at.x + 10, at.y + 4], [(at.x + at.thursday) / 2, at.y + 23], [at.thursday, at.y + 46], "up"]);
    await waitFor(async () => (await stored())?.date === day(3), { what: "the block moved to Thursday" });
    assert.deepEqual(
      await stored().then((b) => [b.id, b.date, b.start, b.end, b.source]),
      ["own:e2e", day(3), "13:00", "14:00", "own"],
    );
    const toast = await app.session.execute("return document.querySelector('.frame-toast-text')?.textContent ?? ''");
    assert.match(toast, /^Moved WXYZ5678 Read week 3 to Thursday \d+ [A-Z][a-z]+, 13:00$/);
    // The drag's last click opened no editor.
    assert.equal(await app.session.execute("return !!document.querySelector('.dialog-panel')"), false);

    await clickText(app, ".frame-toast button", "Undo");
    await waitFor(async () => (await stored())?.date === day(1), { what: "the block back on Tuesday" });
    assert.equal((await stored()).start, "12:00");
    await waitFor(
      () => app.session.execute("return document.querySelectorAll('.calendar-plan-day')[1]?.querySelector(arguments[0]) !== null", selector),
      { what: "the block back in Tuesday's column" },
    );
  });

  it("renames and retimes a break from the week, refuses a start after midnight, and Undo puts it back", async () => {
    const now = new Date();
    const wednesday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - ((now.getDay() + 6) % 7) + 2);
    const day = `${wednesday.getFullYear()}-${pad(wednesday.getMonth() + 1)}-${pad(wednesday.getDate())}`;
    const lunch = { id: "break:e2e", date: day, start: "12:00", end: "12:30", label: "Lunch" };
    const stored = () => app.session.execute("return localStorage.getItem('tuvora-study-breaks')");
    await app.session.execute(
      `localStorage.setItem("tuvora-study-breaks", JSON.stringify([arguments[0]]));
       window.dispatchEvent(new Event("tuvora-study-breaks-changed"));`,
      lunch,
    );
    const before = await stored();
    const shown = (label) => app.session.execute("return !!document.querySelector(`.calendar-plan-break[aria-label^=\"${arguments[0]}\"]`)", label);
    await waitFor(() => shown("Lunch, 12:00 to 12:30"), { what: "the break on the week" });
    const field = (name) => `.dialog-panel input[aria-label="${name}"]`;
    const retype = async (name, text) => {
      await clickText(app, field(name), "");
      await press(app, [CONTROL, "a"], text);
    };

    // A start that would end after midnight is refused with its reason, and nothing is stored.
    await clickText(app, ".calendar-plan-break", "Lunch 12:00");
    await waitFor(() => app.session.execute("return document.querySelector('.dialog-panel .dialog-title')?.textContent === 'Edit break'"), { what: "the break editor" });
    await retype("Start", "23:45");
    await waitFor(() => app.session.execute("return document.querySelector('.dialog-panel').textContent.includes('Ends after midnight')"), { what: "the refusal" });
    assert.match(await app.session.execute("return document.querySelector('.dialog-panel .field-error').textContent"), /^It has to end by midnight\.$/);
    assert.equal(await app.session.execute("return document.querySelector('.dialog-panel button[type=submit]').disabled"), true);
    await press(app, "\uE007");
    await clickText(app, ".dialog-panel button", "Cancel");
    await waitFor(async () => !(await app.session.execute("return !!document.querySelector('.dialog-panel')")), { what: "the editor closed" });
    assert.equal(await stored(), before);

    // Renamed and moved to 12:45 for 45 minutes.
    await clickText(app, ".calendar-plan-break", "Lunch 12:00");
    await waitFor(() => app.session.execute("return !!document.querySelector(arguments[0])", field("Name")), { what: "the break editor again" });
    await retype("Name", "Walk");
    await retype("Start", "12:45");
    await clickText(app, ".dialog-panel button", "45 min");
    await pictures(".dialog-panel", "break-editor");
    await clickText(app, ".dialog-panel button", "Save");
    await waitFor(() => shown("Walk, 12:45 to 13:30"), { what: "the renamed break on the week" });
    assert.deepEqual(JSON.parse(await stored()), [{ ...lunch, start: "12:45", end: "13:30", label: "Walk" }]);
    assert.equal(await app.session.execute("return document.querySelector('.frame-toast-text')?.textContent ?? ''"), "Walk, 12:45 to 13:30");

    await clickText(app, ".frame-toast button", "Undo");
    await waitFor(() => shown("Lunch, 12:00 to 12:30"), { what: "the break as it was" });
    assert.deepEqual(JSON.parse(await stored()), [lunch]);
  });
});
