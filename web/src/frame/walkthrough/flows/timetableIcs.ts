import { FOREVER, esc, type Flow } from "../model";
import { browser, button, field, tuvoraWindow } from "./parts";

const SITE = "My Timetable";
const SITE_HOST = "timetable.university.edu";
// A link of the right form that leads nowhere.
const DEMO_LINK = "webcal://timetable.university.edu/ical/demo-walkthrough.ics";

export const timetableIcs: Flow = {
  id: "timetable-ics",
  title: `How to copy your timetable's calendar link from ${SITE} and add it to Tuvora`,
  end: 25,
  chapters: [
    { at: 0, still: 2, caption: `Sign in to ${SITE} with your uni login.` },
    { at: 3.4, still: 6.4, caption: "Find Subscribe to your timetable." },
    { at: 7.6, still: 9.6, caption: "Copy its calendar link, not the page address." },
    { at: 11, still: 13.8, caption: "In Tuvora, paste it into Calendar link." },
    { at: 14.8, still: 17.6, caption: "Choose Connect. Tuvora finds 9 classes a week." },
    { at: 19.6, still: 22, caption: "Use Outlook? Choose Use your Outlook calendar instead." },
  ],
  cursor: [
    { t: 0, target: [620, 470], d: 0 },
    { t: 2.3, target: "login", d: 1.3 },
    { t: 5.4, target: [420, 420], d: 1.2 },
    { t: 8.5, target: "subscribe:0.5,0.5", d: 1.2 },
    { t: 9.9, target: "copylink", d: 0.9 },
    { t: 12.5, target: "calfield:0.3,0.5", d: 1.3 },
    { t: 15.7, target: "ttconnect", d: 1 },
    { t: 21.2, target: "outlook", d: 1.4 },
  ],
  clicks: [2.4, 8.6, 10, 12.6, 15.8],
  rings: [
    { from: 5.6, to: 7.4, target: "subscribe" },
    { from: 16.6, to: 19.2, target: "ttok" },
    { from: 20.4, to: 23.8, target: "outlook" },
  ],
  cam: [
    { t: 0, scale: 1, target: "center", d: 0 },
    { t: 8.4, scale: 1.3, target: "subscribe", d: 1.2 },
    { t: 11.2, scale: 1, target: "center", d: 0.8 },
    { t: 12.6, scale: 1.25, target: "tvcard", d: 1.2 },
    { t: 24.6, scale: 1, target: "center", d: 1.4 },
  ],
  flags: {
    "signin.wt-off": [[2.8, FOREVER]],
    "home.wt-on": [[2.8, FOREVER]],
    "menu.wt-on": [[8.7, 10.1]],
    "tv.wt-on": [[11.2, FOREVER]],
    "ttok.wt-on": [[16.4, FOREVER]],
  },
  scroll: { tt: [{ t: 0, y: 0, d: 0 }, { t: 5.4, y: 230, d: 1.6 }] },
  type: () => [
    { t: 0.6, part: "user", text: "z1234567", rate: 10 },
    { t: 1.6, part: "pass", text: "••••••••", rate: 0 },
    { t: 13.2, part: "calfield", text: DEMO_LINK, rate: 0 },
  ],
  keys: [{ t: 13.1, label: "⌘ V" }],
  scene: (ctx) => {
    const units = ctx.units
      .slice(0, 4)
      .map((u) => `<div class="wt-row"><b>${esc(u)}</b><span class="wt-muted">Enrolled</span><span class="wt-muted">Lecture, Tutorial</span></div>`)
      .join("");
    const page = `<div class="wt-layer" data-k="signin"><div class="wt-center-card"><div class="wt-h1">${SITE}</div>
    <label class="wt-label">Student ID</label>${field("user")}<label class="wt-label">Password</label>${field("pass")}
    ${button("login", "Sign in", true)}</div></div>
  <div class="wt-layer wt-later" data-k="home"><div class="wt-pane" data-scroll="tt">
    <div class="wt-h1">${SITE}</div>
    <div class="wt-card"><div class="wt-muted">Allocation status</div><b>${esc(ctx.term)}: all classes allocated</b></div>
    <div class="wt-h2">Enrolment</div>${units}
    <div class="wt-card"><div class="wt-h2">Your calendar</div><div class="wt-muted">Keep your classes in any calendar app.</div>
      <span class="wt-link" data-k="subscribe">Subscribe to your timetable</span>
      <div class="wt-menu wt-later" data-k="menu"><div>Open Link in New Tab</div><div data-k="copylink">Copy Link</div><div>Copy</div></div></div>
  </div></div>`;
    const card = `<div class="wt-card" data-k="tvcard"><div class="wt-h2">Add your timetable</div>
  <label class="wt-label">Where from</label><div class="wt-field wt-typed">${SITE}</div>
  <label class="wt-label">Calendar link</label>${field("calfield", "webcal:// or https://")}
  <div class="wt-actions">${button("ttconnect", "Connect", true)}</div>
  <div class="wt-ok wt-later" data-k="ttok"><b>9 classes a week</b><div class="wt-small">Next: ${esc(ctx.units[0]!)} Lecture, Monday 9:00</div></div>
  <div class="wt-small wt-link" data-k="outlook">Use your Outlook calendar instead</div></div>`;
    return (
      browser("browser", { left: 20, top: 18, width: 720, height: 560 }, SITE_HOST, page) +
      tuvoraWindow({ left: 410, top: 70, width: 530, height: 480 }, 3, "timetable", card)
    );
  },
};
