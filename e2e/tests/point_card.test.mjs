// The point card through the real program on a private display: XTest holds Alt+Super over a window of
// known words and lets go in silence, and the card takes the capture itself and opens for typing; the
// trace log holds the hold and the capture.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { holdSecret, launch, switchToSurface, waitFor } from "../lib/harness.mjs";
import { privateDisplay } from "../lib/display.mjs";
import { aiProviders } from "../lib/ai.mjs";
import { standInFor } from "../lib/pki.mjs";

const KEY = "sk-ant-e2e-card";
// The pointer must rest on a word for 320 ms of the program's clock: the gesture under test.
const rest = (ms) => new Promise((r) => setTimeout(r, ms));

describe("the point card", () => {
  let display;
  let host;
  let release;
  let app;
  let input;
  let card;

  before(async () => {
    release = await holdSecret("anthropic_api_key");
    display = await privateDisplay();
    host = await standInFor({ ai: aiProviders({ keys: { anthropic: KEY } }) });
    app = await launch({ display, env: { ...host.env } });
    await app.invoke("secret_set", { key: "anthropic_api_key", value: KEY });
    await display.words({ x: 100, y: 100 });
    input = await display.input();
    card = await switchToSurface(app, "surface=point");
    assert.ok(card, "the card window exists");
    await waitFor(() => app.session.execute("return !!window.__TUVORA_IPC__ && !!document.querySelector('[data-surface=point]')"), { what: "the card's page" });
    await app.session.execute(`window.__heard = []; window.__holds = 0; window.__TUVORA_IPC__.listen("point://hover", (p) => window.__heard.push(p)); window.__TUVORA_IPC__.listen("point://hold-start", () => window.__holds++);`);
  });
  after(async () => {
    await app?.window("main").catch(() => {});
    await app?.invoke("secret_delete", { key: "anthropic_api_key" }).catch(() => {});
    await input?.close();
    await app?.stop();
    await display?.close();
    await host?.close();
    release?.();
  });

  const phase = () => app.session.execute("return document.querySelector('[data-surface=point]')?.dataset.phase ?? null");

  it("a silent hold opens the card for typing after it takes the capture itself", async () => {
    await app.session.switchTo(card);
    await input.move(300, 400);
    // The engine starts with the program's set-up; a chord pressed before it runs is pressed again.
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
    await waitFor(async () => (await phase()) === "listening", { what: "the card listening" });
    await input.move(200, 150);
    await waitFor(() => app.session.execute("return window.__heard.includes('Photosynthesis')"), { what: "the hover on the word" });
    await rest(500);
    await input.up("super");
    await input.up("alt");
    await waitFor(async () => (await phase()) === "typing", { what: "the card open for typing" });
    assert.equal(await app.session.execute("return document.querySelector('.point-card-title').textContent"), "Ask about this");
    const log = readFileSync(join(app.home.env.XDG_DATA_HOME, "com.marvosten.tuvora", "logs", "point.log"), "utf8");
    assert.match(log, / hold ask screen=true\n/);
    // Whether the rest on the word counted is the point test's subject; here the capture is enough.
    assert.match(log, / capture ok action=ask said=0w words=\d+ anchors=end(,rested)? app=Words \d+ms\n/);
  });
});
