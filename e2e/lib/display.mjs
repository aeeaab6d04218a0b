// A private X display for one test file, and the XTest input driver on it. Tests that send X input
// or grab keys run on a display of their own, so that nothing they press reaches the other files of
// the run (which share e2e/run's Xvfb) and no grab of theirs takes keys from another program. So do
// tests that keep a menu open: a menu closes when its window loses the focus, and a program that
// another file starts on the shared display takes it.
//
//   const display = await privateDisplay({ compositor: true });   // before()
//   app = await launch({ display });                              // the program runs on it
//   const input = await display.input();
//   await input.key("ctrl+shift+k"); await input.drag([10, 10], [200, 120]);
//   await display.words({ x: 100, y: 100 });                    // a window of known words on top
//   await display.dragSource({ x: 40, y: 400, files: [path] });  // another program dragging files
//   await display.close();                                        // after()
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { launch, waitFor } from "./harness.mjs";

// The driver program of the test build (tests/support/xinput_main.cpp); e2e/run sets it.
const driver = process.env.TUVORA_XINPUT;
// The test build's window of known words (tests/support/words_main.cpp); e2e/run sets it.
const wordsProgram = process.env.TUVORA_WORDS;
// The test build's window that drags files (tests/support/dragsource_main.cpp); e2e/run sets it.
const dragProgram = process.env.TUVORA_DRAGSOURCE;

// Resolves with the first line `child` writes to `stream`, or rejects when it ends first.
function firstLine(child, stream, what) {
  return new Promise((resolve, reject) => {
    let text = "";
    let errors = "";
    child.stderr?.on("data", (d) => (errors += d));
    const onData = (d) => {
      text += d;
      const end = text.indexOf("\n");
      if (end < 0) return;
      stream.off("data", onData);
      resolve(text.slice(0, end));
    };
    stream.on("data", onData);
    child.once("exit", (code) => reject(new Error(`${what} ended (${code}) before it was ready: ${errors}`)));
  });
}

// Ends a child and waits for it.
async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((r) => child.once("exit", r));
  child.kill("SIGTERM");
  await ended;
}

// Starts an Xvfb of its own (the server picks a free display number and says it once it takes
// connections), with `xcompmgr` running on it when `compositor` is set.
export async function privateDisplay({ compositor = false, screen = "1280x800x24" } = {}) {
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  const number = await firstLine(server, server.stdio[3], "Xvfb");
  const name = `:${number.trim()}`;
  // The server was started without an authority file, so no cookie is needed; the run's own
  // XAUTHORITY (xvfb-run's) would only name another display.
  const env = { DISPLAY: name, XAUTHORITY: "" };
  let manager = null;
  if (compositor) {
    manager = spawn("xcompmgr", ["-n"], { env: { ...process.env, ...env }, stdio: ["ignore", "ignore", "pipe"] });
  }
  const drivers = [];
  const windows = [];
  const clicks = [];
  return {
    name,
    env,
    compositor: manager,
    // The XTest driver on this display.
    async input() {
      const input = await xInput(env);
      drivers.push(input);
      return input;
    },
    // A window showing known words at (x, y), raised over everything; resolves with its X id.
    async words({ x = 100, y = 100, width = 640, height = 360 } = {}) {
      if (!wordsProgram) throw new Error("TUVORA_WORDS is not set; run the tests through e2e/run");
      const child = spawn(wordsProgram, [x, y, width, height].map(String), {
        env: { ...process.env, ...env },
        stdio: ["pipe", "pipe", "pipe"],
      });
      const ready = await firstLine(child, child.stdout, "tuvora-words");
      if (!ready.startsWith("ready ")) throw new Error(`tuvora-words: ${ready}`);
      windows.push(child);
      createInterface({ input: child.stdout }).on("line", (line) => {
        const click = /^click (-?\d+) (-?\d+)$/.exec(line);
        if (click) clicks.push([Number(click[1]), Number(click[2])]);
      });
      return Number(ready.slice(6));
    },
    // Another program's 64 × 64 square at (x, y) that drags `files` (absolute paths, or URIs with
    // "://") through the desktop's drag and drop when the left button drags from it. Resolves once
    // it is on the screen; it goes when the display closes.
    async dragSource({ x = 40, y = 400, files }) {
      if (!dragProgram) throw new Error("TUVORA_DRAGSOURCE is not set; run the tests through e2e/run");
      const child = spawn(dragProgram, [String(x), String(y), ...files], {
        env: { ...process.env, ...env },
        stdio: ["pipe", "pipe", "pipe"],
      });
      const ready = await firstLine(child, child.stdout, "tuvora-dragsource");
      if (ready !== "ready") throw new Error(`tuvora-dragsource: ${ready}`);
      windows.push(child);
      child.stdout.resume();
      return { x, y, width: 64, height: 64 };
    },
    // The button presses that reached the words windows, in root pixels.
    clicks: () => [...clicks],
    async close() {
      for (const w of windows) {
        const ended = new Promise((r) => w.once("exit", r));
        w.stdin.end();
        await ended;
      }
      for (const d of drivers) await d.close();
      if (manager) await stop(manager);
      await stop(server);
    },
  };
}

// The program on a display of its own with the test builds' 200 × 32 notch at the top centre of a
// 1280 × 800 screen, and the XTest driver on it: { display, input, app, main, close }. `home` holds
// the settings that make the notch Wemi's home (see makeHome's `settings`).
export async function launchOnNotch(home, env = {}) {
  const display = await privateDisplay({ screen: "1280x800x24" });
  try {
    const input = await display.input();
    const app = await launch({ home, display, env: { TUVORA_TEST_NOTCH: "200x32", ...env } });
    const main = await app.session.windowHandle();
    const close = async () => {
      await app.stop();
      await display.close();
    };
    return { display, input, app, main, close };
  } catch (e) {
    await display.close();
    throw e;
  }
}

// Clicks outside the notch card until the popover docked in it lets go: clicks in the first moments
// after it opened are ignored. The clicks land on the main window, under a cover that takes them, so
// that they press nothing there (a unit in the sidebar, say). The popover lets go as soon as the
// program sees the click, which can be before main's page has had it: the cover stays until the page
// has seen a move made after the last click. Leaves the session on "main".
export async function undockByOutsideClick(app, input) {
  await app.window("main");
  await app.session.execute(`
    const c = document.createElement('div');
    c.id = 'e2e-click-cover';
    c.style.cssText = 'position:fixed;inset:0;z-index:2147483647';
    c.addEventListener('mousemove', (e) => { c.dataset.at = e.screenX + ',' + e.screenY; });
    document.body.append(c);
    return 1;`);
  try {
    await waitFor(
      async () => {
        await input.move(200, 600);
        await input.click();
        return !(await app.invoke("wemi_notch_status")).docked;
      },
      { what: "an outside click to undock the popover" },
    );
    await input.move(210, 610);
    await waitFor(() => app.session.execute("return document.getElementById('e2e-click-cover')?.dataset.at === '210,610'"), {
      what: "main's page to have had the clicks",
    });
  } finally {
    await app.session.execute("document.getElementById('e2e-click-cover')?.remove(); return 1");
  }
}

// The XTest driver on the display `env` names (the run's shared display when none): each step
// resolves once the X server has taken it. On the shared display it holds the display's lock, which
// native tests that send input take too.
export async function xInput(env = {}) {
  if (!driver) throw new Error("TUVORA_XINPUT is not set; run the tests through e2e/run");
  const child = spawn(driver, [], { env: { ...process.env, ...env }, stdio: ["pipe", "pipe", "pipe"] });
  const ready = await firstLine(child, child.stdout, "tuvora-xinput");
  if (ready !== "ready") throw new Error(`tuvora-xinput: ${ready}`);
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on("line", (line) => waiting.shift()?.(line));
  const send = (command) =>
    new Promise((resolve, reject) => {
      waiting.push((answer) => (answer === "ok" ? resolve() : reject(new Error(`tuvora-xinput ${command}: ${answer}`))));
      child.stdin.write(`${command}\n`);
    });
  return {
    key: (chord) => send(`key ${chord}`),
    down: (key) => send(`down ${key}`),
    up: (key) => send(`up ${key}`),
    type: (text) => send(`type ${text}`),
    move: (x, y) => send(`move ${Math.round(x)} ${Math.round(y)}`),
    press: (button = 1) => send(`press ${button}`),
    release: (button = 1) => send(`release ${button}`),
    click: (button = 1) => send(`click ${button}`),
    drag: ([x0, y0], [x1, y1], button = 1) => send(`drag ${[x0, y0, x1, y1].map(Math.round).join(" ")} ${button}`),
    // What the screen shows in a rectangle, written as a PNG file.
    shot: ({ x, y, w, h }, path) => send(`shot ${[x, y, w, h].map(Math.round).join(" ")} ${path}`),
    // Lets go of whatever is still held and ends the driver.
    async close() {
      if (child.exitCode !== null) return;
      const ended = new Promise((r) => child.once("exit", r));
      child.stdin.end();
      await ended;
    },
  };
}
