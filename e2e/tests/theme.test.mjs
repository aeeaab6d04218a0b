import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, makeHome, waitFor } from "../lib/harness.mjs";

const DARK_GROUND = "rgb(17, 18, 25)";
const LIGHT_GROUND = "rgb(246, 246, 248)";

// With TUVORA_E2E_SHOTS set to a folder, saves a picture of the whole X screen there.
function screenshot(name) {
  const dir = process.env.TUVORA_E2E_SHOTS;
  if (!dir || !process.env.DISPLAY) return;
  mkdirSync(dir, { recursive: true });
  spawnSync("import", ["-window", "root", join(dir, `${name}.png`)], { stdio: "ignore" });
}

// Rewrites the probe window's document as theme-init.js and the page's stylesheets and nothing
// else, with `stored` in local storage: what a window paints before any module has run.
async function beforeModules(app, sheets, stored) {
  await app.session.execute(
    `
    const [stored, sheets] = arguments;
    if (stored === null) localStorage.removeItem("tuvora-theme");
    else localStorage.setItem("tuvora-theme", stored);
    const links = sheets.map((href) => '<link rel="stylesheet" href="' + href + '">').join("");
    document.open();
    document.write('<!doctype html><html><head><script src="/theme-init.js"></script>' + links + '</head><body></body></html>');
    document.close();
  `,
    stored,
    sheets,
  );
  await waitFor(
    () => app.session.execute("return document.readyState === 'complete' && document.styleSheets.length === arguments[0]", sheets.length),
    { what: "the probe document" },
  );
  return app.session.execute(
    "return { theme: document.documentElement.getAttribute('data-theme'), ground: getComputedStyle(document.body).backgroundColor, modules: document.querySelectorAll('script[type=module]').length }",
  );
}

async function openWindow(app, label, url) {
  const known = await app.session.windowHandles();
  await app.invoke("test_open_window", { label, url });
  const handle = await waitFor(async () => (await app.session.windowHandles()).find((h) => !known.includes(h)), {
    what: `the ${label} window`,
  });
  await app.session.switchTo(handle);
  await waitFor(() => app.session.execute("return document.documentElement.dataset.tuvoraReady === '1'"), { what: `${label} to mount` });
  return handle;
}

describe("theme", () => {
  let app;
  before(async () => {
    // theme.json is written before the program starts, as a previous session would have left it.
    const home = makeHome({ motion: true });
    const dataDir = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    mkdirSync(dataDir, { recursive: true });
    writeFileSync(join(dataDir, "theme.json"), JSON.stringify({ theme: "dark", atmosphere: "navy" }));
    app = await launch({ home });
  });
  after(async () => {
    await app?.stop();
  });

  it("a dark choice in the store file darkens the main window and is copied for the next start", async () => {
    assert.equal(await app.session.execute("return matchMedia('(prefers-color-scheme: dark)').matches"), false);
    await waitFor(() => app.session.execute("return document.documentElement.dataset.theme === 'dark'"), { what: "the stored theme" });
    assert.equal(await app.session.execute("return getComputedStyle(document.body).backgroundColor"), DARK_GROUND);
    await waitFor(() => app.session.execute("return localStorage.getItem('tuvora-theme') === 'dark'"), { what: "the copy in local storage" });
  });

  it("the stored choice is painted before any module runs, and system leaves no data-theme", async () => {
    const main = await app.session.windowHandle();
    const sheets = await app.session.execute("return [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => l.href)");
    await openWindow(app, "theme-probe", "index.html?surface=none");
    const cases = [
      ["dark", { theme: "dark", ground: DARK_GROUND, modules: 0 }],
      ["light", { theme: "light", ground: LIGHT_GROUND, modules: 0 }],
      ["system", { theme: null, ground: LIGHT_GROUND, modules: 0 }],
      ["Dark", { theme: null, ground: LIGHT_GROUND, modules: 0 }],
      [null, { theme: null, ground: LIGHT_GROUND, modules: 0 }],
    ];
    for (const [stored, expected] of cases) assert.deepEqual(await beforeModules(app, sheets, stored), expected, String(stored));
    await app.session.execute("localStorage.setItem('tuvora-theme', 'dark')");
    await app.session.switchTo(main);
  });

  it("the launch overlay plays in its worker and then removes itself", async () => {
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), {
      timeout: 20000,
      what: "the launch overlay to go",
    });
    const served = await app.invoke("test_served_assets");
    assert.ok(served.some((p) => /^\/assets\/launch\.worker-[^/]*\.js$/.test(p)), served.join(" "));
  });

  it("the aura draws with WebGL where it can and falls back to its still picture when the context is lost", async () => {
    const main = await app.session.windowHandle();
    await openWindow(app, "theme-preview", "index.html?surface=gallery&page=theme&show=aura");
    await app.session.setRect({ x: 0, y: 0, width: 1280, height: 800 });
    // The preview window shares local storage with the main one, so it starts dark and navy too.
    assert.equal(await app.session.execute("return document.documentElement.dataset.theme"), "dark");
    const mode = await waitFor(() => app.session.execute("return document.querySelector('[data-wemi-aura]')?.dataset.mode"), {
      what: "the aura",
    });
    if (mode === "gl") {
      const canvas = await app.session.execute(`
        const c = document.querySelector(".wemi-aura__canvas");
        const r = c.getBoundingClientRect();
        return { size: [c.width, c.height], css: [r.width, r.height], dpr: devicePixelRatio };
      `);
      const side = (css) => Math.min(640, Math.max(8, Math.ceil((css * canvas.dpr) / 5)));
      assert.deepEqual(canvas.size, [side(canvas.css[0]), side(canvas.css[1])]);
      screenshot("theme-aura-gl");
      // A lost context (a GPU reset, a driver update) switches the aura to its still picture.
      await app.session.execute("document.querySelector('.wemi-aura__canvas').getContext('webgl').getExtension('WEBGL_lose_context').loseContext()");
    }
    await waitFor(() => app.session.execute("return document.querySelector('[data-wemi-aura]')?.dataset.mode === 'css'"), {
      what: "the still aura",
    });
    const look = await app.session.run(`
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const aura = document.querySelector("[data-wemi-aura]");
      const mask = (el) => { const s = getComputedStyle(el); return s.maskImage || s.webkitMaskImage; };
      const still = aura.querySelector(".wemi-aura__still");
      const box = still.getBoundingClientRect();
      return {
        hue: aura.dataset.hue,
        colour: getComputedStyle(aura).getPropertyValue("--aura-1").trim(),
        still: getComputedStyle(still).backgroundImage,
        bodyMask: mask(aura.querySelector(".wemi-aura__body")),
        stageMask: mask(aura.querySelector(".wemi-aura__stage")),
        size: [Math.round(box.width), Math.round(box.height)],
        window: [innerWidth, innerHeight],
      };
    `);
    assert.equal(look.hue, "navy");
    assert.equal(look.colour, "#22305f");
    assert.equal((look.still.match(/radial-gradient/g) ?? []).length, 5, look.still);
    assert.equal((look.bodyMask.match(/linear-gradient/g) ?? []).length, 4, look.bodyMask);
    assert.match(look.stageMask, /linear-gradient/);
    assert.deepEqual(look.size, look.window);
    screenshot("theme-aura-still");
    await app.session.switchTo(main);
  });
});

describe("theme without a stored choice", () => {
  let app;
  before(async () => {
    app = await launch();
  });
  after(async () => {
    await app?.stop();
  });

  it("follows the system: no data-theme and the light ground", async () => {
    assert.equal(await app.session.execute("return document.documentElement.hasAttribute('data-theme')"), false);
    assert.equal(await app.session.execute("return getComputedStyle(document.body).backgroundColor"), LIGHT_GROUND);
    assert.equal(await app.session.execute("return localStorage.getItem('tuvora-theme')"), null);
  });
});
