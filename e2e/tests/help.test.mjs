// Help messages, the Anthropic key check and the tutorial video through the real program, against the
// shared stand-ins for Anthropic (e2e/lib/ai.mjs) and the maker's server and site (e2e/lib/maker.mjs).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import { holdSecret, launch } from "../lib/harness.mjs";
import { aiProviders } from "../lib/ai.mjs";
import { makerServer } from "../lib/maker.mjs";
import { standInFor } from "../lib/pki.mjs";

const VIDEO_PATH = "/media/tuvora-tutorial-v13.mp4";

describe("help, key check and tutorial", () => {
  let host;
  let release;
  let app;
  let seen;
  const video = randomBytes(700 * 1024);
  const digest = createHash("sha256").update(video).digest("hex");

  before(async () => {
    release = await holdSecret("anthropic_api_key");
    host = await standInFor({
      ai: aiProviders({ keys: { anthropic: "sk-ant-e2e" }, models: { anthropic: ["claude-e2e-1", "claude-e2e-2"] } }),
      maker: makerServer({ files: { [VIDEO_PATH]: video } }),
    });
    seen = host.seen;
    app = await launch({
      env: {
        ...host.env,
        TUVORA_TEST_TUTORIAL: `${video.length}:${digest}`,
      },
    });
  });

  after(async () => {
    await app?.stop();
    await host?.close();
    release?.();
  });

  it("answers the help details with the version first", async () => {
    // The key order is read inside the page: WebDriver does not keep it on the way back.
    const keys = await app.session.run(
      `return Object.keys(await window.__TUVORA_IPC__.invoke("help_details", {}));`,
    );
    assert.deepEqual(keys, ["appVersion", "os"]);
    const details = await app.invoke("help_details");
    assert.equal(details.appVersion, "0.9.10");
    assert.ok(details.os.length > 0);
  });

  it("checks a help message and needs a signed-in account before sending anything", async () => {
    const req = { message: "The planner lost my week", context: { where: "settings:help" }, includeDetails: true };
    assert.deepEqual(await app.invoke("help_send", { req }), { ok: false, code: "not_signed_in" });
    assert.deepEqual(await app.invoke("help_send", { req: { ...req, message: " \n " } }), {
      ok: false,
      code: "bad_request",
    });
    await assert.rejects(app.invoke("help_send", {}), /invalid args `req` for command `help_send`/);
    assert.equal(seen.filter((r) => r.url.startsWith("/v1/help")).length, 0);
  });

  it("lists the stored Anthropic key's models", async () => {
    await assert.rejects(app.invoke("claude_key_check"), { message: "no_key" });
    await app.invoke("secret_set", { key: "anthropic_api_key", value: " sk-ant-e2e " });
    assert.deepEqual(await app.invoke("claude_key_check"), { models: ["claude-e2e-1", "claude-e2e-2"] });
    const asked = seen.filter((r) => r.url.startsWith("/v1/models"));
    assert.equal(asked.length, 1);
    assert.equal(asked[0].host, "api.anthropic.com");
    assert.equal(asked[0].headers["user-agent"], "Tuvora");
    assert.equal(asked[0].headers["anthropic-version"], "2023-06-01");
    await app.invoke("secret_set", { key: "anthropic_api_key", value: "sk-ant-wrong" });
    await assert.rejects(app.invoke("claude_key_check"), { message: "rejected" });
    await app.invoke("secret_delete", { key: "anthropic_api_key" });
  });

  it("downloads the tutorial once, with progress, and answers its bytes", async () => {
    const fetchVideo = () =>
      app.session.run(`
        const events = [];
        let lastSeen;
        const last = new Promise((r) => (lastSeen = r));
        const id = window.__TUVORA_IPC__.channel((m) => {
          events.push(m);
          if (m.received === m.total) lastSeen();
        });
        const buf = await window.__TUVORA_IPC__.invoke("tutorial_video", { onEvent: { __channel: id } });
        if (!(buf instanceof ArrayBuffer)) return "not an ArrayBuffer";
        if (events.length > 0) await last;
        const digest = await crypto.subtle.digest("SHA-256", buf);
        const hex = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
        return { length: buf.byteLength, hex, events };
      `);
    const first = await fetchVideo();
    assert.equal(first.length, video.length);
    assert.equal(first.hex, digest);
    assert.deepEqual(first.events[0], { kind: "progress", received: 0, total: video.length });
    assert.deepEqual(first.events.at(-1), { kind: "progress", received: video.length, total: video.length });
    assert.ok(first.events.length >= 3, `only ${first.events.length} progress messages`);

    // The second time the kept file answers, without the network and without progress.
    const second = await fetchVideo();
    assert.equal(second.hex, digest);
    assert.deepEqual(second.events, []);
    assert.equal(seen.filter((r) => r.url === VIDEO_PATH).length, 1);
    assert.equal(seen.find((r) => r.url === VIDEO_PATH).host, "tuvora.marvosten.com");

    await assert.rejects(app.invoke("tutorial_video", { onEvent: "progress" }), /expected a channel/);
  });
});
