// Connecting Canvas through the interface of the real program: a token pasted in Settings ›
// Connections goes to the run's keyring and reads a six-unit semester from the loopback Canvas
// stand-in; Disconnect removes it; the setup's Canvas step connects the same way; and every Canvas
// site the interface offers passes the native base-URL rule. The program runs on a display of its own:
// a menu closes when its window loses the focus, which a program of another file starting on the
// shared display takes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { callsReport, clickText, holdSecret, launch, makeHome, press, recordCalls, savePictures, waitFor } from "../lib/harness.mjs";
import { CANVAS_HOST, canvasStandIn, semester } from "../lib/canvas.mjs";
import { privateDisplay } from "../lib/display.mjs";

const TOKEN = "7~e2e-connect-token";
const ENTER = "\uE007";
// The interface's Canvas sites besides the default one, stood in so that no request leaves the run.
const SITES = ["canvas.lms.unimelb.edu.au", "canvas.uts.edu.au", "rmit.instructure.com", "myuni.adelaide.edu.au", "canvas.qut.edu.au", "canvas.auckland.ac.nz", "canvas.newcastle.edu.au"];

describe("connecting Canvas", () => {
  const term = semester();
  let canvas;
  let app;
  let display;
  let release;
  let data;
  let notes;
  const home = makeHome();

  before(async () => {
    release = await holdSecret("canvas_token");
    canvas = await canvasStandIn({ token: TOKEN, routes: term.routes, files: term.files, sites: SITES });
    // The default notes folder, which the setup would have made.
    notes = join(home.home, "Documents", "Tuvora");
    mkdirSync(notes, { recursive: true });
    display = await privateDisplay({ screen: "1920x1080x24" });
    app = await launch({ home, env: canvas.env, display });
    data = join(app.home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    await app.invoke("secret_delete", { key: "canvas_token" });
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
  });

  after(async () => {
    await app?.invoke("secret_delete", { key: "canvas_token" }).catch(() => {});
    await app?.stop();
    await display?.close();
    await canvas?.close();
    release?.();
  });

  const tokenStored = () => app.invoke("secret_exists", { key: "canvas_token" });
  const settings = () => {
    const file = join(data, "settings.json");
    return existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : {};
  };
  const card = `section.connection-row[aria-labelledby]`;
  const canvasCardText = () =>
    app.session.execute(
      `const row = [...document.querySelectorAll(arguments[0])].find((s) => s.querySelector("h3")?.textContent === "Canvas");
       return row?.textContent ?? null;`,
      card,
    );
  const openConnections = async () => {
    await app.session.execute("location.hash = '#/settings/connections'");
    await waitFor(async () => (await canvasCardText()) !== null, { what: "the Canvas card" });
  };
  const expected = `Connected as Mia. 6 units · ${term.deadlines} deadlines.`;

  it("connects with a token pasted in Settings › Connections and disconnects again", async () => {
    await openConnections();
    await clickText(app, `${card} button`, "Connect");
    await waitFor(() => app.session.execute("return document.activeElement?.name === 'canvas-token'"), { what: "the token field" });
    await press(app, `${TOKEN}${ENTER}`);
    await waitFor(async () => (await canvasCardText())?.includes(expected), { what: expected });
    assert.equal(await tokenStored(), true);
    assert.match(settings().canvasTokenExpires ?? "", /^\d{4}-\d{2}-\d{2}$/);
    const asked = canvas.seen.filter((r) => r.url.startsWith("/api/v1/")).map((r) => r.url.split("?")[0]);
    assert.ok(asked.includes("/api/v1/users/self") && asked.includes("/api/v1/courses/106/assignment_groups"));
    for (const r of canvas.seen) assert.equal(r.host, CANVAS_HOST);

    await clickText(app, "button", "Done");
    await clickText(app, `${card} button[aria-label="More for Canvas"]`, "");
    await clickText(app, "[role=menuitem]", "Disconnect");
    await clickText(app, ".inline-confirm button", "Disconnect");
    await waitFor(async () => (await tokenStored()) === false, { what: "the token to leave the keyring" });
    await waitFor(async () => !(await canvasCardText())?.includes("Sync now"), { what: "the card to show Canvas off" });
  });

  it("a token Canvas refuses is not kept", async () => {
    await openConnections();
    await clickText(app, `${card} button`, "Connect");
    await waitFor(() => app.session.execute("return document.activeElement?.name === 'canvas-token'"), { what: "the token field" });
    await press(app, `not-the-token${ENTER}`);
    await waitFor(async () => (await canvasCardText())?.includes("Canvas didn't accept this token."), { what: "the refusal's advice" });
    assert.equal(await tokenStored(), false);
  });

  const bodyHas = (text) => app.session.execute("return document.body.textContent.includes(arguments[0])", text);
  const stepLine = () => app.session.execute("return document.querySelector('.setup-top-step')?.textContent ?? null");

  it("the setup's Canvas step says where the token works, connects the same way and then shows the connection", async () => {
    await app.session.execute("location.hash = '#/wizard?step=canvas'");
    await waitFor(() => app.session.execute("return !!document.querySelector('input[name=canvas-token]')"), { what: "the setup's token field" });
    assert.ok(await bodyHas(`For Sydney's Canvas, at ${CANVAS_HOST}. Your token only works there.`));
    await savePictures(app, ".setup-panel", "setup-canvas-token");
    await clickText(app, "button", "Change university");
    await waitFor(async () => (await stepLine()) === "Setup · Step 1 of 6, welcome", { what: "the welcome step" });
    await app.session.execute("location.hash = '#/wizard?step=canvas'");
    await waitFor(() => app.session.execute("return !!document.querySelector('input[name=canvas-token]')"), { what: "the setup's token field" });
    await app.session.execute("document.querySelector('input[name=canvas-token]').focus()");
    await press(app, `${TOKEN}${ENTER}`);
    await waitFor(() => bodyHas(expected), { what: expected });
    assert.equal(await tokenStored(), true);
    // Opened again, the step reads the connection from the course data.
    await app.session.execute("location.hash = '#/today'");
    await app.session.execute("location.hash = '#/wizard?step=canvas'");
    const line = `Canvas is connected as Mia. 6 units · ${term.deadlines} deadlines. Synced `;
    await waitFor(() => bodyHas(line), { what: line });
    assert.ok(await app.session.execute("return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Replace token')"));
    await savePictures(app, ".setup-panel", "setup-canvas-connected");
  });

  it("a token Canvas stops accepting puts the expired advice on the card and Today's banner", async () => {
    await app.invoke("secret_set", { key: "canvas_token", value: "7~stale-token" });
    await openConnections();
    await clickText(app, `${card} button`, "Sync now");
    await waitFor(async () => (await canvasCardText())?.includes("Your Canvas token has expired."), { what: "the expired advice on the card" });
    assert.ok((await canvasCardText()).includes("Make a new one"));
    await savePictures(app, ".canvas-card", "canvas-card-expired");
    await app.session.execute("location.hash = '#/today'");
    const banner = () => app.session.execute("return document.querySelector('.canvas-token-banner')?.textContent ?? null");
    await waitFor(async () => (await banner())?.includes("Your Canvas token has expired."), { what: "Today's banner" });
    assert.ok(!(await banner()).includes("Not now"));
    await app.invoke("secret_delete", { key: "canvas_token" });
  });

  it("every Canvas site the interface offers passes the native base-URL rule", async () => {
    await app.invoke("secret_set", { key: "canvas_token", value: TOKEN });
    await app.session.execute("location.hash = '#/today'");
    await openConnections();
    await clickText(app, `${card} button`, "Sync now");
    const sites = await app.session.execute("return [...document.querySelectorAll('select[name=canvas-site] option')].map((o) => o.value)");
    // The site choice sits in the how-to, which the card shows with its token form.
    assert.ok(sites.length === 0 || sites.length === 8, `sites: ${sites}`);
    if (sites.length === 0) {
      await clickText(app, `${card} button[aria-label="More for Canvas"]`, "");
      await clickText(app, "[role=menuitem]", "Replace token");
    }
    const ids = await waitFor(
      async () => {
        const list = await app.session.execute("return [...document.querySelectorAll('select[name=canvas-site] option')].map((o) => o.value)");
        return list.length === 8 ? list : null;
      },
      { what: "the site choice" },
    );
    await recordCalls(app);
    for (const id of ids) {
      const before = settings().canvasBaseUrl;
      await app.session.execute(
        `const select = document.querySelector('select[name=canvas-site]');
         const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
         set.call(select, arguments[0]);
         // What the page itself was asked, for the message of a choice that is never stored.
         (window.__siteChoices ??= []).push([arguments[0], Math.round(performance.now()), select.value]);
         select.dispatchEvent(new Event("change", { bubbles: true }));`,
        id,
      );
      const base = await waitFor(() => (settings().canvasBaseUrl !== before ? settings().canvasBaseUrl : null), { what: `the ${id} site` }).catch(async (e) => {
        const seen = await app.session.execute(
          "const s = document.querySelector('select[name=canvas-site]'); return [s?.value, document.querySelectorAll('select[name=canvas-site]').length, s?.closest('.field')?.textContent, window.__siteChoices.slice(-3)]",
        );
        const rid = await app.invoke("plugin:store|get_store", { path: "settings.json" });
        const held = await app.invoke("plugin:store|get", { rid, key: "canvasBaseUrl" });
        throw new Error(
          `${e.message}; select: ${JSON.stringify(seen)}; stored: ${JSON.stringify(settings())}; the program holds ${JSON.stringify(held)}; ${await callsReport(app)}`,
        );
      });
      const answer = await app.invoke("canvas_request", { method: "GET", path: "/api/v1/users/self", query: [] });
      assert.ok(answer.status === 200 || answer.status === 401, `${id} (${base}) answered ${JSON.stringify(answer)}`);
      assert.equal(`https://${canvas.seen.at(-1).host}`, base, `${id} reached another host`);
    }
    await app.invoke("secret_delete", { key: "canvas_token" });
  });

  it("saves a week's unsaved file into the unit's Lectures folder and the materials index", async () => {
    await app.invoke("secret_set", { key: "canvas_token", value: TOKEN });
    await waitFor(() => app.session.execute("return !!window.__tuvoraCanvas"), { what: "the Canvas client" });
    const rows = await app.session.run("return await window.__tuvoraCanvas.unsavedFiles('BIOL1001');");
    assert.deepEqual(rows.map((r) => [r.fileId, r.kind, r.week, r.via]), [["101001", "Lectures", 1, "file-item"]]);
    const saved = await app.session.run("return await window.__tuvoraCanvas.saveMaterial(args[0], 'BIOL1001', args[1]);", rows[0].fileId, rows[0].kind);
    assert.equal(saved.relativePath, "BIOL1001/Lectures/BIOL1001 Week 1 slides.pdf");
    assert.equal(readFileSync(join(notes, saved.relativePath), "utf8"), "%PDF-1.7\nBIOL1001\n");
    const index = readFileSync(join(notes, "_tuvora", "materials.json"), "utf8");
    assert.ok(index.endsWith("\n"));
    assert.equal(JSON.parse(index).files["BIOL1001:101001"].path, saved.relativePath);
    assert.deepEqual(await app.session.run("return await window.__tuvoraCanvas.unsavedFiles('BIOL1001');"), []);
    await app.invoke("secret_delete", { key: "canvas_token" });
  });

  it("the setup's units form adds a unit by hand and resolves the Canvas step", async () => {
    await app.session.execute("location.hash = '#/wizard?step=canvas'");
    await clickText(app, "button", "My uni doesn't use Canvas. I'll add my units myself.");
    await clickText(app, "button", "Add a unit");
    await waitFor(() => app.session.execute("return document.activeElement?.name === 'unit-code'"), { what: "the unit code field" });
    await savePictures(app, "[role=dialog]", "unit-dialog");
    await press(app, "biol9999\uE004Field biology" + ENTER);
    const units = () => app.session.execute("return document.querySelector('[aria-label=\"Your units\"]')?.textContent ?? null");
    await waitFor(async () => (await units())?.includes("BIOL9999 Field biology"), { what: "the unit in the list" });
    assert.ok((await units()).includes("Add another unit"));
    await waitFor(() => app.session.execute("return !document.querySelector('[role=dialog], .scrim')"), { what: "the dialog to close" });
    await clickText(app, "button", "Continue");
    await waitFor(async () => (await stepLine())?.startsWith("Setup · Step 3 of 6"), { what: "the next step" });
  });
});
