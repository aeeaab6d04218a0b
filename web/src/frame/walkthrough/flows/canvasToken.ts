import { FOREVER, esc, type Flow } from "../model";
import { browser, button, field, tuvoraWindow } from "./parts";

// A token that is plainly for show: it has the form of a Canvas token and could never work.
const DEMO_TOKEN = "1234~DEMO-walkthrough-only-not-a-real-token";

const TITLE = "How to make a Canvas access token and connect it to Tuvora";

function calendar(expiry: string): string {
  const day = Number(expiry.split(" ")[0]);
  const cells = Array.from({ length: 31 }, (_, i) => {
    const d = i + 1;
    return d === day ? `<span class="wt-day wt-pick" data-k="day">${d}</span>` : `<span class="wt-day">${d}</span>`;
  }).join("");
  const month = expiry.split(" ").slice(1).join(" ");
  return `<div class="wt-cal wt-later" data-k="cal"><div class="wt-cal-head">${esc(month)}</div><div class="wt-cal-grid">${cells}</div></div>`;
}

export const canvasToken: Flow = {
  id: "canvas-token",
  title: TITLE,
  end: 33.5,
  chapters: [
    { at: 0, still: 2.6, caption: "In Canvas, choose Account at the top left." },
    { at: 3, still: 4.2, caption: "Then choose Settings." },
    { at: 5.5, still: 8, caption: "Scroll down to Approved Integrations." },
    { at: 8.8, still: 10.6, caption: "Choose + New Access Token." },
    { at: 11, still: 13.2, caption: "For Purpose, type Tuvora." },
    { at: 13.5, still: 16.6, caption: "Pick a date 90 days out. Canvas allows 90 days at most." },
    { at: 17.5, still: 19.2, caption: "Choose Generate Token." },
    { at: 19.5, still: 21.4, caption: "Copy the token now. Canvas shows it only once." },
    { at: 22.5, still: 25.6, caption: "In Tuvora, paste it into the Canvas field." },
    { at: 26.5, still: 29.5, caption: "Choose Connect. You're connected as Alex." },
  ],
  cursor: [
    { t: 0, target: [560, 420], d: 0 },
    { t: 1.9, target: "account", d: 1.3 },
    { t: 4.1, target: "tray-settings", d: 1 },
    { t: 5.6, target: [470, 380], d: 1 },
    { t: 9.7, target: "newtoken", d: 1.1 },
    { t: 11.5, target: "purpose:0.3,0.5", d: 0.9 },
    { t: 14.1, target: "expiry:0.3,0.5", d: 0.8 },
    { t: 15.5, target: "day", d: 0.9 },
    { t: 18.3, target: "generate", d: 1 },
    { t: 20.3, target: "token:0.8,0.5", d: 0.9 },
    { t: 23.9, target: "tvfield:0.3,0.5", d: 1.2 },
    { t: 27.5, target: "connect", d: 1 },
    { t: 30, target: "tvok:0.6,1.6", d: 1.2 },
  ],
  clicks: [2, 4.2, 9.8, 11.6, 14.2, 15.6, 18.4, 24],
  rings: [
    { from: 7.4, to: 8.7, target: "integrations" },
    { from: 16, to: 17.3, target: "maxnote" },
    { from: 19.8, to: 22.2, target: "token" },
    { from: 28.4, to: 31.6, target: "tvok" },
  ],
  cam: [
    { t: 0, scale: 1, target: "center", d: 0 },
    { t: 2, scale: 1.3, target: "account", d: 1.4 },
    { t: 5.6, scale: 1, target: "center", d: 1 },
    { t: 11.4, scale: 1.3, target: "dialog", d: 1.2 },
    { t: 22.4, scale: 1, target: "center", d: 1 },
    { t: 24, scale: 1.3, target: "tvcard", d: 1.2 },
    { t: 33, scale: 1, target: "center", d: 1.5 },
  ],
  flags: {
    "tray.wt-on": [[2.1, 4.4]],
    "dash.wt-off": [[4.4, FOREVER]],
    "settings.wt-on": [[4.4, FOREVER]],
    "dialog.wt-on": [[10, FOREVER]],
    "cal.wt-on": [[14.3, 15.8]],
    "form.wt-off": [[18.6, FOREVER]],
    "details.wt-on": [[18.6, FOREVER]],
    "token.wt-sel": [[20.6, FOREVER]],
    "tv.wt-on": [[22.6, FOREVER]],
    "connect.wt-press": [[27.6, 28.2]],
    "tvok.wt-on": [[28.2, FOREVER]],
  },
  scroll: { profile: [{ t: 0, y: 0, d: 0 }, { t: 7.4, y: 260, d: 1.6 }] },
  type: (ctx) => [
    { t: 4.4, part: "addr", text: `${ctx.host}/profile/settings`, rate: 0 },
    { t: 11.8, part: "purpose", text: "Tuvora", rate: 8 },
    { t: 15.7, part: "expiry", text: ctx.expiry, rate: 0 },
    { t: 24.7, part: "tvfield", text: DEMO_TOKEN, rate: 0 },
  ],
  keys: [
    { t: 21, label: "⌘ C" },
    { t: 24.6, label: "⌘ V" },
  ],
  scene: (ctx) => {
    const tiles = ctx.units
      .map((u, i) => `<div class="wt-tile wt-tone-${i}"><b>${esc(u)}</b><span class="wt-small">${esc(ctx.term)}</span></div>`)
      .join("");
    const rows = ["Full Name", "Display Name", "Language", "Time Zone", "Ways to Contact", "Other Services"]
      .map((label) => `<div class="wt-row"><span class="wt-muted">${label}</span><span class="wt-bar"></span></div>`)
      .join("");
    const page = `<div class="wt-canvas-nav"><span class="wt-nav-item" data-k="account"><i class="wt-avatar">A</i>Account</span><span class="wt-nav-item">Dashboard</span><span class="wt-nav-item">Courses</span><span class="wt-nav-item">Calendar</span></div>
<div class="wt-canvas-main">
  <div class="wt-layer" data-k="dash"><div class="wt-h1">Dashboard</div><div class="wt-tiles">${tiles}</div>
    <div class="wt-todo"><b>To Do</b><div class="wt-small">Quiz 3 · due Friday</div><div class="wt-small">Essay draft · due Monday</div></div></div>
  <div class="wt-layer wt-later" data-k="settings"><div class="wt-pane" data-scroll="profile">
    <div class="wt-h1">Alex Student's Settings</div>${rows}
    <div class="wt-h2" data-k="integrations">Approved Integrations</div>
    <div class="wt-row"><span class="wt-muted">App</span><span class="wt-muted">Purpose</span><span class="wt-muted">Expires</span></div>
    ${button("newtoken", "+ New Access Token", true)}
  </div></div>
  <div class="wt-tray wt-later" data-k="tray"><div class="wt-h2">Alex Student</div><span class="wt-btn">Logout</span>
    <div class="wt-link">Notifications</div><div class="wt-link">Profile</div><div class="wt-link" data-k="tray-settings">Settings</div><div class="wt-link">Files</div></div>
  <div class="wt-backdrop wt-later" data-k="dialog"><div class="wt-dialog">
    <div data-k="form"><div class="wt-h2">New Access Token</div>
      <label class="wt-label">Purpose</label>${field("purpose")}
      <label class="wt-label">Expiration date</label>${field("expiry", "Pick a date")}${calendar(ctx.expiry)}
      <label class="wt-label">Expiration time</label>${field("time", "11:59 PM")}
      <div class="wt-small" data-k="maxnote">Maximum expiration is 90 days.</div>
      <div class="wt-actions"><span class="wt-btn">Cancel</span>${button("generate", "Generate Token", true)}</div></div>
    <div class="wt-later" data-k="details"><div class="wt-h2">Access Token Details</div>
      <label class="wt-label">Token</label><div class="wt-code" data-k="token">${esc(DEMO_TOKEN)}</div>
      <div class="wt-small">Copy it now. Once you leave this page it can't be shown again.</div></div>
  </div></div>
</div>`;
    const card = `<div class="wt-card" data-k="tvcard"><div class="wt-h2">Connect Canvas</div><div class="wt-muted">Paste the access token you just made.</div>
  <label class="wt-label">Canvas access token</label>${field("tvfield", "Paste your token", " wt-secret")}
  <div class="wt-actions">${button("connect", "Connect", true)}</div>
  <div class="wt-ok wt-later" data-k="tvok"><b>Connected as Alex</b><div class="wt-small">Expires ${esc(ctx.expiry)}. Tuvora reminds you a week before.</div></div></div>`;
    return (
      browser("browser", { left: 20, top: 18, width: 720, height: 560 }, ctx.host, page) +
      tuvoraWindow({ left: 410, top: 80, width: 530, height: 470 }, 2, "Canvas", card)
    );
  },
};
