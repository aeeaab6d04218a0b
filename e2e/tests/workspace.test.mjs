// An assessment workspace through the real program: started from a Canvas deadline, it keeps text
// pasted outside a text box as a note in files/, pulls one of the unit's Canvas files into the same
// folder, counts what is sent to the assistant as files are included, and saves an outline whose
// targets the draft's words by heading follow; the brainstorm's "Angles" asks the AI stand-in with the
// pad fenced as data and logs the use in the workspace's AI-use log.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { clickText, holdSecrets, launch, makeHome, press, savePicture, waitFor } from "../lib/harness.mjs";
import { aiProviders } from "../lib/ai.mjs";
import { canvasServer, semester } from "../lib/canvas.mjs";
import { privateDisplay } from "../lib/display.mjs";
import { putOnClipboard } from "../lib/ics.mjs";
import { standInFor } from "../lib/pki.mjs";

const TOKEN = "7~e2e-workspace";
const KEY = "sk-ant-e2e-workspace";
const PASTED = "Marking guide: argue from the data, then cite two sources.";

describe("the assessment workspace", () => {
  const term = semester();
  let host;
  let display;
  let app;
  let release;
  let folder;

  before(async () => {
    release = await holdSecrets(["canvas_token", "anthropic_api_key"]);
    host = await standInFor({ canvas: canvasServer({ token: TOKEN, routes: term.routes, files: term.files }), ai: aiProviders({ keys: { anthropic: KEY } }) });
    // The clipboard is the display's: this file pastes on a display of its own.
    display = await privateDisplay();
    const home = makeHome();
    const notes = join(home.home, "Documents", "Tuvora");
    mkdirSync(notes, { recursive: true });
    folder = join(notes, "BIOL1001", "Assignments", "Report");
    app = await launch({ home, display, env: host.env });
    await app.invoke("secret_set", { key: "canvas_token", value: TOKEN });
    await app.invoke("secret_set", { key: "anthropic_api_key", value: KEY });
    await app.reload();
  });

  after(async () => {
    await app?.invoke("secret_delete", { key: "canvas_token" }).catch(() => {});
    await app?.invoke("secret_delete", { key: "anthropic_api_key" }).catch(() => {});
    await app?.stop();
    await display?.close();
    await host?.close();
    release?.();
  });

  const filesIn = (sub) => (existsSync(join(folder, sub)) ? readdirSync(join(folder, sub)) : []);
  const meter = () => app.session.execute("return Number(document.querySelector('[role=meter]')?.getAttribute('aria-valuenow') ?? NaN)");
  const pictures = async (selector, name) => {
    for (const theme of ["light", "dark"]) {
      await app.session.execute("document.documentElement.setAttribute('data-theme', arguments[0])", theme);
      await savePicture(app, selector, `${name}-${theme}`);
    }
    await app.session.execute("document.documentElement.setAttribute('data-theme', 'light')");
  };

  it("starts from a deadline, keeps pasted text and a Canvas file in files/, and meters what is included", async () => {
    await waitFor(() => app.session.execute("return document.querySelectorAll('nav[aria-label=\"Units\"] a').length === 6"), { what: "the six units synced", timeout: 30000 });
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
    await app.session.execute("location.hash = '#/deadlines?id=101%3A10101'");
    await clickText(app, "[aria-label='Deadline details'] button", "Start workspace");
    await waitFor(() => app.session.execute("return !!document.querySelector('[aria-label=\"Your files\"] [role=meter]')"), { what: "the workspace's files" });
    const bare = await meter();
    assert.ok(bare > 0, "the brief and the draft are always counted");

    // Text pasted outside a text box becomes a note of its own.
    const owner = await putOnClipboard(PASTED, { env: display.env });
    try {
      await app.session.execute("document.activeElement?.blur()");
      await press(app, ["\uE009", "v"]);
      await waitFor(() => filesIn("files").some((f) => /^Pasted \d{4}-\d{2}-\d{2} \d{4}\.md$/.test(f)), { what: "the pasted note in files/" });
    } finally {
      await owner.stop();
    }
    const pasted = filesIn("files").find((f) => f.startsWith("Pasted "));
    assert.equal(readFileSync(join(folder, "files", pasted), "utf8"), PASTED);
    await waitFor(() => app.session.execute("return !!document.querySelector(`[data-rel=\"files/${arguments[0]}\"]`)", pasted), { what: "the pasted note listed" });

    // One of the unit's Canvas files, downloaded beside it.
    await clickText(app, "[aria-label='Your files'] button", "From Canvas");
    await waitFor(() => app.session.execute("return document.querySelector('[aria-label=\"Canvas files\"]')?.textContent.includes('Week 1 slides') ?? false"), { what: "the unit's Canvas files" });
    await pictures(".workspace-page", "workspace-canvas-files");
    await clickText(app, "[aria-label='Canvas files'] button", "Add");
    await waitFor(() => filesIn("files").includes("BIOL1001 Week 1 slides.pdf"), { what: "the Canvas file in files/" });
    assert.deepEqual(readFileSync(join(folder, "files", "BIOL1001 Week 1 slides.pdf")), term.files[101001].bytes);
    assert.ok(host.seen.some((r) => r.url.startsWith("/api/v1/courses/101/modules")));
    await waitFor(() => app.session.execute("return !!document.querySelector('[data-rel=\"files/BIOL1001 Week 1 slides.pdf\"]')"), { what: "the Canvas file listed" });

    // Including the note adds its characters over four to what each question carries.
    await app.session.execute("document.querySelector(`[data-rel=\"files/${arguments[0]}\"] input[type=checkbox]`).click()", pasted);
    await waitFor(async () => (await meter()) === bare + Math.ceil(PASTED.length / 4), { what: "the note counted on the meter" });
    await waitFor(() => app.session.execute("return document.querySelector('.workspace-tabs-end').textContent.includes('Sent with each question: ')"), { what: "the amount in the tab bar" });
    assert.match(await app.session.execute("return document.querySelector('.workspace-meter').textContent"), /The bar fills as you include more\. Full is 200k\./);
    await pictures(".workspace-page", "workspace-files");
  });

  it("plans an outline that the draft's headings follow, and saves it with the includes", async () => {
    await clickText(app, ".workspace-tabs button", "Plan");
    const typeInto = async (selector, text) => {
      await waitFor(() => app.session.execute("const el = document.querySelector(arguments[0]); el?.focus(); return !!el && document.activeElement === el;", selector), { what: selector });
      await press(app, text);
    };
    await typeInto("input[name=section]", "Method");
    await typeInto("input[name=target]", "400");
    await clickText(app, "[aria-label='Outline'] button", "Add a section");
    await typeInto("input[name=section]", "Results");
    await typeInto("input[name=target]", "250");
    await clickText(app, "[aria-label='Outline'] button", "Add a section");
    await waitFor(() => app.session.execute("return document.querySelector('[aria-label=\"Outline\"]').textContent.includes('650 words targeted')"), { what: "the two sections' targets" });
    await app.session.execute("document.querySelector('[aria-label=\"Move Results up\"]').click()");
    await waitFor(
      () => app.session.execute("return [...document.querySelectorAll('[aria-label=\"Targets\"] li')].map((li) => li.textContent).join('|') === 'Results: 250|Method: 400'"),
      { what: "Results moved above Method" },
    );

    await waitFor(
      () => app.session.execute("const el = document.querySelector('textarea[name=draft]'); el?.focus(); el?.setSelectionRange(el.value.length, el.value.length); return !!el && document.activeElement === el;"),
      { what: "the draft" },
    );
    await press(app, "## Method", "\uE007", "We grew the cells for a week.");
    await waitFor(
      () => app.session.execute("return [...document.querySelectorAll('.workspace-words li')].map((li) => li.textContent).join('|') === 'Report: 0|Method: 7 / 400|Results: Not started / 250'"),
      { what: "the words by heading against the targets" },
    );
    await pictures(".workspace-page", "workspace-plan");
    await press(app, ["\uE009", "s"]);
    const stateFile = join(folder, "_workspace.json");
    await waitFor(() => existsSync(stateFile) && JSON.parse(readFileSync(stateFile, "utf8")).outline?.length === 2, { what: "the state file saved" });
    const state = JSON.parse(readFileSync(stateFile, "utf8"));
    assert.deepEqual(state.outline.map((s) => [s.title, s.target]), [["Results", 250], ["Method", 400]]);
    assert.ok(state.outline.every((s) => /^s-[0-9a-z]+$/.test(s.id)));
    assert.equal(Object.keys(state.include).filter((k) => k.startsWith("files/Pasted ")).length, 1);
    assert.match(readFileSync(join(folder, "draft.md"), "utf8"), /## Method\nWe grew the cells for a week\.$/);
    await waitFor(() => app.session.execute("return !document.querySelector('.page-header').textContent.includes('Unsaved')"), { what: "everything saved" });
  });

  it("reads the assignment's rubric from Canvas and saves it into rubric.md", async () => {
    await app.session.execute("document.querySelector('.workspace-tabs').scrollIntoView({ block: 'center' })");
    await clickText(app, ".workspace-tabs button", "Brief");
    await clickText(app, "[aria-label='Rubric'] button", "Read it from Canvas");
    await waitFor(() => app.session.execute("return document.querySelector('[aria-label=\"Rubric\"]').textContent.includes('1 criterion · 10 points · From Canvas · Unsaved')"), {
      what: "the Canvas rubric, unsaved",
    });
    assert.ok(host.seen.some((r) => r.url.startsWith("/api/v1/courses/101/assignments/10101")));
    await pictures("[aria-label='Brief']", "workspace-brief-rubric");
    // The header is scrolled out from under the top bar before it is pressed.
    await app.session.execute("document.querySelector('.page-header').scrollIntoView({ block: 'center' })");
    await clickText(app, ".page-header button", "Save");
    await waitFor(() => /Argument/.test(readFileSync(join(folder, "rubric.md"), "utf8")), { what: "rubric.md written" });
    // What the starter held is kept among the versions.
    assert.ok(filesIn("versions").some((f) => f.startsWith("rubric")));
    await waitFor(() => app.session.execute("return document.querySelector('.workspace-tab[data-count=\"0/1\"]')?.textContent === 'Mark'"), { what: "the Mark tab's criteria count" });
  });

  it("asks Wemi for angles from the brainstorm, with the pad as data, and logs the use", async () => {
    host.ai.script("anthropic", { text: ["- Compare the growth curves\n", "- Question the sample size"] });
    await app.session.execute("document.querySelector('.workspace-tabs').scrollIntoView({ block: 'center' })");
    await clickText(app, ".workspace-tabs button", "Plan");
    await waitFor(() => app.session.execute("const el = document.querySelector('textarea[name=brainstorm]'); el?.focus(); return !!el && document.activeElement === el;"), { what: "the brainstorm pad" });
    await press(app, "Cells grow faster when warm.");
    await clickText(app, "[aria-label='Brainstorm'] button", "Angles");
    await waitFor(() => app.session.execute("return document.querySelector('textarea[name=brainstorm]').value.includes('## Angles, from Wemi')"), { what: "Wemi's angles in the pad", timeout: 30000 });
    assert.equal(
      await app.session.execute("return document.querySelector('textarea[name=brainstorm]').value"),
      "Cells grow faster when warm.\n\n## Angles, from Wemi\n\n- Compare the growth curves\n- Question the sample size\n",
    );
    const asked = JSON.stringify(host.ai.requests.at(-1).body.messages.at(-1));
    assert.match(asked, /<<<BRAINSTORM [0-9a-f]{16}\\nCells grow faster when warm\.\\nBRAINSTORM [0-9a-f]{16}>>>/);
    await waitFor(() => existsSync(join(folder, "ai-use.md")) && /brainstorm angles/.test(readFileSync(join(folder, "ai-use.md"), "utf8")), { what: "the use in ai-use.md" });
  });
});
