// Asking about what the student points at, through the real program on a private display: XTest
// holds Alt+Super over a window of known words, the card takes the capture, the main window asks the
// Anthropic stand-in with the screen's description and images, and the streamed answer is read into
// sentences and marks placed on the word in screen points; the overlay then draws them over the
// window, lets clicks through, catches a lasso while the keys are held, and point_end takes it all away.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { holdSecret, launch, switchToSurface, waitFor } from "../lib/harness.mjs";
import { privateDisplay } from "../lib/display.mjs";
import { aiProviders } from "../lib/ai.mjs";
import { standInFor } from "../lib/pki.mjs";

const KEY = "sk-ant-e2e-point";
// The pointer must stay on a word for 320 ms of the program's clock to count as resting on it: this
// wait is the gesture under test, not a race.
const rest = (ms) => new Promise((r) => setTimeout(r, ms));

// A binary PPM as written by the XTest driver's "shot".
function readPpm(path) {
  const b = readFileSync(path);
  const fields = [];
  let i = 0;
  while (fields.length < 4) {
    let f = "";
    while (b[i] !== 0x0a && b[i] !== 0x20) f += String.fromCharCode(b[i++]);
    i++;
    fields.push(f);
  }
  const w = Number(fields[1]);
  const data = b.subarray(i);
  return { w, h: Number(fields[2]), at: (x, y) => [...data.subarray((y * w + x) * 3, (y * w + x) * 3 + 3)] };
}
// The overlay's red ink (216, 59, 78), also where its white halo softens it.
const inky = ([r, g, b]) => r > 160 && g < 120 && b < 140 && r - g > 80;

// Under a compositor (xcompmgr) the overlay blends over the screen and captures read windows' own
// pixels; without one (plain Xvfb) the panel is cut to the pixels it painted and grabs the pointer to
// catch a lasso.
for (const compositor of [true, false])
describe(`asking about a capture${compositor ? " under a compositor" : " without a compositor"}`, () => {
  let display;
  let host;
  let release;
  let app;
  let input;
  let main;
  let card;
  let dir;
  let circle;
  let sentence;

  before(async () => {
    release = await holdSecret("anthropic_api_key");
    dir = mkdtempSync(join(tmpdir(), "tuvora-point-"));
    display = await privateDisplay({ compositor });
    host = await standInFor({ ai: aiProviders({ keys: { anthropic: KEY } }) });
    app = await launch({ display, env: { ...host.env } });
    main = await app.session.windowHandle();
    await app.invoke("secret_set", { key: "anthropic_api_key", value: KEY });
    await waitFor(() => app.session.execute("return !!window.__TUVORA_TEST__?.askAssistant && !!window.__TUVORA_TEST__?.point"), {
      what: "the turn and the point helpers on the window",
    });
    await display.words({ x: 100, y: 100 });
    input = await display.input();
    card = await switchToSurface(app, "surface=point");
    assert.ok(card, "the card window exists");
    await app.session.switchTo(card);
    // These tests take the capture and ask through the test hooks themselves. The card's own page would
    // take the capture first when a hold ends, so its window shows a page without the card's logic
    // (the window, and what it may call, stay the card's).
    await app.session.execute("location.replace(location.pathname + '?surface=popover'); return 1");
    await waitFor(() => app.session.execute("return !!window.__TUVORA_IPC__ && !!document.querySelector('[data-surface=popover]')"), { what: "the card's window without the card" });
    await app.session.execute(`
      window.__heard = [];
      for (const name of ["point://hold-start", "point://hold-end", "point://hover", "point://circled"]) window.__TUVORA_IPC__.listen(name, (p) => window.__heard.push([name, p]));
    `);
  });
  after(async () => {
    // Only main may delete a secret, and the tests leave the session on the point card's window.
    await app?.window("main").catch(() => {});
    await app?.invoke("secret_delete", { key: "anthropic_api_key" }).catch(() => {});
    await input?.close();
    await app?.stop();
    await display?.close();
    await host?.close();
    release?.();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  // What the screen shows in a rectangle (a copy goes to TUVORA_E2E_SHOTS when set, to be looked at).
  let shots = 0;
  async function grab(r, name) {
    const path = join(dir, `shot-${shots++}.ppm`);
    await input.shot(r, path);
    if (name && process.env.TUVORA_E2E_SHOTS) await input.shot(r, join(process.env.TUVORA_E2E_SHOTS, `${name}.png`));
    return readPpm(path);
  }
  function inkIn(img) {
    let n = 0;
    for (let y = 0; y < img.h; y++) for (let x = 0; x < img.w; x++) if (inky(img.at(x, y))) n++;
    return n;
  }

  const heard = (name) => app.session.execute(`return window.__heard.filter((e) => e[0] === ${JSON.stringify(name)});`);

  // Holds the chord over a word until the card hears the word, and lets go there.
  async function holdOver(x, y, word) {
    await app.session.switchTo(card);
    const ended = (await heard("point://hold-end")).length;
    const started = (await heard("point://hold-start")).length;
    // The hold starts on the window's empty lower part, so the face beside the pointer covers no
    // word while the window is read ahead of need.
    await input.move(300, 400);
    await input.down("alt");
    await input.down("super");
    await waitFor(async () => (await heard("point://hold-start")).length > started, { what: "hold-start" });
    await input.move(x, y);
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
      "return window.__TUVORA_TEST__.point.describeCapture({ words: arguments[0].words, anchors: arguments[0].anchors, image: arguments[0].frame.image, closeUp: arguments[0].closeUp !== null, app: arguments[0].app, typed: false });",
      shot,
    );
    const view = shot.closeUp ? "Image 2 is a close-up centred on the pointer\\." : "There is no close-up, only image 1\\.";
    assert.match(context, new RegExp(`^App: Words\\n${view}\\nAnchors:\\na1 where the pointer was when they let go, at g \\d+,\\d+, on t\\d+ "Photosynthesis"`));
    assert.match(context, new RegExp(`\\nt${word.id}(-t\\d+)? "Photosynthesis`));

    const answer = `@mark circle t${word.id}\nPhotosynthesis is how plants make food, e.g. sugar.\n@mark underline t${word.id}\nIt runs on light. Want an example?`;
    host.ai.script("anthropic", { text: answer, chunk: 7 });
    const images = [shot.image, shot.closeUp].filter(Boolean).map((data) => ({ media_type: "image/jpeg", data }));
    const { result, error } = await app.session.run(
      "return await window.__TUVORA_TEST__.askAssistant(args[0]);",
      { messages: [{ role: "user", content: "What is this?" }], mode: "quick", images, point: { context }, fence: "0123456789abcdef" },
    );
    assert.equal(error, undefined, JSON.stringify(error));
    assert.equal(result.text, answer);

    const sent = host.ai.of("anthropic").at(-1).body;
    const blocks = sent.messages.at(-1).content;
    assert.equal(blocks.filter((b) => b.type === "image").length, images.length);
    const text = blocks.filter((b) => b.type === "text").map((b) => b.text).join("\n");
    assert.ok(text.includes("The student is pointing at something on their screen and asking you about it."), text);
    // The description is outside material: inside this request's fence, after its explanation.
    assert.ok(text.includes(`<<<SCREEN 0123456789abcdef\n${context}\nSCREEN 0123456789abcdef>>>`), text);

    const steps = await app.session.execute("return window.__TUVORA_TEST__.point.splitAnswer(arguments[0], true);", result.text);
    assert.deepEqual(steps.map((s) => s.text), ["Photosynthesis is how plants make food, e.g. sugar.", "It runs on light.", "Want an example?"]);
    const marks = await app.session.execute("return window.__TUVORA_TEST__.point.marksForStep(arguments[0], arguments[1]);", steps[0], shot);
    assert.equal(marks.length, 1);
    [circle] = marks;
    sentence = steps[0].text;
    assert.equal(circle.kind, "circle");
    // The word's box in screen points, padded by 6, lies inside the words window at (100, 100).
    const f = shot.frame;
    const sx = f.window.w / f.image.w;
    assert.ok(Math.abs(circle.rect.x - (f.window.x + word.box.x * sx - 6)) < 0.01, JSON.stringify({ circle, word, f }));
    assert.ok(circle.rect.x >= 100 - 6 && circle.rect.y >= 100 - 6, JSON.stringify(circle));
    assert.equal((await app.session.execute("return window.__TUVORA_TEST__.point.stripDirectives(arguments[0]);", answer)).includes("@mark"), false);
  });

  it("draws the circle round the word over the window, lets clicks through, and point_end clears it", async () => {
    assert.ok(circle, "the asking test placed the circle");
    // The card's page drives the overlay, as the surface does.
    await app.session.switchTo(card);
    const r = circle.rect;
    const highlight = { kind: "highlight", rect: { x: 130, y: 190, w: 120, h: 30 }, from: null, to: null, text: null };
    await app.invoke("point_marks", { marks: [circle, highlight], dim: false });
    await app.invoke("point_face_near", { near: r });
    await app.invoke("point_caption", { text: sentence, tone: "said" });
    await app.invoke("point_face", { state: "speaking", level: 0.5 });
    const around = { x: r.x - 12, y: r.y - 12, w: r.w + 24, h: r.h + 24 };
    // The loop draws itself round the word: in the end there is ink on both sides of the padded box.
    const sides = (img) => {
      let left = 0;
      let right = 0;
      for (let y = 0; y < img.h; y++)
        for (let x = 0; x < img.w; x++)
          if (inky(img.at(x, y))) {
            if (x < 16) left++;
            if (x >= img.w - 16) right++;
          }
      return { left, right };
    };
    await waitFor(
      async () => {
        const { left, right } = sides(await grab(around));
        return left > 3 && right > 3;
      },
      { what: "the circle round the word" },
    );
    await grab(around, "point-circle");
    // A highlight is a faint fill: blended over the page under a compositor, and left out of the
    // panel's shape without one (it is painted below half opacity).
    const faint = (await grab({ x: 240, y: 215, w: 2, h: 2 })).at(0, 0);
    if (compositor) assert.ok(faint[0] > 235 && faint[1] > 190 && faint[1] < 225 && faint[2] > 195 && faint[2] < 230, JSON.stringify(faint));
    else assert.deepEqual(faint, [255, 255, 255]);
    // Without a compositor the panel shows only what it painted: the window's own white page shows
    // around the marks, not a black sheet.
    const page = await grab({ x: 660, y: 400, w: 40, h: 40 }, "point-screen");
    for (const [x, y] of [[0, 0], [20, 20], [39, 39]]) assert.deepEqual(page.at(x, y), [255, 255, 255], `pixel ${x},${y}`);
    await grab({ x: r.x - 60, y: r.y - 120, w: 520, h: 300 }, "point-face-caption");

    // The card goes 56 points right of the word, level with it, and shows above the overlay.
    await app.invoke("point_card", { near: r, w: 380, h: 220, focus: false });
    const want = JSON.stringify([Math.round(r.x + r.w + 56), Math.round(r.y), 380, 220]);
    await waitFor(async () => JSON.stringify(await app.session.execute("return [screenX, screenY, outerWidth, outerHeight];")) === want, {
      what: `the card at ${want}`,
    });
    await grab({ x: 0, y: 0, w: 1280, h: 800 }, "point-card");

    // A click away from the marks goes through the panel to the window below.
    await input.move(690, 440);
    await input.click();
    await waitFor(() => display.clicks().some(([x, y]) => x === 690 && y === 440), { what: "the click on the window" });

    await app.invoke("point_end");
    await waitFor(async () => inkIn(await grab(around)) === 0, { what: "the marks gone" });
  });

  it("catches a drag as a lasso while the keys are held", async () => {
    await app.session.switchTo(card);
    const started = (await heard("point://hold-start")).length;
    await input.move(150, 300);
    await input.down("alt");
    await input.down("super");
    await waitFor(async () => (await heard("point://hold-start")).length > started, { what: "hold-start" });
    await waitFor(
      async () => {
        await input.drag([150, 300], [420, 360]);
        return (await heard("point://circled")).length > 0;
      },
      { what: "point://circled" },
    );
    await input.up("super");
    await input.up("alt");
    await app.invoke("point_end");
  });
});
