import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { launch, pageOf, waitFor } from "../lib/harness.mjs";

describe("main window", () => {
  let app;
  before(async () => {
    app = await launch();
  });
  after(async () => {
    await app?.stop();
  });

  it("shows the page at 1440 by 900", async () => {
    assert.equal(pageOf(await app.session.url()), "tuvora://localhost/index.html");
    const [w, h] = await app.session.execute("return [window.innerWidth, window.innerHeight]");
    assert.deepEqual([w, h], [1440, 900]);
    assert.equal(await app.session.execute("return document.title"), "Tuvora");
  });

  it("cannot be made smaller than 1100 by 700", async () => {
    await app.session.setRect({ width: 600, height: 400 });
    const [w, h] = await app.session.execute("return [window.innerWidth, window.innerHeight]");
    assert.ok(w >= 1100 && h >= 700, `inner size ${w}x${h}`);
    await app.session.setRect({ width: 1440, height: 900 });
  });

  it("runs scripts from its own origin but not inline scripts", async () => {
    const result = await app.session.run(`
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
      const inline = document.createElement("script");
      inline.textContent = "window.__inlineRan = true";
      document.body.appendChild(inline);
      const external = document.createElement("script");
      external.src = "/theme-init.js";
      const loaded = new Promise((resolve) => { external.onload = () => resolve(true); external.onerror = () => resolve(false); });
      document.body.appendChild(external);
      const ok = await loaded;
      await new Promise((r) => setTimeout(r, 50));
      return { inlineRan: window.__inlineRan === true, externalLoaded: ok, violations };
    `);
    assert.equal(result.inlineRan, false);
    assert.equal(result.externalLoaded, true);
    assert.ok(result.violations.some((d) => d.startsWith("script-src")), JSON.stringify(result.violations));
  });

  it("blocks a fetch to an outside address by policy", async () => {
    const result = await app.session.run(`
      const blocked = new Promise((resolve) =>
        document.addEventListener("securitypolicyviolation", (e) => resolve(e.violatedDirective + " " + e.blockedURI), { once: true }));
      let failed = false;
      try { await fetch("https://example.com/data.json"); } catch { failed = true; }
      return { failed, violation: await blocked };
    `);
    assert.equal(result.failed, true);
    assert.match(result.violation, /^connect-src https:\/\/example\.com/);
  });

  it("hands an https address to the opener and stays on its page", async () => {
    await app.session.execute("location.href = 'https://example.org/syllabus?week=3'");
    await waitFor(() => app.opened().includes("https://example.org/syllabus?week=3"), { what: "the opener" });
    assert.equal(pageOf(await app.session.url()), "tuvora://localhost/index.html");
  });

  it("opens nothing for http, and hands mailto and window.open addresses over", async () => {
    // The program's own windows (the companion windows, the point-and-ask card) are there from the
    // start; none may be added.
    const windows = (await app.session.windowHandles()).length;
    await app.session.execute("location.href = 'http://example.org/plain'");
    await app.session.execute("window.open('https://example.org/popup', '_blank')");
    await app.session.execute("location.href = 'mailto:tutor@example.edu'");
    await waitFor(() => app.opened().includes("mailto:tutor@example.edu"), { what: "the mailto hand-off" });
    const opened = app.opened();
    assert.ok(opened.includes("https://example.org/popup"), opened.join(","));
    assert.ok(!opened.some((a) => a.startsWith("http:")), opened.join(","));
    assert.equal((await app.session.windowHandles()).length, windows);
    assert.equal(pageOf(await app.session.url()), "tuvora://localhost/index.html");
  });
});

describe("links", () => {
  let app;
  before(async () => {
    app = await launch();
  });
  after(async () => {
    await app?.stop();
  });

  async function clickLink(href, target, id) {
    await app.session.execute(
      `const a = document.createElement("a");
       a.href = arguments[0]; if (arguments[1]) a.target = arguments[1]; a.id = arguments[2]; a.textContent = arguments[2];
       // Above everything the interface draws, so that the click reaches the link itself.
       a.style.cssText = "position:fixed;top:8px;left:8px;z-index:2147483647;padding:8px;background:#fff";
       document.body.appendChild(a);`,
      href,
      target,
      id,
    );
    const el = await app.session.cmd("POST", "/element", { using: "css selector", value: "#" + id });
    await app.session.cmd("POST", `/element/${Object.values(el)[0]}/click`, {});
  }

  it("a link with target _blank to an allowed site opens once through the opener, and no window appears", async () => {
    const windows = (await app.session.windowHandles()).length;
    await clickLink("https://console.anthropic.com/settings/keys", "_blank", "allowed-link");
    await waitFor(() => app.opened().includes("https://console.anthropic.com/settings/keys"), { what: "the opener" });
    assert.equal(app.opened().filter((a) => a === "https://console.anthropic.com/settings/keys").length, 1);
    assert.equal((await app.session.windowHandles()).length, windows);
  });

  it("a link with target _blank to a site outside the allow list opens nothing", async () => {
    await clickLink("https://example.org/reading", "_blank", "unlisted-link");
    // A plain link afterwards shows that the click above has been handled.
    await clickLink("https://example.org/after", "", "plain-link");
    await waitFor(() => app.opened().includes("https://example.org/after"), { what: "the plain link" });
    assert.ok(!app.opened().includes("https://example.org/reading"), app.opened().join(","));
    assert.equal(pageOf(await app.session.url()), "tuvora://localhost/index.html");
  });

  it("an address on the app origin with a user name is refused and opens nothing", async () => {
    await app.session.execute("location.href = 'tuvora://student@localhost/index.html#/today'");
    await app.session.execute("location.href = 'https://tuvora.localhost:8443/'");
    await waitFor(() => app.opened().includes("https://tuvora.localhost:8443/"), { what: "the port hand-off" });
    assert.ok(!app.opened().some((a) => a.startsWith("tuvora:")));
    assert.equal(pageOf(await app.session.url()), "tuvora://localhost/index.html");
  });
});
