import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { holdSecrets, launch, waitFor } from "../lib/harness.mjs";

describe("privacy page", () => {
  let app;
  let release;
  before(async () => {
    // The page reads the run's shared keyring: no other test's Canvas token or AI key may be in it
    // while this one looks.
    release = await holdSecrets(["anthropic_api_key", "openai_api_key", "gemini_api_key", "xai_api_key", "canvas_token"]);
    app = await launch();
    // The Connections section links to the whole picture.
    await app.session.execute("location.hash = '#/settings/connections'");
    const find = "[...document.querySelectorAll('main a')].find((a) => /^See everything/.test(a.textContent))";
    const link = await waitFor(() => app.session.execute(`return ${find}?.textContent ?? null`), { what: "the link to the privacy section" });
    assert.equal(link, "See everything that leaves this computer");
    await app.session.execute(`${find}.click()`);
    await waitFor(() => app.session.execute("return location.hash === '#/settings/privacy' && !!document.querySelector('.privacy-page')"), {
      what: "the privacy section",
    });
  });
  after(async () => {
    await app?.stop();
    release?.();
  });

  const rows = () =>
    app.session.execute(`
      const card = document.querySelector('section[aria-label="What leaves this computer"]');
      return [...card.querySelectorAll(".expandable-trigger")].map((b) => ({ label: b.getAttribute("aria-label"), open: b.getAttribute("aria-expanded") }));
    `);

  it("shows the destinations, the live connection states and Linux words throughout", async () => {
    const page = await app.session.execute(`
      const page = document.querySelector(".privacy-page");
      const connections = document.querySelector('section[aria-label="Connections"]');
      return {
        text: page.textContent,
        diagram: page.querySelector('svg[role="img"] desc')?.textContent,
        states: [...connections.querySelectorAll("li")].map((li) => li.textContent),
        footer: connections.querySelector(".card-footer")?.textContent,
        statements: page.querySelectorAll('section[aria-label="In plain terms"] li').length,
      };
    `);
    assert.deepEqual(page.states, ["CanvasNot connected", "TimetableNot connected", "Notes folderNot connected", "AINot connected"]);
    assert.equal(page.footer, "Keys are stored in your system keyring");
    assert.equal(page.statements, 17);
    assert.match(page.diagram, /sit on this computer/);
    assert.match(page.text, /Nothing else leaves this computer\./);
    assert.doesNotMatch(page.text, /\bMac\b|macOS|Keychain|iCloud|Finder/);
    // The Canvas row names the student's Canvas site, here the built-in default.
    assert.deepEqual((await rows()).map((r) => r.label), [
      "Show what is sent to api.tuvora.marvosten.com",
      "Show what is sent to tuvora.marvosten.com",
      "Show what is sent to canvas.sydney.edu.au",
      "Show what is sent to api.anthropic.com",
      "Show what is sent to the .ics host you pasted",
      "Show what is sent to the page you copied the link from",
      "Show what is sent to huggingface.co",
    ]);
  });

  it("the older address /privacy leads to the same section", async () => {
    await app.session.execute("location.hash = '#/today'");
    await waitFor(() => app.session.execute("return !document.querySelector('.privacy-page')"), { what: "Today" });
    await app.session.execute("location.hash = '#/privacy'");
    await waitFor(() => app.session.execute("return location.hash === '#/settings/privacy' && !!document.querySelector('.privacy-page')"), {
      what: "the privacy section from the older address",
    });
  });

  it("opens one destination at a time with its labelled parts", async () => {
    const open = async (host) => {
      await app.session.execute(`document.querySelector('[aria-label="Show what is sent to ${host}"]').click()`);
      return waitFor(
        () =>
          app.session.execute(`
            const b = document.querySelector('[aria-label="Hide what is sent to ${host}"]');
            const panel = b && document.getElementById(b.getAttribute("aria-controls"));
            return panel ? [...panel.querySelectorAll("dt")].map((dt) => dt.textContent) : null;
          `),
        { what: `the ${host} row to open` },
      );
    };
    assert.deepEqual(await open("canvas.sydney.edu.au"), ["What is sent", "When", "Also reaches", "Called"]);
    assert.deepEqual(await open("the .ics host you pasted"), ["What is sent", "When", "Called"]);
    const now = await rows();
    assert.deepEqual(
      now.filter((r) => r.open === "true").map((r) => r.label),
      ["Hide what is sent to the .ics host you pasted"],
    );
  });
});
