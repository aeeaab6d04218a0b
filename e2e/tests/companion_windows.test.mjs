// The orb and the popover as real windows: where they open, what the shortcut, the orb's page, the
// popover's page and the tray menu do to them, and how "main" closes. X input and the key grab need a
// display of their own.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, makeHome, pointer, waitFor } from "../lib/harness.mjs";
import { contentProcesses } from "../../bench/processes.mjs";
import { privateDisplay } from "../lib/display.mjs";

async function windowState(app, label) {
  return app.invoke("test_window", { label });
}

async function waitForWindow(app, label, check, what, timeout = 20000) {
  let last;
  try {
    await waitFor(
      async () => {
        last = await windowState(app, label);
        return check(last);
      },
      { what, timeout },
    );
  } catch (e) {
    throw new Error(`${e.message}; ${label} was ${JSON.stringify(last)}`);
  }
  return last;
}

// Presses the shortcut to open (`shown`) or close the popover. On a loaded machine an XTest press is
// now and then not seen by the key grab, and a busy program takes a press late: while the popover is
// not yet as wanted fifteen seconds later the press is given again, up to three presses (a press once
// it is as wanted would undo it, so none is given then).
async function byShortcut(app, input, shown, check, what) {
  for (let attempt = 1; ; attempt++) {
    await input.key("ctrl+shift+o");
    const done = await waitForWindow(app, "wemi-popover", (w) => w.visible === shown, `${what} to ${shown ? "show" : "hide"}`, 15000).then(
      () => true,
      () => false,
    );
    if (done || attempt === 3) return waitForWindow(app, "wemi-popover", check, what);
  }
}
const openByShortcut = (app, input, check, what) => byShortcut(app, input, true, check, what);

describe("companion windows", () => {
  let display;
  let input;
  let app;
  let home;
  let data;
  let main;

  before(async () => {
    display = await privateDisplay({ screen: "1280x800x24" });
    input = await display.input();
    home = makeHome();
    data = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    app = await launch({ home, display });
    main = await app.session.windowHandle();
  });
  after(async () => {
    await app?.stop();
    await input?.close();
    await display?.close();
  });

  it("builds both companion windows hidden but for the orb at its default spot, and main keeps the focus", async () => {
    // WebDriver reaches every window, shown or not, and each page knows which window it is in.
    const orb = await app.window("wemi-orb");
    const popover = await app.window("wemi-popover");
    assert.notEqual(orb, popover);
    await app.session.switchTo(main);
    assert.equal(await app.invoke("test_caller"), "main");
    // The test home holds the settings of a finished set-up, as an earlier install leaves them.
    const state = JSON.parse(readFileSync(join(data, "wemi.json"), "utf8"));
    assert.equal(state.home, "orb");
    assert.equal(state.offer, true);
    assert.equal((await windowState(app, "wemi-popover")).visible, false);
    // Right edge at 0.72: x = 1280 - 72 - 12, y = 12 + 0.72 * (800 - 84 - 12).
    const shown = await waitForWindow(app, "wemi-orb", (w) => w.visible && w.x === 1196 && w.y === 519, "the orb at its spot");
    assert.deepEqual([shown.width, shown.height], [72, 72]);
    assert.equal((await windowState(app, "main")).focused, true);
  });

  it("Wemi's windows share one content process and main keeps its own, each page with its own bridge", async () => {
    // Each page answers as its own window (the caller a command sees), shared process or not.
    for (const label of ["main", "wemi-orb", "wemi-popover", "wemi-point"]) await app.window(label);
    const content = contentProcesses(app.pid());
    assert.equal(content.length, 2, "one content process for main, one for Wemi's three windows");
    assert.doesNotMatch(app.driverErr(), /CRITICAL/, "the toolkit took every window as built");
    await app.session.switchTo(main);
  });

  it("Wemi's content process runs its small pages without the engine's optimising compilers, and main's keeps them", async () => {
    for (const [label, optimising] of [
      ["main", true],
      ["wemi-orb", false],
      ["wemi-popover", false],
      ["wemi-point", false],
    ]) {
      await app.window(label);
      assert.deepEqual(await app.invoke("test_script_engine"), { optimising }, label);
    }
    await app.session.switchTo(main);
  });

  it("Wemi's pages start loading only once main's page has loaded, so main's content process starts alone", async () => {
    // Both clocks are the system's: a page's time origin is when its navigation began, and main's
    // page cannot have finished loading before its document had arrived.
    const timing = () => {
      const nav = performance.getEntriesByType("navigation")[0];
      return { origin: performance.timeOrigin, documentEnd: performance.timeOrigin + nav.responseEnd };
    };
    try {
      await app.session.switchTo(main);
      const mainPage = await app.session.run(`return (${timing})();`);
      for (const label of ["wemi-orb", "wemi-popover", "wemi-point"]) {
        await app.window(label);
        const page = await app.session.run(`return (${timing})();`);
        assert.ok(page.origin >= mainPage.documentEnd, `${label} began at ${page.origin}, main's document arrived at ${mainPage.documentEnd}`);
      }
    } finally {
      await app.session.switchTo(main);
    }
  });

  it("opens the popover from the shortcut at the top right when the orb is hidden, and hides it again", async () => {
    writeFileSync(join(data, "settings.json"), JSON.stringify({ wemiHome: "menubar" }));
    await app.invoke("wemi_apply_home");
    await waitForWindow(app, "wemi-orb", (w) => !w.visible, "the orb to hide");
    const open = await openByShortcut(app, input, (w) => w.visible && w.x === 908 && w.y === 8, "the popover open");
    assert.deepEqual([open.width, open.height], [360, 520]);
    assert.equal(open.workArea.x + open.workArea.w - (open.x + open.width), 12);
    await byShortcut(app, input, false, (w) => !w.visible, "the popover hidden again");
    rmSync(join(data, "settings.json"));
    await app.invoke("wemi_apply_home");
    await waitForWindow(app, "wemi-orb", (w) => w.visible, "the orb back");
  });

  it("the shortcut opens the popover by the orb, and the orb's toggle closes it", async () => {
    // By the orb at (1196, 519): centred and clamped to 908; no room above or below, so clamped to the bottom.
    await openByShortcut(app, input, (w) => w.visible && w.x === 908 && w.y === 280, "the popover by the orb");
    // The pointer rests on the orb, out of the popover's way, as after a click there.
    await input.move(1196 + 36, 519 + 36);
    await app.window("wemi-orb");
    assert.equal(await app.invoke("wemi_popover_toggle"), null);
    await waitForWindow(app, "wemi-popover", (w) => !w.visible, "the popover closed by the orb");
    await app.session.switchTo(main);
  });

  it("the orb's page drags it and drops it onto the nearest edge, and the spot is remembered", async () => {
    await app.window("wemi-orb");
    assert.equal(await app.invoke("wemi_orb_drag", { dx: -300, dy: -200 }), null);
    assert.equal(await app.invoke("wemi_orb_drag", { dx: -300, dy: -200 }), null);
    await waitForWindow(app, "wemi-orb", (w) => w.x === 596 && w.y === 119, "the orb dragged");
    assert.equal(await app.invoke("wemi_orb_drop"), null);
    // Centre (632, 155): nearer the top than either side.
    await waitForWindow(app, "wemi-orb", (w) => w.x === 596 && w.y === 12, "the orb on the top edge");
    const spot = JSON.parse(readFileSync(join(data, "wemi.json"), "utf8")).spot;
    assert.equal(spot.edge, "Top");
    assert.ok(Math.abs(spot.ratio - 584 / 1184) < 1e-9, String(spot.ratio));
    await app.session.switchTo(main);
  });

  it("the popover's page closes it and shows main; it hides when it loses the focus", async () => {
    await app.session.switchTo(main);
    await app.invoke("test_tray_menu", { id: "wemi-toggle" });
    await waitForWindow(app, "wemi-popover", (w) => w.visible && w.focused, "the popover open with the focus");
    await app.window("wemi-popover");
    assert.equal(await app.invoke("wemi_popover_close"), null);
    await waitForWindow(app, "wemi-popover", (w) => !w.visible, "the popover closed from its page");

    await app.session.switchTo(main);
    await openByShortcut(app, input, (w) => w.visible && w.focused, "the popover open again");
    await app.window("wemi-popover");
    assert.equal(await app.invoke("wemi_show_main"), null);
    await waitForWindow(app, "main", (w) => w.visible && w.focused, "main focused");
    await waitForWindow(app, "wemi-popover", (w) => !w.visible, "the popover hidden on blur");
    await app.session.switchTo(main);
  });

  it("closing main hides it while a tray shows the icon, and the tray's items open it and quit", async () => {
    await app.invoke("test_tray_shown", { shown: true });
    await app.invoke("test_close_window", { label: "main" });
    await waitForWindow(app, "main", (w) => !w.visible, "main hidden");
    assert.ok(app.pid(), "the program is still running");
    await app.invoke("test_tray_menu", { id: "wemi-open" });
    await waitForWindow(app, "main", (w) => w.visible && w.focused, "main shown by Open Tuvora");
    await app.invoke("test_tray_menu", { id: "wemi-toggle" });
    await waitForWindow(app, "wemi-popover", (w) => w.visible, "the popover opened by Open Wemi");
    const pid = app.pid();
    await app.invoke("test_tray_menu", { id: "wemi-quit" }).catch(() => {});
    await app.exited(pid);
  });

  it("the orb comes back at its remembered spot after a relaunch", async () => {
    await app.stop({ keepHome: true });
    app = await launch({ home, display });
    main = await app.session.windowHandle();
    await waitForWindow(app, "wemi-orb", (w) => w.visible && w.x === 596 && w.y === 12, "the orb at the remembered spot");
  });
});

describe("the orb under a real pointer", () => {
  let main;
  let display;
  let input;
  let app;
  let data;
  before(async () => {
    display = await privateDisplay({ screen: "1280x800x24" });
    input = await display.input();
    const home = makeHome();
    data = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    app = await launch({ home, display });
    main = await app.session.windowHandle();
  });
  after(async () => {
    await app?.stop();
    await input?.close();
    await display?.close();
  });

  it("a click on the orb opens the popover by it, and a second click closes it", async () => {
    await waitForWindow(app, "wemi-orb", (w) => w.visible && w.x === 1196 && w.y === 519, "the orb at its spot");
    await waitForWindow(app, "main", (w) => w.visible && w.focused, "main focused");
    await app.window("wemi-orb");
    assert.equal(await app.session.execute("return document.querySelector('button.wemi-orb')?.getAttribute('aria-label')"), "Open Wemi");
    // WebDriver's pointer, at the orb's centre in its own page.
    const click = () =>
      pointer(app, [[36, 36], "down", "up"]);
    await click();
    // By the orb at (1196, 519): centred and clamped to 908; no room above or below, so clamped to the bottom.
    await waitForWindow(app, "wemi-popover", (w) => w.visible && w.x === 908 && w.y === 280, "the popover opened by the orb");
    await click();
    await waitForWindow(app, "wemi-popover", (w) => !w.visible, "the popover closed by the orb");
    const orb = await windowState(app, "wemi-orb");
    assert.deepEqual([orb.x, orb.y], [1196, 519]);
    await app.session.switchTo(main);
  });

  it("dragging the orb moves it with the pointer, and letting go snaps it to the nearest edge", async () => {
    // The pointer goes 368 left and 352 up in steps, so the orb's centre ends at (864, 203),
    // nearest the top edge.
    await input.move(1196 + 36, 519 + 36);
    await input.press();
    for (const [x, y] of [[1230, 553], [1150, 480], [1000, 330], [864, 203]]) await input.move(x, y);
    await waitForWindow(app, "wemi-orb", (w) => w.x === 828 && w.y === 167, "the orb following the pointer");
    await input.release();
    await waitForWindow(app, "wemi-orb", (w) => w.x === 828 && w.y === 12, "the orb on the top edge");
    assert.equal((await windowState(app, "wemi-popover")).visible, false);
    assert.equal(JSON.parse(readFileSync(join(data, "wemi.json"), "utf8")).spot.edge, "Top");
  });
});

describe("without a tray host", () => {
  let display;
  let app;
  before(async () => {
    display = await privateDisplay({ screen: "1280x800x24" });
    app = await launch({ display });
  });
  after(async () => {
    await app?.stop();
    await display?.close();
  });

  it("closing main asks to quit, since nothing could reach the tray's Quit", async () => {
    const pid = app.pid();
    // The program may end before the answer reaches the page.
    await app.invoke("test_close_window", { label: "main" }).catch(() => {});
    await app.exited(pid);
  });
});

describe("companion windows at scale 2", () => {
  let display;
  let input;
  let app;
  before(async () => {
    display = await privateDisplay({ screen: "2880x1800x24" });
    input = await display.input();
    const home = makeHome();
    const data = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    mkdirSync(data, { recursive: true });
    writeFileSync(join(data, "settings.json"), JSON.stringify({ wemiHome: "menubar" }));
    app = await launch({ home, display, env: { GDK_SCALE: "2" } });
  });
  after(async () => {
    await app?.stop();
    await input?.close();
    await display?.close();
  });

  it("places the popover in logical points", async () => {
    // Main takes the focus once it is mapped; a popover opened before that would hide on the blur.
    await waitForWindow(app, "main", (w) => w.visible && w.focused, "main focused");
    const open = await openByShortcut(app, input, (w) => w.visible, "the popover open");
    assert.deepEqual(open.workArea, { x: 0, y: 0, w: 1440, h: 900 });
    assert.deepEqual([open.x, open.y, open.width, open.height], [1068, 8, 360, 520]);
  });
});

describe("companion windows with WebKit's compositing left on", () => {
  let app;
  const threadNames = (pid) => readdirSync(`/proc/${pid}/task`).map((t) => readFileSync(`/proc/${pid}/task/${t}/comm`, "utf8").trim());

  before(async () => {
    // The harness turns WebKit's compositing off for every other test; a student's desktop has it on.
    app = await launch({ env: { WEBKIT_DISABLE_COMPOSITING_MODE: "0" } });
  });
  after(async () => {
    await app?.stop();
  });

  it("draws Wemi's pages without GL: their content process runs no GL compositor", async () => {
    for (const label of ["main", "wemi-orb", "wemi-popover", "wemi-point"]) await app.window(label);
    // Wemi's pages start after main's, so their process is the later one.
    const content = contentProcesses(app.pid());
    assert.equal(content.length, 2, "one content process for main, one for Wemi's three windows");
    const wemi = content[1];
    const threads = threadNames(wemi);
    // WebKit's compositor threads and Mesa's software rasteriser's exist only for pages drawn through GL.
    const gl = threads.filter((name) => /Compositor$|^llvmpipe/.test(name));
    assert.deepEqual(gl, [], `Wemi's content process threads: ${threads.join(", ")}`);
  });

  it("opens no software GL in the program's own process, whose windows all draw without it here", async () => {
    await app.window("main");
    const pid = app.pid();
    const threads = threadNames(pid);
    // The toolkit would open GLX at start, and Mesa's software rasteriser with a thread per core.
    const gl = threads.filter((name) => /^llvmpipe/.test(name));
    assert.deepEqual(gl, [], `the program's threads: ${threads.join(", ")}`);
  });
});
