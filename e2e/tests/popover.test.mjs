// The popover through the real program: the orb's click opens it, it greets the student of the sample
// semester and shows what is next, a question is answered in its chat by the AI stand-in through the
// assistant in "main", "Note this" files a line in the notes folder, Record records the test
// microphone into a note from the popover, and Speak talks with Wemi over the same microphone.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, makeHome, notesWithText, pointer, press, savePictures, showSample, waitFor } from "../lib/harness.mjs";
import { aiReady, launchWithKey } from "../lib/ai.mjs";
import { launchOnNotch, privateDisplay, undockByOutsideClick } from "../lib/display.mjs";
import { contentWords, recordingNotes, spokenWav } from "../lib/speech.mjs";
import { feedServer, putOnClipboard, readClipboard } from "../lib/ics.mjs";
import { standInFor } from "../lib/pki.mjs";

const KEY = "sk-ant-e2e-popover";

// Every note under the notes folder, with its text.
// Runs a script in the popover's page.
async function inPopover(app, script, ...args) {
  await app.window("wemi-popover");
  return app.session.execute(script, ...args);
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
    await aiReady(app);
  });

  after(async () => {
    await close?.();
    await display?.close();
  });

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
    const popover = await inPopover(app, "return document.querySelector('[data-surface=popover]').innerText");
    await app.session.switchTo(main);
    const bar = await app.session.execute("return document.querySelector('.rec-control')?.innerText ?? null");
    assert.fail(`${e.message}; popover: ${JSON.stringify(popover)}; main: ${JSON.stringify(bar)}`);
  }
  async function clickIn(selector, text) {
    await waitFor(() => inPopover(app, "return [...document.querySelectorAll(arguments[0])].some((e) => e.textContent.trim() === arguments[1] && !e.disabled)", selector, text), {
      what: `${selector} "${text}" in the popover`,
    });
    await app.session.execute("[...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1] && !e.disabled).click()", selector, text);
  }

  it("opens from the orb's click, greets the student and shows next up", async () => {
    await app.window("wemi-orb");
    await pointer(app, [[36, 36], "down", "up"]);
    await waitFor(popoverVisible, { what: "the popover shown by the orb's click" });
    const greeting = await waitFor(() => inPopover(app, "return document.querySelector('.wemi-greeting')?.textContent?.match(/^Good (morning|afternoon|evening), \\S+$/)?.[0] ?? null"), {
      what: "the greeting with the first name",
    });
    assert.match(greeting, /^Good (morning|afternoon|evening), /);
    const next = await waitFor(
      () => inPopover(app, "const part = document.querySelector('[aria-label=\"Next up\"]'); return part && !part.querySelector('.skeleton') ? part.textContent : null"),
      { what: "next up read" },
    );
    assert.ok(/Nothing due\. Enjoy it\.$/.test(next) || (await inPopover(app, "return !!document.querySelector('[aria-label=\"Next up\"] button.wemi-item')")), next);
    await savePictures(app, "[data-surface=popover]", "popover-free");
  });

  it("asks a question and shows the stand-in's answer in its chat", async () => {
    host.ai.script("anthropic", { text: ["Prospect theory says ", "losses loom larger than gains."] });
    await typeDraft("What is prospect theory?");
    await press(app, "\uE007");
    const answer = await waitFor(
      () => inPopover(app, "const m = [...document.querySelectorAll('.wemi-msg[data-role=ai]')].at(-1); return m && !document.querySelector('.wemi-pending') ? m.textContent.trim() : null"),
      { what: "the answer in the popover's chat", timeout: 30000 },
    );
    assert.equal(answer, "Prospect theory says losses loom larger than gains.");
    assert.deepEqual(await inPopover(app, "return [...document.querySelectorAll('.wemi-msg[data-role=user]')].map((m) => m.textContent)"), ["What is prospect theory?"]);
    assert.match(JSON.stringify(host.ai.requests.at(-1).body.messages.at(-1)), /What is prospect theory\?/);
    assert.equal(await inPopover(app, "return document.querySelector('textarea.wemi-draft').value"), "");
    await savePictures(app, "[data-surface=popover]", "popover-chat");
  });

  it("notes a line into the notes folder and says where", async () => {
    await typeDraft("Look up the Coase theorem");
    await clickIn(".wemi-actions button", "Note this");
    const said = await waitFor(() => inPopover(app, "return document.querySelector('.wemi-said')?.textContent ?? null"), { what: "the said line" });
    assert.match(said, /^Saved to .+notes\.$/);
    const notes = notesWithText(root, { recursive: true });
    const noted = notes.filter((n) => n.text.includes("Look up the Coase theorem"));
    assert.equal(noted.length, 1, JSON.stringify(notes.map((n) => n.path)));
    assert.equal(await inPopover(app, "return document.querySelector('textarea.wemi-draft').value"), "");
  });

  it("records the test microphone from Record, shows the strip, and Stop saves the note", async () => {
    await clickIn(".wemi-actions button", "Record");
    await waitFor(() => inPopover(app, "return !!document.querySelector('.rec-consent')"), { what: "the consent form in the popover" });
    await inPopover(app, "document.querySelector('.rec-consent input[type=checkbox]').click()");
    await clickIn(".rec-consent button", "Start recording");
    await waitFor(() => inPopover(app, "const s = document.querySelector('[role=group][aria-label=Recording]'); return !!s && /\\d:\\d\\d/.test(s.textContent)"), {
      what: "the recording strip ticking in the popover",
      timeout: 60000,
      interval: 500,
    }).catch(failWithBoth);
    assert.equal(await inPopover(app, "return [...document.querySelectorAll('.wemi-actions button')].some((b) => b.textContent.trim() === 'Record')"), false);
    await savePictures(app, "[data-surface=popover]", "popover-recording");
    // A recording with nothing heard is not kept: Stop once the note holds a spoken line.
    await waitFor(() => recordingNotes(root).some((n) => /\n\[\d\d:\d\d:\d\d\] \S/.test(n.text)), {
      what: "a spoken line in the recording note",
      timeout: 90000,
      interval: 500,
    });
    await clickIn("[role=group][aria-label=Recording] button", "Stop");
    const said = await waitFor(() => inPopover(app, "const t = document.querySelector('.wemi-said')?.textContent ?? ''; return t.startsWith('Saved to') && !t.endsWith('notes.') ? t : null"), {
      what: "the saved recording said in the popover",
      timeout: 90000,
      interval: 500,
    }).catch(failWithBoth);
    assert.match(said, /^Saved to .+\.$/);
    assert.ok(recordingNotes(root).length > 0, "a recording note");
    await waitFor(() => inPopover(app, "return !document.querySelector('[role=group][aria-label=Recording]')"), { what: "the strip gone" });
  });

  it("talks from Speak: hears the test microphone, asks through main, shows Wemi's turn, and ends", async () => {
    // Some content word of the fixture's sentences, however the recogniser heard the rest.
    const words = contentWords();
    const spoken = { test: (text) => words.some((w) => new RegExp(`\\b${w}\\b`, "i").test(text)) };
    // The student's words close the request's last message, after the turn's context.
    const questionOf = (r) => {
      const content = r.body.messages.at(-1).content;
      return typeof content === "string" ? content : (content.at(-1)?.text ?? "");
    };
    const reply = { text: ["Reading before the lecture ", "helps it stick."] };
    // Work "main" does beside the talk (naming and remembering the earlier chat) takes replies too.
    host.ai.script("anthropic", ...Array(8).fill(reply));
    const before = host.ai.requests.length;
    await clickIn(".wemi-actions button", "Speak");
    await waitFor(() => inPopover(app, "return !!document.querySelector('section.wemi-talk')"), { what: "the talk panel" });
    assert.equal(await inPopover(app, "return !!document.querySelector('textarea.wemi-draft')"), false);
    const record = await inPopover(app, "const b = [...document.querySelectorAll('.wemi-actions button')].find((b) => b.textContent.trim() === 'Record'); return b ? [b.disabled, b.title] : null");
    assert.deepEqual(record, [true, "The microphone is in use. End the call first."]);
    const asked = await waitFor(
      () => host.ai.requests.slice(before).find((r) => spoken.test(questionOf(r))),
      { timeout: 90000, interval: 250, what: "the heard question sent through main" },
    ).catch(async (e) =>
      assert.fail(
        `${e.message}; popover: ${JSON.stringify(await inPopover(app, "return document.querySelector('[data-surface=popover]').innerText"))}; asked: ${JSON.stringify(host.ai.requests.slice(before).map(questionOf))}`,
      ),
    );
    assert.equal(asked.route, "anthropic");
    const turn = await waitFor(() => inPopover(app, "const t = document.querySelector('.wemi-talk-says')?.textContent ?? ''; return t.includes('helps it stick') ? t : null"), {
      timeout: 30000,
      interval: 250,
      what: "Wemi's turn in the talk panel",
    }).catch(async (e) => assert.fail(`${e.message}; popover: ${JSON.stringify(await inPopover(app, "return document.querySelector('[data-surface=popover]').innerText"))}`));
    assert.equal(turn, "Reading before the lecture helps it stick.");
    await savePictures(app, "[data-surface=popover]", "popover-talk");
    await clickIn("section.wemi-talk button", "End");
    await waitFor(() => inPopover(app, "return !document.querySelector('section.wemi-talk') && !!document.querySelector('textarea.wemi-draft')"), {
      what: "the chat and the composer back",
    });
    const users = await inPopover(app, "return [...document.querySelectorAll('.wemi-msg[data-role=user]')].map((m) => m.textContent)");
    assert.ok(users.some((u) => spoken.test(u)), JSON.stringify(users));
    assert.equal(await inPopover(app, "return [...document.querySelectorAll('.wemi-actions button')].find((b) => b.textContent.trim() === 'Record')?.disabled"), false);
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
    await undockByOutsideClick(app, input);
    await app.window("wemi-popover");
    await waitFor(() => app.session.execute("return !!document.querySelector('[data-layout=free]') && document.documentElement.dataset.theme !== 'dark'"), {
      what: "the free layout and the theme as before",
    });
    await app.session.switchTo(main);
  });
});

describe("the popover's kept references", () => {
  const PAGES = "www.pages.example.test";
  let display;
  let host;
  let app;
  let main;
  let root;

  before(async () => {
    host = await standInFor({
      feeds: feedServer({
        hosts: [PAGES],
        routes: {
          "/tides": { type: "text/html", body: "<html><head><title>Tides and the moon</title></head><body>High water</body></html>" },
        },
      }),
    });
    display = await privateDisplay({ screen: "1280x800x24" });
    const home = makeHome();
    root = join(home.home, "Documents", "Tuvora");
    mkdirSync(root, { recursive: true });
    app = await launch({ home, display, env: host.env });
    main = await app.session.windowHandle();
    await showSample(app);
  });

  after(async () => {
    await app?.session.switchTo(main).catch(() => {});
    await app?.stop();
    await host?.close();
    await display?.close();
  });

  async function clickIn(selector, text) {
    await waitFor(() => inPopover(app, "return [...document.querySelectorAll(arguments[0])].some((e) => e.textContent.trim() === arguments[1] && !e.disabled)", selector, text), {
      what: `${selector} "${text}" in the popover`,
    });
    await app.session.execute("[...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1] && !e.disabled).click()", selector, text);
  }
  const said = () => inPopover(app, "return document.querySelector('.wemi-said')?.textContent ?? null");

  it("pastes the copied link, shows the kept page, takes its note and writes the sheet", async () => {
    await app.window("wemi-orb");
    await app.invoke("wemi_popover_toggle");
    await app.session.switchTo(main);
    await waitFor(async () => (await app.invoke("test_window", { label: "wemi-popover" })).visible, { what: "the popover shown" });
    // Until a page is kept, the references button is not offered.
    assert.equal(await inPopover(app, "return [...document.querySelectorAll('.wemi-actions button')].some((b) => b.textContent.startsWith('References'))"), false);

    const owner = await putOnClipboard(`https://${PAGES}/tides`, { env: display.env });
    try {
      await clickIn(".wemi-actions button", "Paste link");
      const title = await waitFor(() => inPopover(app, "return document.querySelector('[aria-label=References] .wemi-ref-title')?.textContent ?? null"), {
        what: "the kept page in the references view",
      });
      assert.equal(title, "Tides and the moon");
    } finally {
      await owner.stop();
    }
    assert.equal(await said(), "Kept: Tides and the moon");
    await app.window("wemi-popover");
    await savePictures(app, "[data-surface=popover]", "popover-references");
    const ref = await inPopover(app, "return document.querySelector('[aria-label=References] .wemi-ref').innerText");
    assert.match(ref, /No author, date/);
    assert.match(ref, /kept \d{1,2} [A-Z][a-z]+ \d{4}/i);
    assert.equal(await inPopover(app, "return [...document.querySelectorAll('.wemi-actions button')].some((b) => b.textContent.trim() === 'Back to Wemi')"), true);
    assert.match(await inPopover(app, "return document.querySelector('[aria-label=References]').innerText"), /One page did not say everything a citation needs\. The sheet marks them either way\./);

    // The one-line note, typed as a person would and kept on Enter, reaches the main window's list.
    await app.window("wemi-popover");
    const el = await app.session.cmd("POST", "/element", { using: "css selector", value: "input.wemi-ref-note" });
    await app.session.cmd("POST", `/element/${Object.values(el)[0]}/value`, { text: "Spring tides at full moon" });
    await press(app, "\uE007");
    await app.session.switchTo(main);
    await waitFor(
      () => app.session.execute("return JSON.parse(localStorage.getItem('tuvora-wemi-references') ?? '[]')[0]?.note === 'Spring tides at full moon'"),
      { what: "the note kept in the main window" },
    );

    await clickIn(".wemi-ref-sheet button", "Make a reference sheet");
    const line = await waitFor(async () => {
      const text = await said();
      return text && text.includes("sheet") ? text : null;
    }, { what: "the sheet's said line" });
    const match = /^APA 7 sheet written to (.+\.md) and copied\.$/.exec(line);
    assert.ok(match, line);
    const sheet = readFileSync(join(root, match[1]), "utf8");
    assert.ok(sheet.includes(`- Tides and the moon. (n.d.). pages.example.test.`), sheet);
    assert.ok(sheet.includes(`https://${PAGES}/tides\n  - Spring tides at full moon\n`), sheet);
    assert.match(sheet, /## Still missing/);
    assert.equal(await readClipboard({ env: display.env }), sheet);

    await clickIn(".wemi-actions button", "Back to Wemi");
    await waitFor(() => inPopover(app, "return !document.querySelector('[aria-label=References]') && [...document.querySelectorAll('.wemi-actions button')].some((b) => b.textContent.trim() === 'References 1')"), {
      what: "the chat back with References 1 offered",
    });
  });

  it("a copied text that is not a link is said as a failure, and nothing is kept", async () => {
    const owner = await putOnClipboard("not a link at all", { env: display.env });
    try {
      await clickIn(".wemi-actions button", "Paste link");
      const alert = await waitFor(() => inPopover(app, "const a = document.querySelector('.wemi-said[role=alert]'); return a ? a.textContent : null"), {
        what: "the failure said",
      });
      assert.match(alert, /^That didn't work/);
    } finally {
      await owner.stop();
    }
    await app.session.switchTo(main);
    assert.equal(await app.session.execute("return JSON.parse(localStorage.getItem('tuvora-wemi-references')).length"), 1);
  });
});

describe("a file dropped on the notch card's ask side", () => {
  const KEY_DROP = "sk-ant-e2e-popover-drop";
  let display;
  let input;
  let host;
  let app;
  let main;
  let home;
  let close;

  before(async () => {
    display = await privateDisplay({ screen: "1280x800x24" });
    input = await display.input();
    home = makeHome({ settings: { wemiHome: "notch", wemiPeek: "click" } });
    mkdirSync(join(home.home, "Documents", "Tuvora"), { recursive: true });
    ({ app, host, main, close } = await launchWithKey({ key: KEY_DROP, display, home, env: { TUVORA_TEST_NOTCH: "200x32" } }));
    await showSample(app);
    await aiReady(app);
  });

  after(async () => {
    await close?.();
    await display?.close();
  });

  it("is held in the popover and goes with the next question as an attachment", async () => {
    await waitFor(async () => (await app.invoke("test_notch_card")).visible, { what: "the notch card" });
    // Asking is possible once "main" has published a live chat: the popover then offers Explain my screen.
    await waitFor(() => inPopover(app, "return [...document.querySelectorAll('.wemi-actions button, button')].some((b) => b.textContent.trim() === 'Explain my screen')"), {
      what: "asking possible in the popover",
      timeout: 30000,
    });
    const file = join(home.home, "Tide tables.txt");
    writeFileSync(file, "Spring tides follow the full and new moon.");
    await inPopover(app, "window.__dropped = []; window.__TUVORA_IPC__.listen('wemi://dropped', (p) => window.__dropped.push(p))");
    const card = await app.invoke("test_notch_card");
    await app.session.switchTo(main);
    // The hook's x counts from the left of the card's whole panel, which is wider than the resting
    // card: far to the right is the ask side.
    // The card takes drops only while it is neither off nor open.
    await waitFor(() => app.invoke("test_notch_drop", { uris: [`file://${encodeURI(file)}`], x: 1000 }), {
      what: "the card taking the drop",
    }).catch(async (e) => assert.fail(`${e.message}; card ${JSON.stringify(await app.invoke("test_notch_card"))}`));
    await waitFor(() => inPopover(app, "return [...document.querySelectorAll('.wemi-held-file')].some((f) => f.textContent.includes('Tide tables.txt'))"), {
      what: "the file held in the popover",
    }).catch(async (e) => {
      const seen = await inPopover(app, "return { dropped: window.__dropped, text: document.querySelector('[data-surface=popover]').innerText }");
      await app.session.switchTo(main);
      const after = await app.invoke("test_notch_card");
      assert.fail(`${e.message}; card before ${JSON.stringify(card)}, after ${JSON.stringify(after)}; popover ${JSON.stringify(seen)}`);
    });
    assert.equal(await inPopover(app, "return !!document.querySelector('button[aria-label=\"Remove Tide tables.txt\"]')"), true);
    // The popover docks under the card a moment after it shows the file, and drawing the docked
    // layout makes its composer anew: keys typed while it does are lost or land at the start of the new box.
    await waitFor(() => inPopover(app, "return !!document.querySelector('[data-layout=docked] .wemi-held-file')"), { what: "the popover docked with the file held" });

    host.ai.script("anthropic", { text: "They follow the moon." });
    await app.window("wemi-popover");
    // The popover may draw its composer again between the lookup and the typing; a box that went
    // stale is looked up again.
    await waitFor(async () => {
      const el = await app.session.cmd("POST", "/element", { using: "css selector", value: "textarea.wemi-draft" });
      try {
        await app.session.cmd("POST", `/element/${Object.values(el)[0]}/value`, { text: "What do these tables say?" });
        return true;
      } catch (e) {
        if (/stale element/.test(String(e?.message ?? e))) return false;
        throw e;
      }
    }, { what: "the question typed into the popover" });
    await press(app, "\uE007");
    await waitFor(() => inPopover(app, "const m = [...document.querySelectorAll('.wemi-msg[data-role=ai]')].at(-1); return !!m && m.textContent.includes('They follow the moon.')"), {
      what: "the answer in the popover",
      timeout: 30000,
    });
    assert.equal(await inPopover(app, "return document.querySelectorAll('.wemi-held-file').length"), 0);
    const sent = JSON.stringify(host.ai.requests.at(-1).body.messages);
    assert.match(sent, /Spring tides follow the full and new moon\./);
    assert.match(sent, /Tide tables\.txt/);
    assert.match(sent, /What do these tables say\?/);
  });

  it("Explain my screen sends the picked window with the fixed request", async () => {
    // Back to the free popover, where the action row is.
    await app.session.switchTo(main);
    await undockByOutsideClick(app, input);
    await waitFor(() => inPopover(app, "return !!document.querySelector('[data-layout=free]') && [...document.querySelectorAll('.wemi-actions button')].some((b) => b.textContent.trim() === 'Explain my screen' && !b.disabled)"), {
      what: "Explain my screen ready",
    });
    const before = host.ai.requests.length;
    host.ai.script("anthropic", { text: "That window shows the timetable." });
    await inPopover(app, "[...document.querySelectorAll('.wemi-actions button')].find((b) => b.textContent.trim() === 'Explain my screen').click()");
    // The picker grabs the pointer on the blocking pool; until it does, a click lands on the window below.
    await app.session.switchTo(main);
    await waitFor(
      async () => {
        await input.move(640, 400);
        await input.click();
        return host.ai.requests.length > before;
      },
      { what: "the question with the picked window", timeout: 30000, interval: 300 },
    );
    const last = host.ai.requests.at(-1).body.messages.at(-1);
    const parts = Array.isArray(last.content) ? last.content : [];
    assert.ok(parts.some((p) => p.type === "image" && p.source?.media_type === "image/png"), JSON.stringify(parts.map((p) => p.type)));
    assert.match(JSON.stringify(parts), /Help me with what is in this window\. If there are questions in it, answer them and say briefly why\./);
    await waitFor(() => inPopover(app, "return [...document.querySelectorAll('.wemi-msg[data-role=user]')].some((m) => m.textContent.includes('Image sent, not saved'))"), {
      what: "the sent question marked as carrying an image",
    });
  });
});
