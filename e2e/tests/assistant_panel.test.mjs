// Wemi's panel through the real program: Ctrl+J opens it, the student types a question and watches
// the answer stream in, stops one, sees a notes lookup counted, and finds the chat in the notes
// folder's Chats only once an answer is complete; after a restart the chat left open is distilled
// into Memory; a suggestion typed on the panel's home is asked, and a page link in its answer opens
// that page; a file dropped on the panel becomes a chip that goes with the next question; and the
// draft of a project folder is marked from the panel; a note Wemi offers is filed once accepted; an
// answer comes through OpenAI, Gemini or xAI when that is the chosen provider; and, with the test microphone,
// dictation fills the composer and a voice call asks the chat out loud, shows the diagram Wemi makes
// in it, and on Wemi's page fills a centred column that leaves out what the side pane already shows.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { clickText, holdSecrets, launch, localStorageOnDisk, makeHome, notesIn, press, savePicture, waitFor } from "../lib/harness.mjs";
import { aiReady, aiStandIn, launchWithKey } from "../lib/ai.mjs";
import { contentWords, spokenWav, startFromPage } from "../lib/speech.mjs";
import { markingReply, markingWorkspace } from "../lib/marking.mjs";
import { privateDisplay } from "../lib/display.mjs";

const KEY = "sk-ant-e2e-panel";
// The keys of the other providers, each chosen in turn.
const OTHER_KEYS = { openai: "sk-e2e-panel-openai", gemini: "AIza-e2e-panel-gemini", xai: "xai-e2e-panel" };

// Opens the panel from the sidebar's button, which shows once the page knows AI can be used.
async function openPanel(app) {
  const button = "document.querySelector('button[aria-label=\"Ask Wemi\"]')";
  await waitFor(() => app.session.execute(`return !!${button}`), { what: "the Ask Wemi button" });
  await app.session.execute(`${button}.click()`);
  await waitFor(() => app.session.execute("const p = document.getElementById('agent-panel'); return !!p && p.getAttribute('aria-hidden') === null && !!p.querySelector('textarea')"), {
    what: "the panel open",
  });
}

// The panel in the light and the dark theme, for a person to look at.
async function panelPictures(app, name) {
  await savePicture(app, "#agent-panel", `wemi-${name}-light`);
  await app.session.execute("document.documentElement.dataset.theme = 'dark'");
  await savePicture(app, "#agent-panel", `wemi-${name}-dark`);
  await app.session.execute("delete document.documentElement.dataset.theme");
}
const CONTROL = "\uE009";

// What Wemi draws during a call, and the same diagram with one more step.
const LIGHT_DIAGRAM = {
  title: "Light to sugar",
  nodes: [
    { id: "light", label: "Light", role: "cause" },
    { id: "atp", label: "ATP and NADPH" },
    { id: "sugar", label: "Sugar", role: "outcome" },
  ],
  edges: [
    { from: "light", to: "atp", label: "drives" },
    { from: "atp", to: "sugar" },
  ],
};
const CALVIN_DIAGRAM = {
  ...LIGHT_DIAGRAM,
  nodes: [...LIGHT_DIAGRAM.nodes.slice(0, 2), { id: "calvin", label: "Calvin cycle" }, LIGHT_DIAGRAM.nodes[2]],
  edges: [LIGHT_DIAGRAM.edges[0], { from: "atp", to: "calvin" }, { from: "calvin", to: "sugar" }],
};
const ENTER = "\uE007";

describe("the assistant panel", () => {
  let host;
  let release;
  let app;
  let home;
  let root;
  // A display of its own: Ctrl+J goes to the focused window, and on the shared display another
  // file's window can take the focus.
  let display;

  const chats = () => notesIn(join(root, "Chats"));
  const panelText = () => app.session.execute("return document.getElementById('agent-panel')?.innerText ?? ''");
  const ready = aiReady;
  const typeQuestion = async (text) => {
    await app.session.execute("document.querySelector('#agent-panel textarea[aria-label=\"Message Wemi\"]').focus()");
    await press(app, text, ENTER);
  };

  const pictures = (name) => panelPictures(app, name);

  before(async () => {
    release = await holdSecrets(["anthropic_api_key", "openai_api_key", "gemini_api_key", "xai_api_key"]);
    host = await aiStandIn({ keys: { anthropic: KEY, ...OTHER_KEYS } });
    display = await privateDisplay();
    home = makeHome();
    root = join(home.home, "Documents", "Tuvora");
    mkdirSync(join(root, "ECON1001", "Week 3"), { recursive: true });
    writeFileSync(join(root, "ECON1001", "Week 3", "Prospect theory.md"), "# Prospect theory\n\nLosses loom larger than gains.\n");
    app = await launch({ home, display, env: { ...host.env } });
    await app.invoke("secret_set", { key: "anthropic_api_key", value: KEY });
    await ready(app);
    // The status read at start saw no key yet.
    await app.reload();
    await ready(app);
  });

  after(async () => {
    await app?.invoke("secret_delete", { key: "anthropic_api_key" }).catch(() => {});
    for (const provider of Object.keys(OTHER_KEYS)) await app?.invoke("ai_key_clear", { provider }).catch(() => {});
    await app?.stop();
    await host?.close();
    await display?.close();
    release?.();
  });

  it("opens on Ctrl+J, streams an answer that can be stopped, and saves the chat only once answered", async () => {
    // With no window manager the focus follows the pointer: it is put inside the window, and a key
    // pressed before the window has the focus goes nowhere.
    const main = await app.invoke("test_window", { label: "main" });
    const input = await display.input();
    await input.move(main.x + Math.round(main.width / 2), main.y + Math.round(main.height / 2));
    await waitFor(async () => (await app.invoke("test_window", { label: "main" })).focused && (await app.session.execute("return document.hasFocus()")), { what: "main focused" });
    // A press the busy page missed is made again; one that was seen opens the panel for good.
    const panelOpen = () => app.session.execute("const p = document.getElementById('agent-panel'); return !!p && p.getAttribute('aria-hidden') === null");
    for (let tries = 1; !(await panelOpen()); tries++) {
      await press(app, [CONTROL, "j"]);
      const opened = await waitFor(panelOpen, { what: "the panel open", timeout: tries < 3 ? 5000 : 20000 }).then(
        () => true,
        (e) => (tries < 3 ? false : Promise.reject(e)),
      );
      if (opened) break;
    }
    await waitFor(() => app.session.execute("return !!document.querySelector('#agent-panel textarea')"), { what: "the composer" });
    await pictures("home");

    // An answer that starts and then waits: the text shows while it streams, nothing is saved yet.
    host.ai.script("anthropic", { text: "Prospect theory says losses loom larger.", hang: 4 });
    await typeQuestion("What is prospect theory?");
    await waitFor(async () => (await panelText()).includes("Prospect theory says losses loom larger."), { what: "the streamed text" });
    assert.ok(await app.session.execute("return [...document.querySelectorAll('#agent-panel button')].some((b) => b.textContent === 'Stop')"));
    assert.deepEqual(chats(), []);
    await pictures("streaming");
    await app.session.execute("[...document.querySelectorAll('#agent-panel button')].find((b) => b.textContent === 'Stop').click()");
    await waitFor(async () => (await panelText()).includes("Stopped."), { what: "the stopped answer" });

    // A second question looks in the notes, and the finished chat lands in Chats.
    host.ai.script(
      "anthropic",
      { text: "Let me check.", toolCalls: [{ name: "search_notes", input: { query: "prospect theory" } }] },
      { text: "Your **Week 3** note says losses loom larger than gains." },
    );
    await typeQuestion("What do my notes say?");
    await waitFor(async () => (await panelText()).includes("1 lookup"), { what: "the lookup line" });
    await waitFor(() => app.session.execute("return [...document.querySelectorAll('#agent-panel strong')].some((s) => s.textContent === 'Week 3')"), { what: "the rendered answer" });
    await pictures("lookup");
    const file = () => (chats().length === 1 ? readFileSync(join(root, "Chats", chats()[0]), "utf8") : "");
    await waitFor(() => file().includes("Your **Week 3** note says losses loom larger than gains."), { what: "the chat file with the second answer" });
    assert.match(file(), /## You\n\nWhat do my notes say\?/);
  });

  it("distils the chat still open at quit into Memory at the next start", async () => {
    assert.equal(existsSync(join(root, "Memory")) ? readdirSync(join(root, "Memory")).length : 0, 0);
    const id = chats()[0].replace(/\.md$/, "");
    await waitFor(() => localStorageOnDisk(home, id), { what: "the carried chat on disk" });
    await app.stop({ keepHome: true });
    app = await launch({ home, display, env: { ...host.env } });
    await ready(app);
    await waitFor(() => notesIn(join(root, "Memory")).length > 0, { what: "the memory note" });

    // Settings → Memory lists it, and Resume takes the chat up again in the panel.
    await app.session.execute("location.hash = '#/settings/memory'");
    await waitFor(() => app.session.execute("return document.querySelector('[aria-label=\"Saved memories\"]')?.innerText.includes('Prospect theory') ?? false"), { what: "the memory listed" });
    await clickText(app, "[aria-label=\"Pick up where you left off\"] button", "Resume");
    await waitFor(async () => (await panelText()).includes("Your Week 3 note says losses loom larger than gains."), { what: "the resumed chat in the panel" });
  });

  it("asks a starter chip on Today in the panel", async () => {
    await app.session.execute("location.hash = '#/today'");
    host.ai.script("anthropic", { text: "Tuesday evening suits a study block." });
    await waitFor(() => app.session.execute("return !!document.querySelector('[data-tour=\"today-starters\"] button')"), { what: "the starters" });
    await clickText(app, "[data-tour=\"today-starters\"] button", "Plan my study");
    await waitFor(async () => (await panelText()).includes("Tuesday evening suits a study block."), { what: "the starter's answer in the panel" });
    assert.match(await panelText(), /Plan my study for the rest of this week/);
  });
  it("asks the suggestion typed on the panel's home, and opens the page an answer links to", async () => {
    const inPanel = (script) => app.session.execute(`const p = document.getElementById('agent-panel'); ${script}`);
    await waitFor(() => inPanel("const b = p.querySelector('button[aria-label=\"New conversation\"]'); return !!b && !b.disabled"), { what: "the finished chat" });
    await inPanel("p.querySelector('button[aria-label=\"New conversation\"]').click()");
    await waitFor(() => inPanel("return !!p.querySelector('button[aria-label=\"Put this in the box\"]')"), { what: "the typed suggestion" });
    await waitFor(async () => (await inPanel("return p.querySelector('.wemi-typed').textContent")).startsWith("Ask me what's due"), { what: "the suggestion typing" });
    await pictures("home-typing");

    host.ai.script("anthropic", { text: "Nothing is due this week. The [Deadlines page](/deadlines) has the rest." });
    const before = host.ai.of("anthropic").length;
    await inPanel("p.querySelector('button[aria-label=\"Put this in the box\"]').click()");
    const question = "What's due in the next two weeks?";
    await waitFor(async () => (await inPanel("return p.querySelector('textarea').value")) === question, { what: "the suggestion in the box" });
    await clickText(app, "#agent-panel button", "Send");
    await waitFor(() => inPanel("return [...p.querySelectorAll('a.wemi-link')].some((a) => a.textContent === 'Deadlines page')"), { what: "the answer with its link" });
    const asked = host.ai.of("anthropic").slice(before);
    assert.equal(asked.length, 1);
    assert.ok(JSON.stringify(asked[0].body).includes(question));
    await pictures("answer-link");

    await clickText(app, "#agent-panel a.wemi-link", "Deadlines page");
    await waitFor(() => app.session.execute("return location.hash === '#/deadlines' && !!document.querySelector('.deadlines-page')"), { what: "the Deadlines page" });
  });
  it("makes a file dropped on the panel a chip, saves it beside the chat and sends its text", async () => {
    const inPanel = (script) => app.session.execute(`const p = document.getElementById('agent-panel'); ${script}`);
    const panelOpen = () => inPanel("return !!p && p.getAttribute('aria-hidden') === null");
    if (!(await panelOpen())) await app.session.execute("document.querySelector('button[aria-label=\"Ask Wemi\"]').click()");
    await waitFor(panelOpen, { what: "the panel open" });
    await waitFor(() => inPanel("const b = p.querySelector('button[aria-label=\"New conversation\"]'); return !b || !b.disabled"), { what: "no turn running" });
    if (await inPanel("return !!p.querySelector('button[aria-label=\"New conversation\"]')")) await inPanel("p.querySelector('button[aria-label=\"New conversation\"]').click()");
    await waitFor(() => inPanel("return !!p.querySelector('textarea')"), { what: "the composer" });
    // The drop as the page receives one from the desktop: files on the event's data transfer. The
    // new conversation's view may still be replacing the old one, whose drop would go nowhere, so a
    // drop that made no chip after a few seconds is made again on the view then shown.
    const drop = () =>
      inPanel(`
      const dt = new DataTransfer();
      dt.items.add(new File(["# Reading list\\n\\nKahneman, Thinking, Fast and Slow, chapter 26.\\n"], "reading list.md", { type: "text/markdown" }));
      const view = p.querySelector('.wemi-view');
      view.dispatchEvent(new DragEvent("dragenter", { dataTransfer: dt, bubbles: true, cancelable: true }));
      view.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
    `);
    let dropped = Date.now();
    await drop();
    await waitFor(
      async () => {
        const chip = await inPanel("return p.querySelector('[data-testid=\"wemi-chip\"]')?.innerText ?? ''");
        if (chip.includes("reading list.md") && chip.includes("Text")) return true;
        if (chip === "" && Date.now() - dropped > 5000) {
          dropped = Date.now();
          await drop();
        }
        return false;
      },
      { timeout: 30000, what: "the chip" },
    );
    await pictures("dropped-chip");
    // The scope chip, the file chips and the Attach row start at the composer's left edge.
    // (Read once the composer shows all four: on a busy machine the panel may still be settling.)
    const lefts = await waitFor(
      () =>
        inPanel(`
      const c = p.querySelector('.wemi-composer');
      const parts = c && [c.querySelector('.wemi-lead > *'), c.querySelector('.wemi-chips > *'), c.querySelector('.wemi-composer-row > :not([hidden])'), c.querySelector('textarea')];
      if (!parts || parts.some((el) => !el)) return null;
      const x = (el) => Math.round(el.getBoundingClientRect().left - c.getBoundingClientRect().left);
      const [lead, chips, row, box] = parts.map(x);
      return { lead, chips, row, box };`),
      { what: "the composer's scope chip, file chip, row and box" },
    );
    for (const [what, left] of Object.entries(lefts)) assert.ok(left >= 0 && left <= 16, `${what} starts ${left} px in: ${JSON.stringify(lefts)}`);
    const saved = () => (existsSync(join(root, "_tuvora", "attachments")) ? readdirSync(join(root, "_tuvora", "attachments"), { recursive: true }).map(String) : []);
    await waitFor(() => saved().some((n) => n.endsWith("reading list.md")), { what: "the file kept beside the chat" });

    host.ai.script("anthropic", { text: "It lists chapter 26 of Thinking, Fast and Slow." });
    const before = host.ai.of("anthropic").length;
    await typeQuestion("What should I read?");
    await waitFor(async () => (await panelText()).includes("It lists chapter 26"), { what: "the answer" });
    const asked = host.ai.of("anthropic").slice(before);
    assert.ok(JSON.stringify(asked[0].body).includes("Kahneman, Thinking, Fast and Slow, chapter 26."));
    // The chip went with the question and the box is empty again.
    assert.equal(await inPanel("return p.querySelectorAll('.wemi-composer [data-testid=\"wemi-chip\"]').length"), 0);
    assert.match(await panelText(), /reading list\.md/);
  });
  it("marks the draft of a project folder from the panel, after asking what is sent", async () => {
    const inPanel = (script) => app.session.execute(`const p = document.getElementById('agent-panel'); ${script}`);
    const dir = markingWorkspace(root);
    await waitFor(() => inPanel("const b = p.querySelector('button[aria-label=\"New conversation\"]'); return !b || !b.disabled"), { what: "no turn running" });
    // Another screen hands the folder over, as a workspace's Ask Wemi does.
    await app.session.execute(`window.__TUVORA_TEST_AI__.openAssistant({ where: "panel", scope: { kind: "project", unit: "BIO101", dir: ${JSON.stringify(dir)}, assessmentId: null, label: "Essay" } })`);
    const markButton = "[...p.querySelectorAll('.wemi-mark button')].find((b) => b.textContent === 'Mark my work')";
    await waitFor(() => inPanel(`const b = ${markButton}; return !!b && !b.disabled`), { what: "Mark my work ready" });
    host.ai.script("anthropic", { text: markingReply("HD", "P") }, { text: markingReply("P", "P") }, { text: markingReply("HD", "HD") });
    const before = host.ai.of("anthropic").length;
    await inPanel(`${markButton}.click()`);
    await waitFor(() => inPanel("return p.querySelector('.wemi-mark-menu')?.innerText.includes('go to Anthropic.') ?? false"), { what: "the chooser" });
    await clickText(app, "#agent-panel .wemi-mark-file", "draft.md");
    // Nothing goes before the student says Send.
    await waitFor(() => app.session.execute("return !!document.querySelector('[role=dialog]')"), { what: "what is sent" });
    assert.equal(host.ai.of("anthropic").length, before);
    await clickText(app, "[role=dialog] button", "Send");
    await waitFor(async () => (await panelText()).includes("Check these first"), { what: "the estimate card", timeout: 60000 });
    assert.equal(host.ai.of("anthropic").length - before, 3);
    assert.match(await panelText(), /Estimated [\d.]+ to [\d.]+ of 15/);
    assert.match(await panelText(), /Not saved\. Open the project's Mark tab to keep this run\./);
    await pictures("marking-card");
    const log = join(root, dir, "ai-use.md");
    await waitFor(() => existsSync(log) && readFileSync(log, "utf8").includes("estimate a mark for my work against the rubric"), { what: "the AI-use entry" });
  });
  it("files the note Wemi offers once the student says yes, and opens the unit's notes", async () => {
    const inPanel = (script) => app.session.execute(`const p = document.getElementById('agent-panel'); ${script}`);
    await waitFor(() => inPanel("const b = p.querySelector('button[aria-label=\"New conversation\"]'); return !b || !b.disabled"), { what: "no turn running" });
    await inPanel("p.querySelector('button[aria-label=\"New conversation\"]')?.click()");
    await waitFor(() => inPanel("return !!p.querySelector('textarea')"), { what: "the composer" });
    host.ai.script(
      "anthropic",
      { text: "I can file that.", toolCalls: [{ name: "propose_file_note", input: { unit_code: "ECON1001", title: "Loss aversion", why: "You asked to keep this idea." } }] },
      { text: "Say yes and I will file it." },
    );
    await typeQuestion("Can you start a note on loss aversion?");
    await waitFor(async () => (await panelText()).includes("File a ECON1001 note called Loss aversion?"), { what: "the offer card" });
    await pictures("offer-card");
    await clickText(app, "#agent-panel button", "Yes, do it");
    await waitFor(async () => /Note filed at ECON1001\//.test(await panelText()), { what: "the note filed" });
    const path = (await panelText()).match(/Note filed at (ECON1001\/[^\n]+\.md)/)[1];
    assert.ok(existsSync(join(root, path)), path);
    await waitFor(() => app.session.execute("return location.hash.startsWith('#/units/ECON1001/notes')"), { what: "the unit's notes" });
  });

  // Each other provider in turn: its key, then the choice, and the panel answers through it alone.
  for (const [provider, name] of [
    ["openai", "OpenAI"],
    ["gemini", "Gemini"],
    ["xai", "xAI"],
  ]) {
    it(`answers through ${name} when the student has chosen it`, async () => {
      const inPanel = (script) => app.session.execute(`const p = document.getElementById('agent-panel'); ${script}`);
      await app.invoke("ai_key_set", { provider, key: OTHER_KEYS[provider] });
      await app.invoke("ai_provider_select", { provider });
      try {
        // The provider status read at start knew only Anthropic.
        await app.reload();
        await ready(app);
        await openPanel(app);
        await inPanel("p.querySelector('button[aria-label=\"New conversation\"]')?.click()");
        host.ai.script(provider, { text: ["Elasticity is **how far** demand ", "moves when the price does."] });
        const before = { other: host.ai.of(provider).length, anthropic: host.ai.of("anthropic").length };
        await typeQuestion("What is price elasticity?");
        await waitFor(() => inPanel("return [...p.querySelectorAll('strong')].some((s) => s.textContent === 'how far')"), { what: "the rendered answer" });
        assert.match(await panelText(), /Elasticity is how far demand moves when the price does\./);
        const sent = host.ai.of(provider).slice(before.other);
        assert.equal(sent.length, 1);
        assert.ok(JSON.stringify(sent[0].body).includes("What is price elasticity?"));
        assert.equal(host.ai.of("anthropic").length, before.anthropic);
        await pictures(`${provider}-answer`);
      } finally {
        await app.invoke("ai_key_clear", { provider }).catch(() => {});
        await app.invoke("ai_provider_select", { provider: "anthropic" }).catch(() => {});
      }
    });
  }
});

describe("speaking to the panel", () => {
  const KEY_MIC = "sk-ant-e2e-panel-mic";
  let app;
  let host;
  let close;
  let wav;

  const inPanel = (script) => app.session.execute(`const p = document.getElementById('agent-panel'); ${script}`);
  const button = (text) => `[...p.querySelectorAll('button')].find((b) => b.textContent === ${JSON.stringify(text)} || b.getAttribute('aria-label') === ${JSON.stringify(text)})`;
  const words = contentWords();
  const heard = (text) => words.filter((w) => text.split(/\s+/).includes(w));
  const pictures = (name) => panelPictures(app, name);

  // The native session of the page's use has ended: the native side starts a recording, which it
  // refuses while any other session listens.
  const microphoneFree = async (id) => {
    let started;
    await waitFor(async () => !(started = await startFromPage(app, { record: id })).error, { what: "the microphone free for a recording" }).catch((e) =>
      assert.fail(`${e.message}: ${started?.error}`),
    );
    assert.equal(await app.invoke("speech_stop", { session: started.session }), null);
  };

  before(async () => {
    const home = makeHome();
    wav = spokenWav(home.home);
    ({ app, host, close } = await launchWithKey({ key: KEY_MIC, home, env: { TUVORA_TEST_MIC_WAV: wav.file } }));
    await aiReady(app);
    await app.reload();
    await aiReady(app);
    await openPanel(app);
  });

  after(async () => {
    await close?.();
  });

  it("dictates the spoken words into the composer, and sends them once stopped", async () => {
    await waitFor(() => inPanel(`return !!${button("Dictate")}`), { what: "Dictate" });
    const since = Date.now();
    await inPanel(`${button("Dictate")}.click()`);
    await waitFor(() => inPanel(`return !!${button("Stop dictating")} && p.querySelector('textarea').placeholder === 'Listening…'`), { what: "listening" });
    assert.match(await inPanel("return p.querySelector('.wemi-listening').innerText"), /^Recording\s+\d\d:\d\d\s*$/);
    let text = "";
    await waitFor(
      async () => {
        text = await inPanel("return p.querySelector('textarea').value");
        return Date.now() - since >= wav.ms && heard(text).length * 3 >= words.length;
      },
      { timeout: 90000, interval: 250, what: "a third of the spoken words in the box" },
    ).catch((e) => assert.fail(`${e.message}; box: ${JSON.stringify(text)}`));
    await pictures("dictating");
    await inPanel(`${button("Stop dictating")}.click()`);
    await waitFor(() => inPanel(`return !!${button("Send")} && !p.querySelector('.wemi-listening')`), { what: "dictation stopped" });
    const kept = await inPanel("return p.querySelector('textarea').value");
    assert.ok(heard(kept).length * 3 >= words.length, kept);
    await microphoneFree("rec-20260105-100000");

    host.ai.script("anthropic", { text: "I heard your lecture." });
    const before = host.ai.of("anthropic").length;
    await inPanel(`${button("Send")}.click()`);
    await waitFor(async () => (await inPanel("return p.innerText")).includes("I heard your lecture."), { what: "the answer" });
    assert.ok(JSON.stringify(host.ai.of("anthropic").slice(before)[0].body).includes(heard(kept)[0]));
    assert.equal(await inPanel("return p.querySelector('textarea').value"), "");
  });

  it("a voice call asks the chat what it hears and shows the reply, and End gives the microphone back", async () => {
    await inPanel(`${button("New conversation")}?.click()`);
    host.ai.script("anthropic", { text: "Noted." }, { text: "Noted." }, { text: "Noted." }, { text: "Noted." });
    const before = host.ai.of("anthropic").length;
    await waitFor(() => inPanel(`const b = ${button("Talk to Wemi")}; return !!b && !b.disabled`), { what: "the talk button" });
    await inPanel(`${button("Talk to Wemi")}.click()`);
    await waitFor(() => inPanel("return p.querySelector('.wemi-call')?.innerText.includes('Listening') ?? false"), { what: "the call listening" });
    await pictures("call");
    await waitFor(() => host.ai.of("anthropic").length > before, { timeout: 90000, interval: 250, what: "a question asked out loud" });
    const asked = JSON.stringify(host.ai.of("anthropic")[before].body);
    assert.ok(words.some((w) => asked.includes(w)), asked.slice(0, 400));
    await waitFor(() => inPanel("return p.querySelector('.wemi-call')?.innerText.includes('Noted.') ?? false"), { timeout: 60000, what: "the reply in the call" });
    await inPanel(`${button("End")}.click()`);
    await waitFor(() => inPanel("return !p.querySelector('.wemi-call')"), { what: "the call over" });
    // The question went into the chat as the student's message, with its answer.
    assert.match(await inPanel("return p.innerText"), /Noted\./);
    await microphoneFree("rec-20260105-100001");
  });

  it("a call shows the diagram Wemi makes in it; on the page the call is a centred column that leaves out what the pane shows", async () => {
    await inPanel(`${button("New conversation")}?.click()`);
    await waitFor(() => inPanel("return !p.querySelector('.wemi-list')"), { what: "a new conversation" });
    host.ai.clear("anthropic");
    host.ai.script(
      "anthropic",
      { text: "Drawing it.", toolCalls: [{ name: "create_artifact", input: { kind: "diagram", title: "Photosynthesis", content: JSON.stringify(LIGHT_DIAGRAM) } }] },
      { text: "It is on screen." },
      { text: "Noted." },
      { text: "Noted." },
      { text: "Noted." },
    );
    const figure = (scope, title) => `document.querySelector(${JSON.stringify(`${scope} .wemi-call figure[aria-label="On screen: ${title}"]`)})`;
    await waitFor(() => inPanel(`const b = ${button("Talk to Wemi")}; return !!b && !b.disabled`), { what: "the talk button" });
    await inPanel(`${button("Talk to Wemi")}.click()`);
    await waitFor(() => app.session.execute(`return !!${figure("#agent-panel", "Photosynthesis")}`), { timeout: 90000, interval: 250, what: "the diagram in the call" });
    const panelFigure = await app.session.execute(`const f = ${figure("#agent-panel", "Photosynthesis")}; return { text: f.innerText, svg: !!f.querySelector('svg') }`);
    assert.match(panelFigure.text, /Photosynthesis · Diagram/);
    assert.ok(panelFigure.svg, "the diagram is drawn");
    await pictures("call-visual");
    await inPanel(`${button("End")}.click()`);
    await waitFor(() => inPanel("return !p.querySelector('.wemi-call')"), { what: "the panel's call over" });
    await microphoneFree("rec-20260105-100002");

    // On the page: a call that changes the diagram. While the pane shows it, the call leaves it out.
    await inPanel(`${button("Close Wemi")}.click()`);
    await app.session.execute("location.hash = '#/wemi'");
    const PAGE = ".wemi-page";
    const inPage = (script) => app.session.execute(`const p = document.querySelector(${JSON.stringify(PAGE)}); if (!p) return null; ${script}`);
    await waitFor(() => inPage(`return !!p.querySelector('textarea[aria-label="Message Wemi"]')`), { what: "the page's composer", timeout: 60000 });
    await inPage(`${button("1 artifact")}.click()`);
    await waitFor(() => app.session.execute("return !!document.querySelector('.wemi-pane article[aria-label=\"Photosynthesis\"]')"), { what: "the diagram in the pane" });
    host.ai.clear("anthropic");
    host.ai.script(
      "anthropic",
      { text: "Adding the Calvin cycle.", toolCalls: [{ name: "update_artifact", input: { id: "a1", content: JSON.stringify(CALVIN_DIAGRAM) } }] },
      { text: "It is on screen." },
      { text: "Noted." },
      { text: "Noted." },
      { text: "Noted." },
    );
    const asked = host.ai.of("anthropic").length;
    await waitFor(() => inPage(`const b = ${button("Talk to Wemi")}; return !!b && !b.disabled`), { what: "the page's talk button" });
    await inPage(`${button("Talk to Wemi")}.click()`);
    await waitFor(() => inPage("return !!p.querySelector('.wemi-call-page .wemi-call')"), { what: "the page's call" });
    // The call is the column: no composer, at most 720 pixels wide, centred in the chat column.
    const callBox = () =>
      // Measured inside the scroller's own width, which a scroll bar may narrow.
      inPage(`const c = p.querySelector('.wemi-call-page').getBoundingClientRect(); const s = p.querySelector('.wemi-page-chat .wemi-scroll'); const left = s.getBoundingClientRect().left + s.clientLeft;
        return { width: c.width, column: s.clientWidth, left: c.left - left, right: left + s.clientWidth - c.right, composer: !!p.querySelector('.wemi-page-chat textarea') }`);
    const centred = (box) => {
      assert.ok(box.width > 0 && box.width <= 720, JSON.stringify(box));
      assert.ok(Math.abs(box.left - box.right) <= 2, JSON.stringify(box));
      assert.equal(box.composer, false);
    };
    centred(await callBox());
    await waitFor(() => host.ai.of("anthropic").length >= asked + 2, { timeout: 90000, interval: 250, what: "the update asked and answered" });
    await waitFor(() => inPage("return [...document.querySelectorAll('aside select[aria-label=\"Version\"] option')].length === 2"), { what: "version 2 in the pane" });
    assert.equal(await app.session.execute(`return !!${figure(PAGE, "Photosynthesis")}`), false);
    // Once the pane is closed, the call shows the version it made.
    await app.session.execute("[...document.querySelectorAll('aside button')].find((b) => b.textContent === 'Close the panel').click()");
    await waitFor(() => app.session.execute(`return !!${figure(PAGE, "Photosynthesis")}`), { what: "the diagram in the page's call" });
    assert.match(await app.session.execute(`return ${figure(PAGE, "Photosynthesis")}.innerText`), /Photosynthesis · Diagram · version 2/);
    // The column is wider without the pane; the call keeps to 720 pixels in its middle.
    const wider = await callBox();
    centred(wider);
    if (wider.column > 760) assert.equal(Math.round(wider.width), 720, JSON.stringify(wider));
    await savePicture(app, PAGE, "wemi-page-call-visual-light");
    await app.session.execute("document.documentElement.dataset.theme = 'dark'");
    await savePicture(app, PAGE, "wemi-page-call-visual-dark");
    await app.session.execute("delete document.documentElement.dataset.theme");
    await inPage(`${button("End")}.click()`);
    await waitFor(() => inPage("return !p.querySelector('.wemi-call') && !!p.querySelector('textarea')"), { what: "the page's call over" });
    await microphoneFree("rec-20260105-100003");
  });
});
