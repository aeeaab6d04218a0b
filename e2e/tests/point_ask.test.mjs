// Asking about what the student points at, through the real program on a private display: XTest
// holds Alt+Super over a window of known words, the card takes the capture, the main window asks the
// Anthropic stand-in with the screen's description and images, and the streamed answer is read into
// sentences and marks placed on the word in screen points.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { holdSecret, launch, waitFor } from "../lib/harness.mjs";
import { privateDisplay } from "../lib/display.mjs";
import { aiProviders } from "../lib/ai.mjs";
import { standInFor } from "../lib/pki.mjs";

const KEY = "sk-ant-e2e-point";
// The pointer must stay on a word for 320 ms of the program's clock to count as resting on it: this
// wait is the gesture under test, not a race.
const rest = (ms) => new Promise((r) => setTimeout(r, ms));

describe("asking about a capture", () => {
  let display;
  let host;
  let release;
  let app;
  let input;
  let main;
  let card;

  before(async () => {
    release = await holdSecret("anthropic_api_key");
    display = await privateDisplay();
    host = await standInFor({ ai: aiProviders({ keys: { anthropic: KEY } }) });
    app = await launch({ display, env: { ...host.env } });
    main = await app.session.windowHandle();
    await app.invoke("secret_set", { key: "anthropic_api_key", value: KEY });
    await waitFor(() => app.session.execute("return !!window.__TUVORA_TEST__?.askAssistant && !!window.__TUVORA_TEST__?.point"), {
      what: "the turn and the point helpers on the window",
    });
    await display.words({ x: 100, y: 100 });
    input = await display.input();
    for (const handle of await app.session.windowHandles()) {
      await app.session.switchTo(handle);
      if ((await app.session.execute("return location.search")).includes("surface=point")) card = handle;
    }
    assert.ok(card, "the card window exists");
    await app.session.switchTo(card);
    await waitFor(() => app.session.execute("return !!window.__TUVORA_IPC__"), { what: "the card's bridge" });
    await app.session.execute(`
      window.__heard = [];
      for (const name of ["point://hold-end", "point://hover"]) window.__TUVORA_IPC__.listen(name, (p) => window.__heard.push([name, p]));
    `);
  });
  after(async () => {
    await app?.invoke("secret_delete", { key: "anthropic_api_key" }).catch(() => {});
    await input?.close();
    await app?.stop();
    await display?.close();
    await host?.close();
    release?.();
  });

  const heard = (name) => app.session.execute(`return window.__heard.filter((e) => e[0] === ${JSON.stringify(name)});`);

  // Holds the chord over a word until the card hears the word, and lets go there.
  async function holdOver(x, y, word) {
    await app.session.switchTo(card);
    const ended = (await heard("point://hold-end")).length;
    await input.move(x, y);
    await input.down("alt");
    await input.down("super");
    await waitFor(async () => (await heard("point://hover")).some((e) => e[1] === word), { what: `the hover on ${word}` });
    await rest(500);
    await input.up("super");
    await input.up("alt");
    await waitFor(async () => (await heard("point://hold-end")).length > ended, { what: "hold-end" });
    return app.invoke("point_capture");
  }

  it("asks with the screen fenced and the images, and reads the answer into marks on the word", async () => {
    const shot = await holdOver(200, 150, "Photosynthesis");
    const word = shot.words.find((w) => w.text === "Photosynthesis");
    assert.ok(word, JSON.stringify(shot.words.map((w) => w.text)));

    await app.session.switchTo(main);
    const context = await app.session.execute(
      "return window.__TUVORA_TEST__.point.describeCapture({ words: args[0].words, anchors: args[0].anchors, image: args[0].frame.image, closeUp: args[0].closeUp !== null, app: args[0].app, typed: false });",
      shot,
    );
    assert.match(context, /^App: Words\nImage 2 is a close-up centred on the pointer\.\nAnchors:\na1 where the pointer was when they let go, at g \d+,\d+, on t\d+ "Photosynthesis"/);
    assert.match(context, new RegExp(`\\nt${word.id}(-t\\d+)? "Photosynthesis`));

    const answer = `@mark circle t${word.id}\nPhotosynthesis is how plants make food, e.g. sugar.\n@mark underline t${word.id}\nIt runs on light. Want an example?`;
    host.ai.script("anthropic", { text: answer, chunk: 7 });
    const images = [shot.image, shot.closeUp].map((data) => ({ media_type: "image/jpeg", data }));
    const { result, error } = await app.session.run(
      "return await window.__TUVORA_TEST__.askAssistant(args[0]);",
      { messages: [{ role: "user", content: "What is this?" }], mode: "quick", images, point: { context }, fence: "0123456789abcdef" },
    );
    assert.equal(error, undefined, JSON.stringify(error));
    assert.equal(result.text, answer);

    const sent = host.ai.of("anthropic").at(-1).body;
    const blocks = sent.messages.at(-1).content;
    assert.deepEqual(blocks.filter((b) => b.type === "image").length, 2);
    const text = blocks.filter((b) => b.type === "text").map((b) => b.text).join("\n");
    assert.ok(text.includes("The student is pointing at something on their screen and asking you about it."), text);
    // The description is outside material: inside this request's fence, after its explanation.
    assert.ok(text.includes(`<<<SCREEN 0123456789abcdef\n${context}\nSCREEN 0123456789abcdef>>>`), text);

    const steps = await app.session.execute("return window.__TUVORA_TEST__.point.splitAnswer(args[0], true);", result.text);
    assert.deepEqual(steps.map((s) => s.text), ["Photosynthesis is how plants make food, e.g. sugar.", "It runs on light.", "Want an example?"]);
    const marks = await app.session.execute("return window.__TUVORA_TEST__.point.marksForStep(args[0], args[1]);", steps[0], shot);
    assert.equal(marks.length, 1);
    const [circle] = marks;
    assert.equal(circle.kind, "circle");
    // The word's box in screen points, padded by 6, lies inside the words window at (100, 100).
    const f = shot.frame;
    const sx = f.window.w / f.image.w;
    assert.ok(Math.abs(circle.rect.x - (f.window.x + word.box.x * sx - 6)) < 0.01, JSON.stringify({ circle, word, f }));
    assert.ok(circle.rect.x >= 100 - 6 && circle.rect.y >= 100 - 6, JSON.stringify(circle));
    assert.equal((await app.session.execute("return window.__TUVORA_TEST__.point.stripDirectives(args[0]);", answer)).includes("@mark"), false);
  });
});
