// Starts the real tuvora under WebKitWebDriver with its own HOME and XDG folders, and stops
// everything it started. The tests run inside xvfb-run (see e2e/run).
import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, mkdirSync, rmSync, readFileSync, existsSync, readdirSync, readlinkSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Session, request } from "./webdriver.mjs";

export const binary = process.env.TUVORA_BIN;
if (!binary) throw new Error("TUVORA_BIN is not set; run the tests through e2e/run");

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.on("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// The page an address shows, without the in-page route after "#".
export function pageOf(address) {
  const hash = address.indexOf("#");
  return hash < 0 ? address : address.slice(0, hash);
}

// A finished setup, as the store plug-in writes onboarding.json.
const SETUP_DONE = {
  version: 3,
  startedAt: "2026-01-05T09:00:00.000Z",
  completedAt: "2026-01-05T09:05:00.000Z",
  lastStep: "ai",
  skipped: ["canvas", "study", "notes", "ai"],
};

// A fresh home with the XDG folders inside it. A fresh install opens the setup by itself, so the
// home says the setup was finished unless `setupDone` is false: tests that are not about the setup
// start on Today. `settings`, when given, is the settings file the program starts with. The
// toolkit's animations are off (the page then prefers reduced motion) unless `motion` is set: an idle
// window that animates keeps a core half busy in a test build, and many programs run at once here.
export function makeHome(prefix = "tuvora-e2e-", { setupDone = true, motion = false, settings } = {}) {
  if (typeof prefix === "object") return makeHome(undefined, prefix);
  const home = mkdtempSync(join(tmpdir(), prefix));
  const env = {
    HOME: home,
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_RUNTIME_DIR: join(home, ".runtime"),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  if (!motion) {
    mkdirSync(join(env.XDG_CONFIG_HOME, "gtk-3.0"), { recursive: true });
    writeFileSync(join(env.XDG_CONFIG_HOME, "gtk-3.0", "settings.ini"), "[Settings]\ngtk-enable-animations=0\n");
  }
  if (setupDone) {
    const data = join(env.XDG_DATA_HOME, "com.marvosten.tuvora");
    mkdirSync(data, { recursive: true, mode: 0o700 });
    writeFileSync(join(data, "onboarding.json"), JSON.stringify(SETUP_DONE, null, 2), { mode: 0o600 });
  }
  if (settings) {
    const data = join(env.XDG_DATA_HOME, "com.marvosten.tuvora");
    mkdirSync(data, { recursive: true, mode: 0o700 });
    writeFileSync(join(data, "settings.json"), JSON.stringify(settings));
  }
  return { home, env };
}

// Where Wemi's voice pack comes from: the model hub, its file server and the lexicon host.
export const VOICE_HOSTS = ["huggingface.co", "cas-bridge.xethub.hf.co", "raw.githubusercontent.com"];

export function baseEnv(extra = {}) {
  return {
    ...process.env,
    ASAN_OPTIONS: "detect_leaks=0:abort_on_error=0",
    UBSAN_OPTIONS: "print_stacktrace=1",
    NO_AT_BRIDGE: "1",
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
    ...extra,
  };
}

export async function waitFor(check, { timeout = 20000, interval = 50, what = "condition" } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((r) => setTimeout(r, interval));
  }
}

// Reloads the page on the test build's sample semester at `path` and waits until the sidebar lists
// its units. With `now` (an ISO instant) the page's clock starts from that instant instead of the
// machine's. The page tabs the last page stored are dropped first: a page that starts with stored
// tabs goes to their active one, which would take the place of `path` whenever the last page had
// stored them by then.
export async function showSample(app, path = "/today", { now } = {}) {
  const clock = now ? `&now=${encodeURIComponent(now)}` : "";
  await app.session.execute(`localStorage.removeItem('tuvora-tabs'); location.replace('index.html?data=sample${clock}#${path}')`);
  await waitFor(() => app.session.execute("return document.querySelectorAll('nav[aria-label=\"Units\"] a').length === 5"), {
    what: "the sample semester in the sidebar",
  });
}

// A run-wide turn on a shared resource: test files that take the same name run that part one after
// the other. The turn belongs to this run's session bus; call the returned function to let go.
export async function takeTurn(name, what = name) {
  const run = createHash("sha256").update(`${process.env.DBUS_SESSION_BUS_ADDRESS ?? ""}\n${name}`).digest("hex");
  const mark = join(tmpdir(), `tuvora-e2e-secret-${run.slice(0, 16)}`);
  await waitFor(
    () => {
      try {
        mkdirSync(mark);
        return true;
      } catch {
        return false;
      }
    },
    { timeout: 600000, interval: 200, what },
  );
  return () => rmSync(mark, { recursive: true, force: true });
}

// Lets the program make its LibreOffice profile once, through the converter and its long deadline,
// the way a student's first conversion does: the first run in a fresh profile sets the profile up,
// which on a busy machine can take longer than the saved-preview's deadline allows. `docx` is a
// document; it is copied into the notes folder `root`, and the copy and its pdf are removed again.
export async function warmOffice(app, root, docx) {
  const copy = join(root, "office-warm.docx");
  const converted = join(root, "_converted");
  writeFileSync(copy, readFileSync(docx));
  try {
    // A slow conversion outlasts the page's script deadline and goes on in the program.
    await app.invoke("office_to_pdf", { path: copy }).catch(() => {});
    await waitFor(() => existsSync(join(converted, "office-warm.docx.pdf")), { timeout: 150000, interval: 500, what: "the first conversion" });
  } finally {
    rmSync(copy, { force: true });
    rmSync(converted, { recursive: true, force: true });
  }
}

// Holds one secret of the run's shared keyring for a test file. Files that store the same secret (the
// Anthropic key, say) run while holding it, one after the other, instead of overwriting each other's
// value mid-test.
export function holdSecret(name) {
  return takeTurn(name, `the keyring's ${name}`);
}

// Holds several of the run's shared secrets, taking them one at a time in one fixed order, so that two
// files holding overlapping sets can never each wait for the other. Answers the function that lets go
// of them all.
export async function holdSecrets(names) {
  const releases = [];
  for (const name of [...new Set(names)].sort()) releases.push(await holdSecret(name));
  return () => {
    for (const release of releases.reverse()) release();
  };
}

// Clicks the first element the selector finds whose text is `text` (and that is not disabled),
// through the driver as a pointer would.
export async function clickText(app, selector, text) {
  const id = `e2e-${Math.random().toString(36).slice(2)}`;
  await waitFor(
    () =>
      app.session.execute(
        `const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1] && !e.disabled);
         if (!el) return false;
         el.id = arguments[2];
         return true;`,
        selector,
        text,
        id,
      ),
    { what: `${selector} "${text}"` },
  );
  const el = await app.session.cmd("POST", "/element", { using: "css selector", value: `#${id}` });
  await app.session.cmd("POST", `/element/${Object.values(el)[0]}/click`, {});
}

// Moves the driver's mouse through the page's viewport: each step is a point `[x, y]` or "down" /
// "up" for the left button. `pointer(app, [[36, 36], "down", "up"])` clicks at (36, 36); a drag
// presses, passes through some points and lets go.
export function pointer(app, steps) {
  const actions = steps.map((step) =>
    step === "down" || step === "up"
      ? { type: step === "down" ? "pointerDown" : "pointerUp", button: 0 }
      : { type: "pointerMove", x: Math.round(step[0]), y: Math.round(step[1]), origin: "viewport" },
  );
  return app.session.cmd("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
}

// Saves a picture of the first element the selector finds as <name>.png in the folder that
// TUVORA_E2E_SHOTS names, through the driver's element screenshot. The pictures are for a person to
// look at; nothing is compared, and without the variable nothing is taken.
export async function savePicture(app, selector, name) {
  const dir = process.env.TUVORA_E2E_SHOTS;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  // The driver pictures only what is in view, so the element is brought to the middle first (the
  // header lies over the top of the page).
  await app.session.execute("document.querySelector(arguments[0])?.scrollIntoView({ block: 'center' })", selector);
  // A popover or menu is placed by a transform on its wrapper, which the driver's element picture does
  // not follow: the wrapper is pinned at the same place without it.
  await app.session.execute(
    `const wrapper = document.querySelector(arguments[0])?.closest('[data-radix-popper-content-wrapper]');
     if (wrapper) {
       const r = wrapper.getBoundingClientRect();
       wrapper.style.transform = 'none';
       wrapper.style.left = r.left + 'px';
       wrapper.style.top = r.top + 'px';
     }`,
    selector,
  );
  // WebKit takes the picture at the next rendering update, and a page with nothing moving has none:
  // a speck of nearly transparent colour changes every frame until the picture is taken.
  await app.session.execute(`
    const speck = document.createElement('div');
    speck.id = 'e2e-picture-speck';
    speck.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;opacity:0.01';
    document.body.appendChild(speck);
    let n = 0;
    const step = () => { if (!speck.isConnected) return; speck.style.opacity = String(0.01 + (n++ % 2) * 0.01); requestAnimationFrame(step); };
    requestAnimationFrame(step);`);
  try {
    const el = await app.session.cmd("POST", "/element", { using: "css selector", value: selector });
    const png = await app.session.cmd("GET", `/element/${Object.values(el)[0]}/screenshot`);
    writeFileSync(join(dir, `${name}.png`), Buffer.from(png, "base64"));
  } finally {
    await app.session.execute("document.getElementById('e2e-picture-speck')?.remove()");
  }
}

// The same picture in the light and in the dark theme (<name>-light.png, <name>-dark.png).
export async function savePictures(app, selector, name) {
  if (!process.env.TUVORA_E2E_SHOTS) return;
  await savePicture(app, selector, `${name}-light`);
  await app.session.execute("document.documentElement.dataset.theme = 'dark'");
  await savePicture(app, selector, `${name}-dark`);
  await app.session.execute("delete document.documentElement.dataset.theme");
}

// Records the page's calls to the program from here on, each with its answer and when it came, and
// where the page's clicks and the window's focus went, so that a case whose result never shows can
// say what is still unanswered and whether its click reached the page (`callsReport`). A reload drops
// the record.
export function recordCalls(app) {
  return app.session.execute(`
    if (window.__e2eCalls) return 1;
    const calls = (window.__e2eCalls = []);
    const inputs = (window.__e2eInputs = []);
    const at = () => Math.round(performance.now());
    const handler = window.webkit.messageHandlers.tuvora;
    const post = handler.postMessage.bind(handler);
    handler.postMessage = (text) => {
      const call = { sent: at(), call: String(text).slice(0, 120) };
      calls.push(call);
      const answer = post(text);
      Promise.resolve(answer).then(
        (r) => Object.assign(call, { answered: at(), answer: String(r).slice(0, 80) }),
        (e) => Object.assign(call, { answered: at(), error: String(e).slice(0, 80) }),
      );
      return answer;
    };
    for (const type of ["pointerdown", "pointerup", "click"])
      window.addEventListener(type, (e) => {
        const t = e.target;
        const target = t instanceof Element ? t.tagName.toLowerCase() + (t.id ? "#" + t.id : "") + " " + JSON.stringify((t.textContent ?? "").trim().slice(0, 30)) : String(t);
        inputs.push({ type, at: at(), x: Math.round(e.clientX), y: Math.round(e.clientY), target });
      }, true);
    for (const type of ["focus", "blur"]) window.addEventListener(type, (e) => e.target === window && inputs.push({ type, at: at() }), true);
    return 1;`);
}

// As one line for a failure's message: the calls still waiting for an answer, the last dozen besides
// the settings' many reads, every file dialog asked for, and the page's clicks and focus changes.
export async function callsReport(app) {
  const [now, waiting, last, dialogs, inputs] = await app.session.execute(
    `const calls = window.__e2eCalls ?? [];
     const last = calls.filter((c) => !c.call.includes('"plugin:store|get"')).slice(-12);
     const dialogs = calls.filter((c) => c.call.includes('"plugin:dialog|') && !last.includes(c));
     return [Math.round(performance.now()), calls.filter((c) => !("answered" in c)), last, dialogs, window.__e2eInputs ?? []];`,
  );
  return `the page's calls (now ${now} ms) unanswered: ${JSON.stringify(waiting)}, last: ${JSON.stringify(last)}, dialogs before those: ${JSON.stringify(dialogs)}; the page's input: ${JSON.stringify(inputs)}`;
}

// Presses keys in the focused element as a person would, through the driver's input source: a
// string types its characters one by one, an array holds its keys down together.
export function press(app, ...sequence) {
  const actions = [];
  for (const step of sequence) {
    if (Array.isArray(step)) {
      for (const key of step) actions.push({ type: "keyDown", value: key });
      for (const key of [...step].reverse()) actions.push({ type: "keyUp", value: key });
    } else {
      for (const key of step) actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
    }
  }
  return app.session.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
}

// How long a start may take to reach its WebDriver session; a start under a full parallel run takes
// a few seconds.
const SESSION_WAIT_MS = 90000;

// How many times a start whose session is lost before the interface mounts is made in all, and how
// long the steps from the session to the mounted interface may go without an answer from the driver.
const START_ATTEMPTS = 3;
const START_STALL_MS = 90000;

// Starts WebKitWebDriver and a session that launches tuvora (or the copy at `bin`); waits until the
// interface is mounted. With `display` (display.mjs's privateDisplay) the program runs on that display
// instead of the run's shared one.
//
// On a busy machine WebKit now and then drops the automation session of a program that is still
// running, within a second of making it, while the page is still loading: every command then answers
// "invalid session id", or one command never gets an answer at all. A program that goes on running
// cannot be driven any further, so such a start is ended and made again (with a fresh home, unless the
// test gave one). A program that has ended is reported as it is and never started again.
export async function launch(options = {}) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await startOnce(options);
    } catch (e) {
      if (!e.lostAtStart || attempt === START_ATTEMPTS) throw e;
      process.stderr.write(`e2e: ${e.message}; starting it again\n`);
    }
  }
}

async function startOnce({ env: extraEnv = {}, home: given, bin = binary, tour = false, display } = {}) {
  const home = given ?? makeHome();
  const openerLog = join(home.home, "opener.log");
  const port = await freePort();
  const env = baseEnv({
    ...home.env,
    ...display?.env,
    TUVORA_AUTOMATION: "1",
    TUVORA_TEST_OPENER_LOG: openerLog,
    // The page starts with the tour ended, as if it had been skipped before, unless the test is about it.
    ...(tour ? {} : { TUVORA_TEST_LOCAL_STORAGE: JSON.stringify({ "tuvora-tour": JSON.stringify(TOUR_ENDED) }) }),
    ...extraEnv,
  });
  // The program fetches Wemi's voice pack by itself once there is a unit; unless a test stands in for
  // its hosts (its own mappings come first and win), they lead nowhere, so no test downloads 340 MB.
  env.TUVORA_TEST_CONNECT_TO = [env.TUVORA_TEST_CONNECT_TO, ...VOICE_HOSTS.map((h) => `${h}:443:127.0.0.1:9`)].filter(Boolean).join(",");
  // The driver gets a process group of its own, which the program it launches joins, so that stopping
  // the group stops everything this test started.
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "pipe"], detached: true });
  let driverErr = "";
  driver.stderr.on("data", (d) => (driverErr += d));
  const base = `http://127.0.0.1:${port}`;
  // A start that fails stops the driver (nothing else would, and its pipe would keep the test file
  // running to the end of the whole run) and says what the program and its driver printed. The
  // driver waits for a program that never connects, one that has ended included, as long as the
  // request lasts, so the wait for the session is bounded.
  let session;
  let bound;
  // Ends the session (when there is one) and everything in the driver's process group.
  const end = async (removeHome) => {
    if (session) await Promise.race([session.delete().catch(() => {}), new Promise((r) => setTimeout(r, 5000))]);
    await stopGroup(driver);
    if (removeHome) rmSync(home.home, { recursive: true, force: true });
  };
  try {
    await waitFor(async () => (await request(base, "GET", "/status")).ready, { what: "WebKitWebDriver" });
    session = await Promise.race([
      Session.create(base, { "webkitgtk:browserOptions": { binary: bin, args: [] } }),
      new Promise((_, reject) => {
        bound = setTimeout(() => reject(new Error(`${bin} did not connect to its driver within ${SESSION_WAIT_MS / 1000} s`)), SESSION_WAIT_MS);
      }),
    ]);
  } catch (e) {
    await end(!given);
    throw new Error(`${e.message}\nthe end of what the program and its driver printed:\n${driverErr.slice(-6000)}`, { cause: e });
  } finally {
    clearTimeout(bound);
  }
  // A lost session shows what the driver said, whether the program was still running then, which of
  // its processes (its own, its web content and network processes) had gone or come since the
  // session began, and what the program printed before (given a moment for its last words to arrive).
  const began = groupProcesses(driver);
  let lost = null;
  session.onLost = (e) => {
    const now = groupProcesses(driver);
    lost = { error: e, running: programPid(driver, bin, now) };
    const list = (ps) => ps.map((p) => `${p.pid} ${p.name}`).join(", ") || "none";
    const gone = began.filter((p) => !now.some((q) => q.pid === p.pid));
    const come = now.filter((p) => !began.some((q) => q.pid === p.pid));
    const state = lost.running ? `was still running (process ${lost.running})` : "had ended";
    setTimeout(() => {
      process.stderr.write(
        `e2e: the WebDriver session of ${bin} was lost (${e.message}); the program ${state}; ` +
          `its processes when the session began: ${list(began)}; gone since: ${list(gone)}; new since: ${list(come)}; ` +
          `the end of what the program and its driver printed:\n${driverErr.slice(-6000)}\n`,
      );
    }, 500);
  };
  // A program that ends or never mounts its page stops its driver too: the test that launched it
  // holds no handle to stop it with.
  let stall;
  try {
    const mount = (async () => {
      await session.timeouts({ script: 60000 });
      await waitFor(() => lost || session.execute("return document.documentElement.dataset.tuvoraReady === '1'"), {
        what: "the interface to mount",
      });
      if (!lost && !tour) await endTour(session);
      if (lost) throw lost.error;
    })();
    await Promise.race([
      mount,
      new Promise((_, reject) => {
        stall = setTimeout(() => {
          lost = { error: new Error(`no answer from the driver in ${START_STALL_MS / 1000} s`), running: programPid(driver, bin) };
          reject(lost.error);
        }, START_STALL_MS);
      }),
    ]);
  } catch (e) {
    await end(!given);
    // A session lost while the program goes on running, before the interface is there (see launch).
    if (!lost?.running) throw e;
    throw Object.assign(new Error(`the WebDriver session of ${bin} could not be driven while the program started (${lost.error.message})`), {
      lostAtStart: true,
    });
  } finally {
    clearTimeout(stall);
  }
  const app = {
    session,
    home,
    openerLog,
    opened() {
      return existsSync(openerLog) ? readFileSync(openerLog, "utf8").split("\n").filter(Boolean) : [];
    },
    // Calls a native command from the page and returns its answer (throws the error text).
    invoke(cmd, args) {
      return session.run("return await window.__TUVORA_IPC__.invoke(args[0], args[1]);", cmd, args ?? {});
    },
    stop: ({ keepHome = false } = {}) => end(!keepHome),
    driverErr: () => driverErr,
    // Loads the current window's page again and waits for the new one (reloadPage).
    reload: (first, ...args) => reloadPage(session, first, ...args),
    // Switches to the program's own window labelled `label` (shown or hidden) once its page has the
    // bridge, and returns its handle. The page answers which window it is in.
    async window(label) {
      return waitFor(
        async () => {
          for (const handle of await session.windowHandles()) {
            await session.switchTo(handle);
            const ready = await session.execute("return document.readyState === 'complete' && !!window.__TUVORA_IPC__");
            if (ready && (await app.invoke("test_caller")) === label) return handle;
          }
          return null;
        },
        { what: `the ${label} window` },
      );
    },
    // The program's process: the one in the driver's process group running our binary.
    pid: () => programPid(driver, bin),
    // Resolves when the program's process has ended.
    async exited(pid, timeout = 20000) {
      await waitFor(() => !existsSync(`/proc/${pid}`) || readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z "), {
        timeout,
        what: "the program to end",
      });
    },
  };
  return app;
}

// A fresh install starts the guided tour by itself over Today, and the tour takes every press and
// key. Tests that are not about the tour (launched without `tour: true`) start from a page that has
// ended it: test builds put the record in the page's storage before the page runs. A program that
// did not (another build) has the record written and the page loaded again, so the tour never opens.
const TOUR_ENDED = { version: 2, how: "skipped", at: "2026-01-01T00:00:00.000Z" };

async function endTour(session) {
  const fresh = await session.execute(`
    if (localStorage.getItem("tuvora-tour") !== null) return false;
    localStorage.setItem("tuvora-tour", JSON.stringify({ version: 2, how: "skipped", at: new Date().toISOString() }));
    return true;
  `);
  if (fresh) await reloadPage(session);
}

// Loads the page again and waits until the new one has mounted. A read straight after
// `location.reload()` can still meet the old page, which answers like the new one; the old page
// carries a mark the new one lacks. `first` runs in the old page before it goes (with `args`), for
// example to put something in its storage or set its address.
async function reloadPage(session, first = "", ...args) {
  await session.execute(`${first};\nwindow.__e2eOldPage = true; setTimeout(() => location.reload(), 0); return 1;`, ...args);
  await waitFor(() => session.execute("return !window.__e2eOldPage && document.documentElement.dataset.tuvoraReady === '1'"), {
    what: "the page to load again",
    timeout: 60000,
  });
}

// The live processes of a driver's group besides the driver: the program it launched and the
// program's own helpers, each with its pid and name.
function groupProcesses(driver) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === driver.pid) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (fields[0] !== "Z" && Number(fields[2]) === driver.pid) found.push({ pid: Number(entry), name: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")) });
    } catch {}
  }
  return found;
}

// The process of a driver's group running `bin` (the program it launched), or null once it has ended;
// `processes` is the group's list when the caller has just read it.
function programPid(driver, bin, processes = groupProcesses(driver)) {
  for (const { pid } of processes) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) === bin) return pid;
    } catch {}
  }
  return null;
}

// Stops a process group: TERM, then KILL whatever is left after a grace period.
async function stopGroup(child) {
  const alive = () => {
    try {
      process.kill(-child.pid, 0);
      return true;
    } catch {
      return false;
    }
  };
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {}
  const end = Date.now() + 5000;
  while (alive() && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
  if (alive()) {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {}
  }
}

// Opens a window labelled `label` on `url` through the test command and switches to it once its page
// has the bridge.
export async function openWindow(app, label, url) {
  const known = await app.session.windowHandles();
  await app.invoke("test_open_window", { label, url });
  const handle = await waitFor(async () => (await app.session.windowHandles()).find((h) => !known.includes(h)), {
    what: `the ${label} window`,
  });
  await app.session.switchTo(handle);
  await waitFor(() => app.session.execute("return document.readyState === 'complete' && !!window.__TUVORA_IPC__"), {
    what: `the ${label} page`,
  });
  return handle;
}

// Switches to the window whose page address has `search` in its query ("surface=point" for the
// point-and-ask card) and answers its handle, or null when no window has it.
export async function switchToSurface(app, search) {
  for (const handle of await app.session.windowHandles()) {
    await app.session.switchTo(handle);
    if ((await app.session.execute("return location.search")).includes(search)) return handle;
  }
  return null;
}

// Runs tuvora directly (no WebDriver) and collects its exit code and output.
export function runDirect({ env = {}, timeout = 20000 } = {}) {
  const home = makeHome();
  return new Promise((resolve) => {
    const child = spawn(binary, [], { env: baseEnv({ ...home.env, ...env }), stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    const timer = setTimeout(() => child.kill("SIGKILL"), timeout);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      rmSync(home.home, { recursive: true, force: true });
      resolve({ code, signal, stdout, stderr });
    });
  });
}

// Whether the web view's local storage in the home's data folder holds `text` yet: the web view writes
// it there a moment after the page does, and the next launch reads it from there.
export function localStorageOnDisk(home, text) {
  const wanted = [Buffer.from(text, "utf16le"), Buffer.from(text, "latin1")];
  const walk = (dir) => {
    let entries;
    try {
      entries = readdirSync(dir);
    } catch {
      return false;
    }
    for (const name of entries) {
      const path = join(dir, name);
      try {
        if (statSync(path).isDirectory()) {
          if (walk(path)) return true;
        } else if (wanted.some((w) => readFileSync(path).includes(w))) return true;
      } catch {}
    }
    return false;
  };
  return walk(join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora", "webview"));
}

// The Markdown notes in `dir` (and, with `recursive`, its folders), as paths relative to it. Hidden
// names are left out, as the program's own lists leave them out: a note is saved through a hidden
// ".name.part.md" beside it (itself written through a hidden temporary file) that is renamed over the
// note a moment later.
export function notesIn(dir, { recursive = false } = {}) {
  let entries;
  try {
    entries = readdirSync(dir, { withFileTypes: true });
  } catch {
    return [];
  }
  const found = [];
  for (const e of entries.sort((a, b) => (a.name < b.name ? -1 : 1))) {
    if (e.name.startsWith(".")) continue;
    if (e.isDirectory()) {
      if (recursive) found.push(...notesIn(join(dir, e.name), { recursive }).map((n) => `${e.name}/${n}`));
    } else if (e.name.endsWith(".md")) found.push(e.name);
  }
  return found;
}

// The notes `notesIn` lists, each with its text: `{ path, text }`.
export function notesWithText(dir, options) {
  return notesIn(dir, options).map((path) => ({ path, text: readFileSync(join(dir, path), "utf8") }));
}
