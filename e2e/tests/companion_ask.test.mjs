// A question asked from a companion window goes to the assistant in "main", and the chat comes back
// to the companion windows as it streams: driven from the popover's page the way the popover and the
// point card send their questions.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { waitFor } from "../lib/harness.mjs";
import { aiReady, launchWithKey } from "../lib/ai.mjs";
import { privateDisplay } from "../lib/display.mjs";

const KEY = "sk-ant-e2e-companion";

describe("asking Wemi from a companion window", () => {
  let display;
  let host;
  let app;
  let main;
  let close;

  before(async () => {
    display = await privateDisplay({ screen: "1280x800x24" });
    ({ app, host, main, close } = await launchWithKey({ key: KEY, display }));
    const ready = () => aiReady(app);
    await ready();
    // The status read at start saw no key yet.
    await app.reload();
    await ready();
  });

  after(async () => {
    await close?.();
    await display?.close();
  });

  async function inPopover(script, ...args) {
    await app.window("wemi-popover");
    return app.session.run(script, ...args);
  }

  it("answers a popover's question in main's chat and publishes it back as it streams", async () => {
    host.ai.script("anthropic", { text: ["Prospect theory says ", "losses loom larger than gains."] });
    await inPopover("window.__chats = []; window.__said = []; window.__TUVORA_IPC__.listen('wemi://chat', (p) => window.__chats.push(p)); window.__TUVORA_IPC__.listen('wemi://said', (p) => window.__said.push(p)); return 1");
    await inPopover("return await window.__TUVORA_IPC__.invoke('plugin:event|emit', { event: 'wemi://question', payload: { text: 'What is prospect theory?' } });");
    const done = await waitFor(
      async () => {
        const chats = await app.session.execute("return window.__chats");
        const lastChat = chats.at(-1);
        const answer = lastChat?.messages.find((m) => m.role === "ai");
        return answer && !answer.streaming && lastChat.pending === null ? lastChat : null;
      },
      { what: "the finished answer on the popover", timeout: 60000 },
    );
    assert.deepEqual(
      done.messages.map((m) => [m.role, m.text]),
      [
        ["user", "What is prospect theory?"],
        ["ai", "Prospect theory says losses loom larger than gains."],
      ],
    );
    assert.equal(done.live, true);
    // While it ran, the companion windows were told Wemi was working.
    const chats = await app.session.execute("return window.__chats");
    assert.ok(chats.some((c) => c.pending !== null), "a working snapshot");
    assert.deepEqual(await app.session.execute("return window.__said"), []);
    const asked = host.ai.requests.at(-1);
    assert.equal(asked.route, "anthropic");
    assert.match(JSON.stringify(asked.body.messages.at(-1)), /What is prospect theory\?/);
    await app.session.switchTo(main);
  });
});
