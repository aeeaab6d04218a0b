import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { launch, waitFor } from "../lib/harness.mjs";

const isAppChunk = (p) => /^\/assets\/App-[^/]*\.(js|css)$/.test(p);

describe("surfaces", () => {
  let app;
  let main;
  before(async () => {
    app = await launch();
    main = await app.session.windowHandle();
  });
  after(async () => {
    await app?.stop();
  });

  // Opens a window on a page and switches to it once its interface has mounted.
  async function openWindow(label, url) {
    const known = await app.session.windowHandles();
    await app.invoke("test_open_window", { label, url });
    const handle = await waitFor(async () => (await app.session.windowHandles()).find((h) => !known.includes(h)), {
      what: `the ${label} window`,
    });
    await app.session.switchTo(handle);
    await waitFor(() => app.session.execute("return document.documentElement.dataset.tuvoraReady === '1'"), {
      what: `${label} to mount`,
    });
    return handle;
  }

  it("the main window mounts the application root with its own chunk and the fonts", async () => {
    await app.session.switchTo(main);
    assert.equal(await app.session.execute("return !!document.querySelector('[data-app-root]')"), true);
    assert.equal(await app.session.execute("return document.documentElement.classList.contains('wemi-window')"), false);
    const served = await app.invoke("test_served_assets");
    assert.ok(served.some(isAppChunk), served.join(" "));
    assert.ok(served.includes("/fonts.css"), served.join(" "));
    const fonts = await app.session.run(`
      await document.fonts.ready;
      await Promise.all([document.fonts.load("16px Geist"), document.fonts.load("16px 'Source Serif 4'"), document.fonts.load("500 12px 'IBM Plex Mono'")]);
      return ["16px Geist", "16px 'Source Serif 4'", "500 12px 'IBM Plex Mono'"].map((f) => document.fonts.check(f));
    `);
    assert.deepEqual(fonts, [true, true, true]);
    const afterFonts = await app.invoke("test_served_assets");
    for (const file of ["geist-latin-wght-normal.woff2", "source-serif-4-latin-opsz-normal.woff2", "ibm-plex-mono-latin-500-normal.woff2"])
      assert.ok(afterFonts.includes(`/fonts/${file}`), afterFonts.join(" "));
  });

  for (const surface of ["orb", "popover", "point"]) {
    it(`the ${surface} surface mounts without loading the main chunk`, async () => {
      await app.session.switchTo(main);
      const before = (await app.invoke("test_served_assets")).length;
      await openWindow(`surface-${surface}`, `index.html?surface=${surface}`);
      assert.equal(await app.session.execute(`return !!document.querySelector('[data-surface="${surface}"]')`), true);
      assert.equal(await app.session.execute("return document.documentElement.classList.contains('wemi-window') && document.body.classList.contains('wemi-window')"), true);
      assert.equal(await app.session.execute("return !!document.querySelector('[data-app-root]')"), false);
      const loaded = await app.session.execute("return performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname)");
      assert.ok(!loaded.some(isAppChunk), loaded.join(" "));
      const served = (await app.invoke("test_served_assets")).slice(before);
      assert.ok(served.some((p) => /^\/assets\/mount-[^/]*\.js$/.test(p)), served.join(" "));
      assert.ok(!served.some(isAppChunk), served.join(" "));
    });
  }

  it("an unknown surface mounts the main application", async () => {
    await openWindow("surface-tray", "index.html?surface=tray");
    assert.equal(await app.session.execute("return !!document.querySelector('[data-app-root]')"), true);
  });

  it("a test build shows the primitives page, whose controls work from the keyboard", async () => {
    await openWindow("surface-gallery", "index.html?surface=gallery&theme=dark");
    assert.equal(await app.session.execute("return !!document.querySelector('[data-gallery]')"), true);
    assert.equal(await app.session.execute("return document.documentElement.dataset.theme"), "dark");
    const ground = await app.session.execute("return getComputedStyle(document.body).backgroundColor");
    assert.equal(ground, "rgb(17, 18, 25)");
    const r = await app.session.run(`
      const rows = [...document.querySelectorAll('[role="grid"] tbody tr')];
      rows[0].focus();
      rows[0].dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true }));
      const moved = document.activeElement === rows[1];
      document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
      await new Promise((r) => requestAnimationFrame(() => r()));
      return { moved };
    `);
    assert.equal(r.moved, true);
    await waitFor(() => app.session.execute("return document.body.textContent.includes('opened Quiz 4')"), { what: "the opened row" });
  });

  it("with reduced transparency a dialog's sheet is opaque", async () => {
    await openWindow("surface-flat", "index.html?surface=gallery&theme=light&open=dialog");
    const look = () =>
      app.session.run(`
        // The page opens with the dialog showing, so its sheet is there from the first render.
        const panel = document.querySelector(".dialog-panel");
        const s = getComputedStyle(panel);
        return { filter: s.backdropFilter || s.webkitBackdropFilter, background: s.backgroundColor, material: panel.dataset.material };
      `);
    const translucent = await look();
    assert.equal(translucent.material, "sheet");
    assert.notEqual(translucent.filter, "none");
    await app.session.execute("document.documentElement.dataset.transparency = 'reduce'");
    const flat = await look();
    assert.equal(flat.filter, "none");
    assert.equal(flat.background, "rgb(255, 255, 255)");
  });

  it("scroll thumbs show for a scroll by hand and not for a scroll by code", async () => {
    await openWindow("surface-thumbs", "index.html?surface=gallery&theme=light");
    const scrollAndLook = (byHand) =>
      app.session.run(`
        const page = document.scrollingElement;
        const scrolled = new Promise((r) => document.addEventListener("scroll", r, { once: true, capture: true }));
        if (${byHand}) document.body.dispatchEvent(new WheelEvent("wheel", { bubbles: true, deltaY: 120 }));
        page.scrollTop += 200;
        await scrolled;
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        const thumb = document.querySelector('.scroll-thumb[data-axis="y"][data-on]');
        return thumb ? { track: thumb.style.getPropertyValue("--track"), at: thumb.style.getPropertyValue("--at") } : null;
      `);
    assert.equal(await app.session.execute("return document.documentElement.hasAttribute('data-scroll-thumbs')"), true);
    assert.equal(await scrollAndLook(false), null);
    const shown = await scrollAndLook(true);
    assert.ok(shown, "no thumb after a wheel scroll");
    assert.match(shown.track, /^\d+(\.\d+)?px$/);
    assert.ok(parseFloat(shown.at) > 0, JSON.stringify(shown));
  });
});
