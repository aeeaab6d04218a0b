// The popover through the real program: the orb's click opens it, it greets the student of the sample
// semester and shows what is next, a question is answered in its chat by the AI stand-in through the
// assistant in "main", "Note this" files a line in the notes folder, and Record records the test
// microphone into a note from the popover.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { makeHome, pointer, press, savePictures, showSample, waitFor } from "../lib/harness.mjs";
import { launchWithKey } from "../lib/ai.mjs";
import { launchOnNotch, privateDisplay } from "../lib/display.mjs";
import { spokenWav } from "../lib/speech.mjs";

const KEY = "sk-ant-e2e-popover";

// Every Markdown file under the notes folder, with its text.
function notesIn(root, rel = "") {
  const out = [];
  for (const name of readdirSync(join(root, rel))) {
    const path = rel ? `${rel}/${name}` : name;
    if (statSync(join(root, path)).isDirectory()) out.push(...notesIn(root, path));
    else if (name.endsWith(".md")) out.push({ path, text: readFileSync(join(root, path), "utf8") });
  }
  return out;
}

describe("the popover", () => {
  let display;
  let host;
  let app;
  let main;
  let root;
  let close;

  before(async () => {
    display = await privateDisplay({ screen: "1280x800x24" });
    const home = makeHome();
    root = join(home.home, "Documents", "Tuvora");
    mkdirSync(root, { recursive: true });
    const wav = spokenWav(home.home);
    ({ app, host, main, close } = await launchWithKey({ key: KEY, display, home, env: { TUVORA_TEST_MIC_WAV: wav.file } }));
    // The sample semester in a fresh page, which reads the key just stored.
    await showSample(app);
    await waitFor(() => app.session.execute("return !!window.__TUVORA_TEST__?.askAssistant && !document.querySelector('.launch-overlay')"), {
      what: "the interface with its AI layer",
    });
  });

  after(async () => {
    await close?.();
    await display?.close();
  });

  const inPopover = async (script, ...args) => {
    await app.window("wemi-popover");
    return app.session.execute(script, ...args);
  };
  const popoverVisible = async () => {
    await app.session.switchTo(main);
    return (await app.invoke("test_window", { label: "wemi-popover" })).visible;
  };
  // Types into the composer through the driver, as a person would.
  async function typeDraft(text) {
    await app.window("wemi-popover");
    const el = await app.session.cmd("POST", "/element", { using: "css selector", value: "textarea.wemi-draft" });
    await app.session.cmd("POST", `/element/${Object.values(el)[0]}/value`, { text });
  }
  // Fails a recording step with what the popover and the main window's recording bar showed.
  async function failWithBoth(e) {
    const popover = await inPopover("return document.querySelector('[data-surface=popover]').innerText");
    await app.session.switchTo(main);
    const bar = await app.session.execute("return document.querySelector('.rec-control')?.innerText ?? null");
    assert.fail(`${e.message}; popover: ${JSON.stringify(popover)}; main: ${JSON.stringify(bar)}`);
  }
  async function clickIn(selector, text) {
    await waitFor(() => inPopover("return [...document.querySelectorAll(arguments[0])].some((e) => e.textContent.trim() === arguments[1] && !e.disabled)", selector, text), {
      what: `${selector} "${text}" in the popover`,
    });
    await app.session.execute("[...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1] && !e.disabled).click()", selector, text);
  }

  it("opens from the orb's click, greets the student and shows next up", async () => {
    await app.window("wemi-orb");
    await pointer(app, [[36, 36], "down", "up"]);
    await waitFor(popoverVisible, { what: "the popover shown by the orb's click" });
    const greeting = await waitFor(() => inPopover("return document.querySelector('.wemi-greeting')?.textContent?.match(/^Good (morning|afternoon|evening), \\S+$/)?.[0] ?? null"), {
      what: "the greeting with the first name",
    });
    assert.match(greeting, /^Good (morning|afternoon|evening), /);
    const next = await waitFor(
      () => inPopover("const part = document.querySelector('[aria-label=\"Next up\"]'); return part && !part.querySelector('.skeleton') ? part.textContent : null"),
      { what: "next up read" },
    );
    assert.ok(/Nothing due\. Enjoy it\.$/.test(next) || (await inPopover("return !!document.querySelector('[aria-label=\"Next up\"] button.wemi-item')")), next);
    await savePictures(app, "[data-surface=popover]", "popover-free");
  });

  it("asks a question and shows the stand-in's answer in its chat", async () => {
    host.ai.script("anthropic", { text: ["Prospect theory says ", "losses loom larger than gains."] });
    await typeDraft("What is prospect theory?");
    await press(app, "\uE007");
    const answer = await waitFor(
      () => inPopover("const m = [...document.querySelectorAll('.wemi-msg[data-role=ai]')].at(-1); return m && !document.querySelector('.wemi-pending') ? m.textContent.trim() : null"),
      { what: "the answer in the popover's chat", timeout: 30000 },
    );
    assert.equal(answer, "Prospect theory says losses loom larger than gains.");
    assert.deepEqual(await inPopover("return [...document.querySelectorAll('.wemi-msg[data-role=user]')].map((m) => m.textContent)"), ["What is prospect theory?"]);
    assert.match(JSON.stringify(host.ai.requests.at(-1).body.messages.at(-1)), /What is prospect theory\?/);
    assert.equal(await inPopover("return document.querySelector('textarea.wemi-draft').value"), "");
    await savePictures(app, "[data-surface=popover]", "popover-chat");
  });

  it("notes a line into the notes folder and says where", async () => {
    await typeDraft("Look up the Coase theorem");
    await clickIn(".wemi-actions button", "Note this");
    const said = await waitFor(() => inPopover("return document.querySelector('.wemi-said')?.textContent ?? null"), { what: "the said line" });
    assert.match(said, /^Saved to .+notes\.$/);
    const noted = notesIn(root).filter((n) => n.text.includes("Look up the Coase theorem"));
    assert.equal(noted.length, 1, JSON.stringify(notesIn(root).map((n) => n.path)));
    assert.equal(await inPopover("return document.querySelector('textarea.wemi-draft').value"), "");
  });

  it("records the test microphone from Record, shows the strip, and Stop saves the note", async () => {
    await clickIn(".wemi-actions button", "Record");
    await waitFor(() => inPopover("return !!document.querySelector('.rec-consent')"), { what: "the consent form in the popover" });
    await inPopover("document.querySelector('.rec-consent input[type=checkbox]').click()");
    await clickIn(".rec-consent button", "Start recording");
    await waitFor(() => inPopover("const s = document.querySelector('[role=group][aria-label=Recording]'); return !!s && /\\d:\\d\\d/.test(s.textContent)"), {
      what: "the recording strip ticking in the popover",
      timeout: 60000,
      interval: 500,
    }).catch(failWithBoth);
    assert.equal(await inPopover("return [...document.querySelectorAll('.wemi-actions button')].some((b) => b.textContent.trim() === 'Record')"), false);
    await savePictures(app, "[data-surface=popover]", "popover-recording");
    // A recording with nothing heard is not kept: Stop once the note holds a spoken line.
    await waitFor(() => notesIn(root).some((n) => /^kind: recording$/m.test(n.text) && /\n\[\d\d:\d\d:\d\d\] \S/.test(n.text)), {
      what: "a spoken line in the recording note",
      timeout: 90000,
      interval: 500,
    });
    await clickIn("[role=group][aria-label=Recording] button", "Stop");
    const said = await waitFor(() => inPopover("const t = document.querySelector('.wemi-said')?.textContent ?? ''; return t.startsWith('Saved to') && !t.endsWith('notes.') ? t : null"), {
      what: "the saved recording said in the popover",
      timeout: 90000,
      interval: 500,
    }).catch(failWithBoth);
    assert.match(said, /^Saved to .+\.$/);
    assert.ok(notesIn(root).some((n) => /^kind: recording$/m.test(n.text)), "a recording note");
    await waitFor(() => inPopover("return !document.querySelector('[role=group][aria-label=Recording]')"), { what: "the strip gone" });
  });
});

describe("the popover docked under the notch card", () => {
  let input;
  let app;
  let main;
  let close;

  before(async () => {
    ({ input, app, main, close } = await launchOnNotch(makeHome({ settings: { wemiHome: "notch", wemiPeek: "click" } })));
    await showSample(app);
  });
  after(async () => {
    await close?.();
  });

  it("a click on the card docks the popover into the dark two-column layout, and it comes back free", async () => {
    await waitFor(async () => (await app.invoke("test_notch_card")).visible, { what: "the notch card" });
    await input.move(640, 10);
    await input.click();
    await waitFor(async () => (await app.invoke("wemi_notch_status")).docked, { what: "the popover docked" });
    await waitFor(
      async () => {
        const w = await app.invoke("test_window", { label: "wemi-popover" });
        return w.visible && w.width === 616 && w.height === 392;
      },
      { what: "the popover shown inside the card" },
    );
    await app.window("wemi-popover");
    await waitFor(() => app.session.execute("return !!document.querySelector('[data-layout=docked]') && document.documentElement.dataset.theme === 'dark'"), {
      what: "the docked layout on black",
    });
    assert.equal(await app.session.execute("return document.querySelector('.wemi-strip').children.length"), 13);
    assert.match(await app.session.execute("return document.querySelector('.wemi-greeting').textContent"), /^Good (morning|afternoon|evening)/);
    await app.session.switchTo(main);
    await waitFor(
      async () => {
        await input.move(200, 600);
        await input.click();
        return !(await app.invoke("wemi_notch_status")).docked;
      },
      { what: "an outside click to undock the popover" },
    );
    await app.window("wemi-popover");
    await waitFor(() => app.session.execute("return !!document.querySelector('[data-layout=free]') && document.documentElement.dataset.theme !== 'dark'"), {
      what: "the free layout and the theme as before",
    });
    await app.session.switchTo(main);
  });
});
