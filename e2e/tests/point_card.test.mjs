// The point card through the real program on a private display: XTest holds Alt+Super over a window of
// known words and lets go in silence, and the card takes the capture itself and opens for typing; a
// typed question goes through the main window's assistant to the AI stand-in and the answer plays on
// the card with its offer, "Yes" asks again, and Close ends it all. A point action stored in the
// settings, held with its own keys, asks that action's own question. With the test microphone, a
// question said during a hold is heard through the speech layer, asked as spoken and answered on the
// card, which has no voice to read it with. The trace log follows each step.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { clickText, holdSecret, launch, makeHome, press, savePictures, switchToSurface, waitFor } from "../lib/harness.mjs";
import { privateDisplay } from "../lib/display.mjs";
import { aiProviders } from "../lib/ai.mjs";
import { standInFor } from "../lib/pki.mjs";
import { contentWords, spokenWav } from "../lib/speech.mjs";

const KEY = "sk-ant-e2e-card";
// The pointer must rest on a word for 320 ms of the program's clock: the gesture under test.
const rest = (ms) => new Promise((r) => setTimeout(r, ms));
// The explain action as the student changed it in the settings: its own name and question on Ctrl+Alt.
const EXPLAIN = { id: "explain", name: "Gardener", keys: "ctrl+opt", prompt: "Tell me about this as a gardener would.", speak: "auto" };
const ACTIONS = [{ id: "ask", name: "Ask", keys: "opt+cmd", prompt: "", speak: "auto" }, EXPLAIN];

// The program with its card window on a private display of known words, the AI stand-in behind the main
// window's assistant (its own key in the keyring) and `actions` stored in the settings; `env(home)` adds
// to the program's environment. The card's page counts the holds and keeps the hovered words.
async function startCard({ actions = null, env = () => ({}) } = {}) {
  const t = { release: await holdSecret("anthropic_api_key") };
  t.close = async () => {
    await t.app?.window("main").catch(() => {});
    await t.app?.invoke("secret_delete", { key: "anthropic_api_key" }).catch(() => {});
    await t.input?.close();
    await t.app?.stop();
    await t.display?.close();
    await t.host?.close();
    t.release();
  };
  try {
    t.display = await privateDisplay();
    t.host = await standInFor({ ai: aiProviders({ keys: { anthropic: KEY } }) });
    const home = makeHome();
    if (actions) {
      const data = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
      mkdirSync(data, { recursive: true });
      writeFileSync(join(data, "settings.json"), JSON.stringify({ wemiPointActions: JSON.stringify(actions) }));
    }
    const app = (t.app = await launch({ display: t.display, home, env: { ...t.host.env, ...env(home) } }));
    await app.invoke("secret_set", { key: "anthropic_api_key", value: KEY });
    // The main window read the AI status at start, before the key was there.
    await app.reload();
    await waitFor(() => app.session.execute("return !!window.__TUVORA_TEST__?.askAssistant"), { what: "the main window's assistant" });
    await t.display.words({ x: 100, y: 100 });
    t.input = await t.display.input();
    t.card = await switchToSurface(app, "surface=point");
    assert.ok(t.card, "the card window exists");
    await waitFor(() => app.session.execute("return !!window.__TUVORA_IPC__ && !!document.querySelector('[data-surface=point]')"), { what: "the card's page" });
    await app.session.execute(`window.__heard = []; window.__holds = 0; window.__TUVORA_IPC__.listen("point://hover", (p) => window.__heard.push(p)); window.__TUVORA_IPC__.listen("point://hold-start", () => window.__holds++);`);
    return t;
  } catch (e) {
    await t.close();
    throw e;
  }
}

// Presses Alt+Super on the card's display until a hold starts: the engine starts with the program's
// set-up, and a chord pressed before it runs is pressed again.
async function firstHold({ app, input }) {
  await waitFor(
    async () => {
      await input.down("alt");
      await input.down("super");
      const started = await waitFor(async () => (await app.session.execute("return window.__holds")) > 0, { what: "hold-start", timeout: 2000 }).then(
        () => true,
        () => false,
      );
      if (!started) {
        await input.up("super");
        await input.up("alt");
      }
      return started;
    },
    { what: "a hold to start", timeout: 40000 },
  );
}

const phaseOf = (app) => app.session.execute("return document.querySelector('[data-surface=point]')?.dataset.phase ?? null");
const pointLog = (app) => readFileSync(join(app.home.env.XDG_DATA_HOME, "com.marvosten.tuvora", "logs", "point.log"), "utf8");
const textsOf = (app, selector) => app.session.execute("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", selector);
// The text blocks and the number of images of the last question the stand-in was asked.
function lastAskedOf(host) {
  const blocks = host.ai.of("anthropic").at(-1).body.messages.at(-1).content;
  return { text: blocks.filter((b) => b.type === "text").map((b) => b.text).join("\n"), images: blocks.filter((b) => b.type === "image").length };
}

describe("the point card", () => {
  let t;
  let app;
  let input;
  let card;
  let host;

  before(async () => {
    t = await startCard({ actions: ACTIONS });
    ({ app, input, card, host } = t);
  });
  after(() => t?.close());

  const phase = () => phaseOf(app);
  const log = () => pointLog(app);
  const texts = (selector) => textsOf(app, selector);
  const lastAsked = () => lastAskedOf(host);
  // Holds `keys` from the window's empty lower part, rests on the word and lets go in silence.
  async function holdOver(keys) {
    await app.session.switchTo(card);
    const holds = await app.session.execute("return window.__holds");
    await input.move(300, 400);
    for (const k of keys) await input.down(k);
    await waitFor(async () => (await app.session.execute("return window.__holds")) > holds, { what: "hold-start" });
    const heard = await app.session.execute("return window.__heard.length");
    await input.move(200, 150);
    await waitFor(() => app.session.execute("return window.__heard.slice(arguments[0]).includes('Photosynthesis')", heard), { what: "the hover on the word" });
    await rest(500);
    for (const k of [...keys].reverse()) await input.up(k);
  }

  it("a silent hold opens the card for typing after it takes the capture itself", async () => {
    await app.session.switchTo(card);
    await input.move(300, 400);
    await firstHold(t);
    await waitFor(async () => (await phase()) === "listening", { what: "the card listening" });
    await input.move(200, 150);
    await waitFor(() => app.session.execute("return window.__heard.includes('Photosynthesis')"), { what: "the hover on the word" });
    await rest(500);
    await input.up("super");
    await input.up("alt");
    await waitFor(async () => (await phase()) === "typing", { what: "the card open for typing" });
    assert.equal(await app.session.execute("return document.querySelector('.point-card-title').textContent"), "Ask about this");
    assert.match(log(), / hold ask screen=true\n/);
    // Whether the rest on the word counted is the point test's subject; here the capture is enough.
    assert.match(log(), / capture ok action=ask said=0w words=\d+ anchors=end(,rested)? app=Words \d+ms\n/);
  });

  it("answers a typed question on the card, asks again with Yes, and Close takes the card away", async () => {
    assert.equal(await phase(), "typing", "the silent hold left the card open for typing");
    // The page fills the shown card: full width and counted as visible, so it can be read and used.
    await waitFor(async () => JSON.stringify(await app.session.execute("return [innerWidth, document.visibilityState]")) === '[380,"visible"]', {
      what: "the page at the card's width, visible",
    });
    // The glow and the grain lie behind the content: the header starts at the card's top padding.
    assert.equal(await app.session.execute("return document.querySelector('.point-card-head').offsetTop"), 16);
    const answer = "@mark circle a1\nPhotosynthesis is how plants turn light into sugar.\nIt happens in the leaves. Want an example?";
    host.ai.script("anthropic", { text: answer, chunk: 7 }, { text: "Here is one: a leaf in the sun makes sugar all day." });
    const before = host.ai.of("anthropic").length;
    await app.session.execute("document.querySelector('.point-card-input').focus()");
    await press(app, "What does this word mean?");
    await clickText(app, ".point-card-button", "Ask");
    await waitFor(async () => (await phase()) === "done", { what: "the answer played on the card", timeout: 30000 });
    assert.equal(host.ai.of("anthropic").length, before + 1);

    // The main window's assistant asked with the point instructions, the screen naming the word and
    // the pictures: on the own-key route the close-up goes along whenever the capture has one.
    const asked = lastAsked();
    assert.ok(asked.text.includes("What does this word mean?"), asked.text);
    assert.ok(asked.text.includes("The student is pointing at something on their screen and asking you about it."), asked.text);
    assert.match(asked.text, /t\d+(-t\d+)? "Photosynthesis/);
    assert.equal(asked.images, asked.text.includes("Image 2 is a close-up") ? 2 : 1, asked.text);

    assert.deepEqual(await texts(".point-card-answer p"), ["Photosynthesis is how plants turn light into sugar.", "It happens in the leaves."]);
    assert.equal((await texts(".point-card-offer span"))[0], "Want an example?");
    assert.equal(await app.session.execute("return document.documentElement.dataset.theme"), "dark");
    assert.match(log(), new RegExp(` sent (p\\w+) action=ask typed=true voice=false images=${asked.images} words=\\d+ anchors=\\d+ own=false\n`));
    assert.match(log(), / answered p\w+ steps=3 marks=1 spoken=false ms=\d+\n/);
    // The card keeps the dark theme whatever the page is asked for.
    await savePictures(app, ".point-card", "point-card-answer");
    await app.session.execute("document.documentElement.dataset.theme = 'light'");
    await waitFor(async () => (await app.session.execute("return document.documentElement.dataset.theme")) === "dark", { what: "the card dark again" });

    await clickText(app, ".point-card-offer .point-card-button", "Yes");
    await waitFor(async () => (await texts(".point-card-answer p")).includes("Here is one: a leaf in the sun makes sugar all day."), {
      what: "the answer to Yes",
      timeout: 30000,
    });
    await waitFor(async () => (await phase()) === "done", { what: "the second answer finished" });
    assert.ok(lastAsked().text.includes("Yes, please."), lastAsked().text);
    assert.deepEqual(await texts(".point-card-crumbs button"), ["What does this word"]);
    await savePictures(app, ".point-card", "point-card-follow-up");

    await clickText(app, ".point-card-button", "Close");
    await waitFor(async () => (await phase()) === "idle", { what: "the card reset" });
    await waitFor(async () => (await app.invoke("test_window", { label: "wemi-point" })).visible === false, { what: "the card window hidden" });
    assert.equal((log().match(/ answered p\w+ /g) ?? []).length, 2);
  });

  it("asks a stored action's own question when its keys are held", async () => {
    host.ai.script("anthropic", { text: "@mark underline a1\nA gardener would say the leaf is cooking with sunlight." });
    const before = host.ai.of("anthropic").length;
    await holdOver(["ctrl", "alt"]);
    await waitFor(() => host.ai.of("anthropic").length > before, { what: "the action's question asked" });
    const asked = lastAsked();
    assert.ok(asked.text.includes(EXPLAIN.prompt), asked.text);
    await waitFor(async () => (await phase()) === "done", { what: "the answer on the card", timeout: 30000 });
    assert.deepEqual(await texts(".point-card-answer p"), ["A gardener would say the leaf is cooking with sunlight."]);
    assert.match(log(), / hold explain screen=true\n/);
    assert.match(log(), / capture ok action=explain said=0w /);
    assert.match(log(), / sent p\w+ action=explain typed=true voice=false /);
    await savePictures(app, ".point-card", "point-card-action");
    await press(app, ["\uE00C"]);
    await waitFor(async () => (await phase()) === "idle", { what: "Escape resets the card" });
  });

  it("lets the card's window read the settings and the route, and write neither", async () => {
    await app.session.switchTo(card);
    assert.equal(typeof (await app.invoke("settings_defaults")).wemiPointSpeak, "string");
    assert.equal((await app.invoke("ai_route")).kind, "own_key");
    const rid = await app.invoke("plugin:store|load", { path: "settings.json", options: { autoSave: false } });
    assert.deepEqual(await app.invoke("plugin:store|get", { rid, key: "wemiPointActions" }), [JSON.stringify(ACTIONS), true]);
    for (const [cmd, args] of [
      ["plugin:store|set", { rid, key: "wemiPointSpeak", value: "always" }],
      ["plugin:store|delete", { rid, key: "wemiPointActions" }],
      ["plugin:store|save", { rid }],
      ["ai_provider_select", { provider: "openai" }],
    ]) {
      await assert.rejects(app.invoke(cmd, args), new RegExp(`${cmd.replace("|", "\\|")} not allowed on window "wemi-point"`), cmd);
    }
  });
});

// The test microphone says the spoken fixture from the start of each session, so a hold begun with it
// hears the first sentence. No voice pack is downloaded in a fresh home: the card cannot read aloud.
describe("a spoken question on the point card", () => {
  let t;

  before(async () => {
    t = await startCard({ env: (home) => ({ TUVORA_TEST_MIC_WAV: spokenWav(home.home).file }) });
  });
  after(() => t?.close());

  it("hears a question said during a hold, asks it as spoken, and shows the answer without reading it aloud", async () => {
    const { app, input, host } = t;
    const words = contentWords();
    const found = (text) => words.filter((w) => text.toLowerCase().split(/\s+/).includes(w));
    assert.equal((await app.invoke("voice_status")).ready, false, "no voice in a fresh home");
    host.ai.script("anthropic", { text: "@mark circle a1\nStudents read about photosynthesis in the book.\nIt is how a leaf makes sugar from light." });
    const before = host.ai.of("anthropic").length;

    await input.move(300, 400);
    await firstHold(t);
    await waitFor(async () => (await phaseOf(app)) === "listening", { what: "the card listening" });
    await input.move(200, 150);
    // Live recognition runs at its own pace: the question counts as heard once two of its words are.
    let heard = "";
    await waitFor(
      async () => {
        heard = await app.session.execute("return document.querySelector('.point-card-heard')?.textContent ?? ''");
        return found(heard).length >= 2;
      },
      { what: "the spoken question heard on the card", timeout: 30000, interval: 250 },
    ).catch((e) => assert.fail(`${e.message}; heard: ${JSON.stringify(heard)}`));
    await input.up("super");
    await input.up("alt");

    await waitFor(() => host.ai.of("anthropic").length > before, { what: "the spoken question asked", timeout: 30000 });
    await waitFor(async () => (await phaseOf(app)) === "done", { what: "the answer on the card", timeout: 30000 });
    // Asked as spoken, not typed: the words heard by the time the keys went up. The recogniser may
    // still revise what it heard before then (on a busy machine its last pass can turn "students" and
    // "book" into near-sounding words), so one of the spoken words is what must be there.
    const question = (await textsOf(app, ".point-card-question"))[0]?.replace(/^“|”$/g, "") ?? "";
    assert.ok(found(question).length >= 1, question);
    const asked = lastAskedOf(host);
    assert.ok(asked.text.includes(question), asked.text);
    assert.ok(asked.text.includes("The student is pointing at something on their screen and asking you about it."), asked.text);
    const title = await app.session.execute("return document.querySelector('.point-card-title').textContent");
    assert.ok(title && question.startsWith(title.replace(/…$/, "")), title);
    assert.deepEqual(await textsOf(app, ".point-card-answer p"), ["Students read about photosynthesis in the book.", "It is how a leaf makes sugar from light."]);

    const said = Number(pointLog(app).match(/ capture ok action=ask said=(\d+)w /)?.[1]);
    assert.ok(said >= 2, pointLog(app));
    // With no voice the answer plays on the card at reading pace, and no reply is listened for.
    assert.match(pointLog(app), / sent p\w+ action=ask typed=false voice=false images=\d words=\d+ anchors=\d+ own=false\n/);
    assert.match(pointLog(app), / answered p\w+ steps=2 marks=1 spoken=false ms=\d+\n/);
    await savePictures(app, ".point-card", "point-card-spoken");

    await clickText(app, ".point-card-button", "Close");
    await waitFor(async () => (await phaseOf(app)) === "idle", { what: "the card reset" });
    assert.doesNotMatch(pointLog(app), / talk back /);
  });
});
