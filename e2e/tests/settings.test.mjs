// The settings page, the help dialog and the tutorial sheet through the real program, against the
// shared stand-in for the maker's API server and site (e2e/lib/maker.mjs). The tutorial is a
// one-second video from e2e/fixtures.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { clickText, launch, waitFor } from "../lib/harness.mjs";
import { makerStandIn } from "../lib/maker.mjs";

const TOKEN = "u_e2e.settings-t0ken";
const VIDEO_PATH = "/media/tuvora-tutorial-v13.mp4";
const video = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "../fixtures/tutorial.mp4"));
const digest = createHash("sha256").update(video).digest("hex");

describe("settings, help and the tutorial", () => {
  let host;
  let app;
  let data;
  let seen;

  before(async () => {
    host = await makerStandIn({
      accounts: [{ email: "ada@example.com", password: "correct horse", name: "Ada Lovelace", university: "uts", token: TOKEN }],
      files: { [VIDEO_PATH]: video },
    });
    seen = host.seen;
    app = await launch({
      env: {
        ...host.env,
        TUVORA_TEST_TUTORIAL: `${video.length}:${digest}`,
      },
    });
    data = join(app.home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
  });

  after(async () => {
    await app?.stop();
    await host?.close();
  });

  const click = (selector, text) => clickText(app, selector, text);

  const open = async (hash) => {
    await app.session.execute("location.hash = arguments[0]", hash);
    await waitFor(() => app.session.execute("return location.hash === arguments[0] && !!document.querySelector('.settings-section')", hash), {
      what: hash,
    });
  };
  const toastText = () => app.session.execute("return document.querySelector('.settings-toast-region')?.textContent ?? ''");
  const storedTheme = () => {
    const file = join(data, "theme.json");
    return existsSync(file) ? JSON.parse(readFileSync(file, "utf8")).theme : undefined;
  };

  it("changes the theme and undoes it", async () => {
    await open("#/settings/general");
    const sections = await app.session.execute(
      "return [...document.querySelectorAll('nav[aria-label=\"Settings sections\"] a')].map((a) => a.textContent)",
    );
    assert.deepEqual(sections, ["Connections", "General", "Wemi", "AI", "Memory", "Privacy", "Account", "Help"]);
    await click('[role=group][aria-label="Theme"] button', "Dark");
    await waitFor(async () => (await toastText()).includes("Theme set to Dark"), { what: "the confirmation" });
    assert.equal(await app.session.execute("return document.documentElement.dataset.theme"), "dark");
    await waitFor(() => storedTheme() === "dark", { what: "theme.json to hold dark" });
    await click(".settings-toast button", "Undo");
    await waitFor(() => app.session.execute("return !document.documentElement.hasAttribute('data-theme')"), { what: "the system theme" });
    await waitFor(() => storedTheme() === "system", { what: "theme.json to hold system" });
    await waitFor(async () => (await toastText()) === "", { what: "the confirmation to close" });
  });

  it("writes a card's setting to settings.json and writes the old value back on undo", async () => {
    await open("#/settings/general");
    const stored = () => {
      const file = join(data, "settings.json");
      return existsSync(file) ? JSON.parse(readFileSync(file, "utf8")).wemiNotify : undefined;
    };
    await click('[role=group][aria-label="Notifications"] button', "Off");
    await waitFor(async () => (await toastText()).includes("Notifications off"), { what: "the confirmation" });
    await waitFor(() => stored() === "off", { what: "settings.json to hold off" });
    assert.equal(await app.session.execute("return document.querySelector('input[aria-label=\"Quiet hours start\"]').disabled"), true);
    await click(".settings-toast button", "Undo");
    await waitFor(() => stored() === "on", { what: "settings.json to hold on again" });
  });

  it("shows each section under its tab, and an unknown section opens Connections", async () => {
    // Opened afresh, with no page tabs to restore, as a link from outside would open it.
    await app.session.execute("localStorage.removeItem('tuvora-tabs'); location.replace('index.html#/settings/nothing')");
    await waitFor(() => app.session.execute("return location.hash === '#/settings/connections'"), { what: "the redirect" });
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
    await waitFor(() => app.session.execute("return !!document.querySelector('.settings-section .essentials')"), { what: "the essentials" });
    const connections = await app.session.execute(`
      const section = document.querySelector('.settings-section');
      return { essentials: section.querySelector('.essentials').textContent, links: [...section.querySelectorAll('a')].map((a) => a.getAttribute('href')) };`);
    assert.equal(connections.essentials, "0 of 3 essentials working");
    assert.deepEqual(connections.links, ["#/wizard?restart=1", "#/settings/privacy"]);
    await open("#/settings/wemi");
    assert.deepEqual(
      await app.session.execute("return [...document.querySelectorAll('.settings-section h2')].map((h) => h.textContent)"),
      ["Wemi", "Wemi on this computer"],
    );
  });

  it("sends a help message for the signed-in account and says it was sent", async () => {
    await app.invoke("account_sign_in", { email: "ada@example.com", password: "correct horse" });
    // The section reads the account when it opens.
    await open("#/settings/account");
    await open("#/settings/help");
    await click("button", "Send us a message");
    await waitFor(() => app.session.execute("return !!document.querySelector('textarea[name=help-message]')"), { what: "the dialog" });
    const field = await app.session.cmd("POST", "/element", { using: "css selector", value: "textarea[name=help-message]" });
    await app.session.cmd("POST", `/element/${Object.values(field)[0]}/value`, { text: "  The planner lost my week  " });
    await click("button[type=submit]", "Send");
    await waitFor(() => app.session.execute("return [...document.querySelectorAll('[role=dialog] h2')].some((h) => h.textContent === 'Message sent')"), {
      what: "Message sent",
    });
    assert.match(await app.session.execute("return document.querySelector('[role=dialog]').textContent"), /Sent\. We'll reply to ada@example\.com\./);
    const sent = seen.filter((r) => r.url === "/v1/help");
    assert.equal(sent.length, 1);
    assert.equal(sent[0].host, "api.tuvora.marvosten.com");
    const body = JSON.parse(sent[0].body);
    assert.equal(body.message, "The planner lost my week");
    assert.equal(body.context.where, "settings:help");
    assert.equal(body.context.appVersion, "0.9.10");
    await click("button[type=submit]", "Done");
    await waitFor(() => app.session.execute("return !document.querySelector('[role=dialog]')"), { what: "the dialog to close" });
  });

  it("plays the tutorial in its sheet from the Help section", async () => {
    await open("#/settings/help");
    await click("button", "Watch the tutorial");
    const state = await waitFor(
      () =>
        app.session.execute(`
          const v = document.querySelector('[role=dialog] video');
          return v && v.readyState >= 1 ? { src: v.src, duration: v.duration, width: v.videoWidth, label: v.getAttribute('aria-label') } : null;`),
      { what: "the video's metadata", timeout: 30000 },
    );
    assert.match(state.src, /^blob:/);
    assert.equal(state.label, "How to use Tuvora");
    assert.equal(state.width, 320);
    assert.ok(Math.abs(state.duration - 1) < 0.2, `duration ${state.duration}`);
    await app.session.run(`
      const v = document.querySelector('[role=dialog] video');
      v.muted = true;
      await v.play();
      await new Promise((resolve, reject) => {
        v.addEventListener("ended", resolve, { once: true });
        setTimeout(() => reject(new Error("the video did not reach its end, at " + v.currentTime)), 15000);
      });`);
    assert.equal(seen.filter((r) => r.url === VIDEO_PATH).length, 1);
    await click("[role=dialog] button[aria-label=Close]", "");
    await waitFor(() => app.session.execute("return !document.querySelector('[role=dialog]')"), { what: "the sheet to close" });
  });
});
