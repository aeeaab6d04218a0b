import { FOREVER, type Flow } from "../model";
import { browser, button, field, tuvoraWindow } from "./parts";

// A shortened stand-in in the form of an Anthropic key; it cannot be used anywhere.
const DEMO_KEY = "sk-ant-api03-DEMO…only";

export const claudeKey: Flow = {
  id: "claude-key",
  title: "How to make a Claude API key and add it to Tuvora",
  end: 31,
  chapters: [
    { at: 0, still: 1.8, caption: "Sign in to the Claude Console at console.anthropic.com." },
    { at: 3.2, still: 6.4, caption: "In Settings, Billing, add a little credit. You pay as you go." },
    { at: 7.8, still: 10.4, caption: "Open API keys and choose Create key." },
    { at: 10.8, still: 12.8, caption: "Name it Tuvora." },
    { at: 13.8, still: 15.6, caption: "Copy the key. It's shown only once." },
    { at: 16.6, still: 18.4, caption: "In Tuvora, open AI and choose Claude." },
    { at: 19.4, still: 21.4, caption: "Paste the key." },
    { at: 22.4, still: 25, caption: "Check it. Key works." },
    { at: 26.6, still: 28.6, caption: "Tip: in Billing, set a monthly spend limit." },
  ],
  cursor: [
    { t: 0, target: [600, 460], d: 0 },
    { t: 2.1, target: "signin", d: 1.4 },
    { t: 4.1, target: "nav-billing", d: 1.2 },
    { t: 5.5, target: "buy", d: 1 },
    { t: 8.5, target: "nav-keys", d: 1.2 },
    { t: 9.9, target: "create", d: 1 },
    { t: 11.1, target: "keyname:0.3,0.5", d: 0.8 },
    { t: 12.9, target: "add", d: 0.9 },
    { t: 15.1, target: "copy", d: 1 },
    { t: 17.9, target: "tab-claude", d: 1.2 },
    { t: 20.1, target: "tvkey:0.3,0.5", d: 1 },
    { t: 23.3, target: "check", d: 1 },
    { t: 27.4, target: "limit:0.8,0.5", d: 1.4 },
  ],
  clicks: [2.2, 4.2, 5.6, 8.6, 10, 11.2, 13, 15.2, 18, 20.2, 23.4],
  rings: [
    { from: 6, to: 7.5, target: "balance" },
    { from: 14, to: 16.2, target: "apikey" },
    { from: 24.2, to: 26.2, target: "keyok" },
    { from: 27.6, to: 30.5, target: "limit" },
  ],
  cam: [
    { t: 0, scale: 1, target: "center", d: 0 },
    { t: 11, scale: 1.3, target: "dialog", d: 1 },
    { t: 16.6, scale: 1, target: "center", d: 1 },
    { t: 19, scale: 1.25, target: "tvcard", d: 1.2 },
    { t: 26.8, scale: 1, target: "center", d: 1 },
  ],
  flags: {
    "signin-screen.wt-off": [[2.5, FOREVER]],
    "home.wt-on": [[2.5, 4.4]],
    "billing.wt-on": [[4.4, 8.8], [26.8, FOREVER]],
    "keys.wt-on": [[8.8, 26.8]],
    "dialog.wt-on": [[10.2, 16.8]],
    "create-form.wt-off": [[13.2, FOREVER]],
    "save-form.wt-on": [[13.2, FOREVER]],
    "copy.wt-done": [[15.3, FOREVER]],
    "tv.wt-on": [[16.8, 26.8]],
    "tab-claude.wt-sel": [[18.1, FOREVER]],
    "keyok.wt-on": [[24, FOREVER]],
  },
  scroll: {},
  type: () => [
    { t: 0.5, part: "email", text: "alex@student.example", rate: 14 },
    { t: 11.4, part: "keyname", text: "Tuvora", rate: 8 },
    { t: 20.8, part: "tvkey", text: DEMO_KEY, rate: 0 },
  ],
  keys: [{ t: 20.7, label: "⌘ V" }],
  scene: () => {
    const nav = `<div class="wt-console-nav"><span class="wt-nav-item">Dashboard</span><span class="wt-nav-item" data-k="nav-keys">API keys</span><span class="wt-nav-item">Settings</span><span class="wt-nav-sub" data-k="nav-billing">Billing</span><span class="wt-nav-sub">Limits</span></div>`;
    const page = `<div class="wt-layer" data-k="signin-screen"><div class="wt-center-card"><div class="wt-h1">Claude Console</div>
    <label class="wt-label">Email</label>${field("email", "you@example.com")}${button("signin", "Continue with email", true)}</div></div>
  ${nav}
  <div class="wt-console-main">
    <div class="wt-layer wt-later" data-k="home"><div class="wt-h1">Welcome, Alex</div><div class="wt-muted">Build with Claude.</div></div>
    <div class="wt-layer wt-later" data-k="billing"><div class="wt-h1">Billing</div>
      <div class="wt-card" data-k="balance"><div class="wt-muted">Credit balance</div><div class="wt-big">US$5.00</div>${button("buy", "Buy credits", true)}</div>
      <div class="wt-card" data-k="limit"><div class="wt-muted">Spend limits</div><div>Monthly limit <b>US$5</b></div></div></div>
    <div class="wt-layer wt-later" data-k="keys"><div class="wt-h1">API keys</div>${button("create", "Create key", true)}
      <div class="wt-row"><span class="wt-muted">Name</span><span class="wt-muted">Key</span><span class="wt-muted">Created</span></div></div>
    <div class="wt-backdrop wt-later" data-k="dialog"><div class="wt-dialog">
      <div data-k="create-form"><div class="wt-h2">Create API key</div><label class="wt-label">Name your key</label>${field("keyname")}
        <div class="wt-actions"><span class="wt-btn">Cancel</span>${button("add", "Add", true)}</div></div>
      <div class="wt-later" data-k="save-form"><div class="wt-h2">Save your API key</div><div class="wt-code" data-k="apikey">${DEMO_KEY}</div>
        <div class="wt-small">Keep it somewhere safe. You won't be able to see it again.</div>
        <div class="wt-actions"><span class="wt-btn wt-primary wt-copy" data-k="copy"><span class="wt-copy-a">Copy</span><span class="wt-copy-b">Copied</span></span></div></div>
    </div></div>
  </div>`;
    const tabs = ["Claude", "OpenAI", "Gemini", "Grok"]
      .map((name) => `<span class="wt-tab"${name === "Claude" ? ' data-k="tab-claude"' : ""}>${name}</span>`)
      .join("");
    const card = `<div class="wt-card" data-k="tvcard"><div class="wt-h2">Use your own key</div><div class="wt-muted">Choose your AI, then paste its key.</div>
  <div class="wt-tabs">${tabs}</div>
  <label class="wt-label">Claude API key</label>${field("tvkey", "sk-ant-…", " wt-secret")}
  <div class="wt-actions">${button("check", "Check key", true)}</div>
  <div class="wt-ok wt-later" data-k="keyok"><b>Key works</b></div>
  <div class="wt-small wt-link">Or request access from Tuvora instead.</div></div>`;
    return (
      browser("browser", { left: 20, top: 18, width: 720, height: 560 }, "console.anthropic.com", page) +
      tuvoraWindow({ left: 410, top: 70, width: 530, height: 480 }, 5, "AI", card)
    );
  },
};
