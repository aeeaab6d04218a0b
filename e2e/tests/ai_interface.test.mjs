// The interface's AI layer through the real program: a key checked against a provider's models
// stand-in fills the provider store and the main window's live AI status; signed in with the maker's
// stand-in, the hosted route is read and a usage report lowers the live remaining amount; No-AI mode
// switched in one window reaches a second window without a reload; the sample semester's Today
// shows each deadline's AI rule; an AI-use entry and the statement land in the assessment's
// workspace inside the notes folder, and a statement the student edited is kept beside.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { holdSecret, launch, makeHome, showSample, waitFor } from "../lib/harness.mjs";
import { aiProviders } from "../lib/ai.mjs";
import { makerServer } from "../lib/maker.mjs";
import { standInFor } from "../lib/pki.mjs";

const GOOD_KEY = "xai-e2e-good-key";
// Account tokens carry their account id before the dot.
const TOKEN = "u_e2e.ai-interface-token";
// The sample semester's "Assignment 1" (Canvas course 101, assignment 2) has a workspace in the notes
// folder, as the notes layer makes it.
const WORKSPACE = "COMP1511/Assignments/Assignment 1";

describe("AI interface", () => {
  let host;
  let release;
  let app;
  let ai;
  let main;
  let notesRoot;

  before(async () => {
    const home = makeHome();
    notesRoot = join(home.home, "Documents", "Tuvora");
    mkdirSync(join(notesRoot, WORKSPACE), { recursive: true });
    writeFileSync(join(notesRoot, "COMP1511", "_unit.md"), '---\ntags: [tuvora, unit]\ncanvas_id: "101"\n---\n# COMP1511\n');
    writeFileSync(
      join(notesRoot, WORKSPACE, "_assignment.md"),
      '---\ntags: [tuvora, assignment]\nunit: "COMP1511"\nname: "Assignment 1"\ncanvas_id: "2"\ncanvas_course_id: "101"\nstatus: todo\n---\n# Assignment 1\n',
    );
    release = await holdSecret("xai_api_key");
    ai = aiProviders({ keys: { xai: GOOD_KEY }, token: TOKEN, models: { xai: ["grok-4.7", "grok-4.3"] } });
    const maker = makerServer({ accounts: [{ email: "ada@example.com", password: "correct horse", name: "Ada", token: TOKEN }] });
    host = await standInFor({ ai, maker });
    app = await launch({ home, env: { ...host.env } });
    main = await app.session.windowHandle();
    await showSample(app, "/today");
    await waitFor(() => app.session.execute("return !!window.__TUVORA_TEST_AI__?.live"), { what: "the AI test hook" });
  });

  after(async () => {
    await app?.invoke("ai_key_clear", { provider: "xai" }).catch(() => {});
    await app?.invoke("account_sign_out").catch(() => {});
    await app?.stop();
    await host?.close();
    release?.();
  });

  const live = () => app.session.execute("return window.__TUVORA_TEST_AI__.live");
  const hook = (body, ...args) => app.session.run(`const t = window.__TUVORA_TEST_AI__; ${body}`, ...args);

  it("shows each deadline's AI rule on the sample semester's Today, following the student's choice", async () => {
    const badges = () => app.session.execute("return [...document.querySelectorAll('.status-badge')].map((b) => b.textContent)");
    // The overdue lab has no rule in its outline, so Next up and the week's table say to check it.
    await waitFor(async () => (await badges()).filter((t) => t === "Check outline").length >= 2, { what: "the outline badges" });
    await hook(`t.setAssessmentAiRule("101:1", "not-allowed");`);
    await waitFor(async () => (await badges()).filter((t) => t === "No AI").length >= 2, { what: "the student's rule on Today" });
    await hook(`t.setAssessmentAiRule("101:1", "unknown");`);
    await waitFor(async () => !(await badges()).includes("No AI"), { what: "the rule taken back" });
  });

  it("a key checked against the models stand-in fills the store and the live status", async () => {
    assert.equal((await live()).ai, false);
    await app.invoke("ai_key_set", { provider: "xai", key: GOOD_KEY });
    const result = await hook(`await t.loadProvidersStatus(); return await t.runKeyCheck("xai");`);
    assert.equal(result.ok, true);
    assert.deepEqual(result.models, ["grok-4.7", "grok-4.3"]);
    assert.equal(result.fix, null);
    await hook(`await t.recheckAi();`);
    const state = await waitFor(async () => ((await live()).ai ? live() : null), { what: "live.ai" });
    assert.equal(state.aiRoute.kind, "own_key");
    assert.equal(state.aiRoute.provider, "xai");
    assert.equal(state.keyRejected, false);

    await app.invoke("ai_key_set", { provider: "xai", key: "xai-wrong" });
    const refused = await hook(`return await t.runKeyCheck("xai");`);
    assert.equal(refused.rejected, true);
    assert.equal(refused.fix.title, "xAI didn't accept this key.");
    await waitFor(async () => (await live()).keyRejected === true, { what: "the refused key in the live status" });
    await app.invoke("ai_key_clear", { provider: "xai" });
  });

  it("reads the hosted route after signing in, and a usage report lowers the remaining amount", async () => {
    await app.session.run(`await window.__TUVORA_IPC__.invoke("account_sign_in", { email: "ada@example.com", password: "correct horse" });`);
    await hook(`await t.recheckAi();`);
    const state = await waitFor(async () => ((await live()).aiRoute?.kind === "trial" ? live() : null), { what: "the hosted route" });
    assert.equal(state.ai, true);
    assert.equal(state.aiRoute.trial.remainingMicros, 2000000);

    ai.script("hosted", { usage: { costMicros: 1500, remainingMicros: 1998500 } });
    await app.session.run(`
      const ipc = window.__TUVORA_IPC__;
      let done;
      const ended = new Promise((r) => (done = r));
      const id = ipc.channel((m) => { if (m.event === "__end" || m.event === "__error") done(); });
      await ipc.invoke("claude_stream", { body: { model: "claude-haiku-5", max_tokens: 64, messages: [{ role: "user", content: "Hi" }] }, betas: [], via: "trial", onEvent: { __channel: id } });
      await ended;`);
    await waitFor(async () => (await live()).aiRoute.trial.remainingMicros === 1998500, { what: "the lowered remaining amount" });
  });

  it("No-AI mode switched in one window is seen in another without a reload", async () => {
    const known = await app.session.windowHandles();
    await app.invoke("test_open_window", { label: "second", url: "index.html?data=sample#/today" });
    const second = await waitFor(async () => (await app.session.windowHandles()).find((h) => !known.includes(h)), { what: "the second window" });
    await app.session.switchTo(second);
    await waitFor(() => app.session.execute("return window.__TUVORA_TEST_AI__?.noAi === false"), { what: "the second window's AI state" });
    // A mark on this document: a reload would take it away. (The page's time origin cannot say this:
    // the engine works it out again at every read, to the millisecond, and two reads can differ by one.)
    await app.session.execute("window.__e2eSamePage = true");

    await app.session.switchTo(main);
    await hook(`t.setNoAi(true);`);
    assert.equal(await app.session.execute("return window.__TUVORA_TEST_AI__.noAi"), true);

    await app.session.switchTo(second);
    await waitFor(() => app.session.execute("return window.__TUVORA_TEST_AI__.noAi === true"), { what: "No-AI mode in the second window" });
    assert.equal(await app.session.execute("return window.__e2eSamePage === true"), true, "the second window was not reloaded");
    assert.equal(await app.session.execute("return window.__TUVORA_TEST_AI__.currentAiPolicy().noAi"), true);

    await app.session.switchTo(main);
    await hook(`t.setNoAi(false);`);
  });

  it("writes an AI-use entry and the statement into the assessment's workspace in the notes folder", async () => {
    const dir = await hook(`return await t.workspaceOf({ id: "101:2", unit: "COMP1511" });`);
    assert.equal(dir, WORKSPACE);
    const use = (when, purpose) => hook(`return await t.addAiUse({ id: "101:2", name: "Assignment 1", workspaceDir: args[0] }, args[1]);`, dir, { when, model: "grok-4.7", purpose });
    const added = await use("2026-03-03T12:00:00Z", "Plan the report");
    assert.equal(added.where, "vault");
    assert.equal(added.path, `${WORKSPACE}/ai-use.md`);
    const log = readFileSync(join(notesRoot, WORKSPACE, "ai-use.md"), "utf8");
    assert.match(log, /^---\ntags: \[tuvora, ai-use\]\n---\n# AI use: Assignment 1\n/);
    assert.match(log, /\. Plan the report\. <!-- tuvora-ai-use \{.*"model":"grok-4\.7".*\} -->\n$/);

    const statement = () => hook(`return await t.writeAiStatement(args[0], { name: "Assignment 1", unit: "COMP1511" }, await t.readAiUse({ id: "101:2", workspaceDir: args[0] }));`, dir);
    assert.deepEqual(await statement(), { path: `${WORKSPACE}/ai-statement.md`, how: "written" });
    const first = join(notesRoot, WORKSPACE, "ai-statement.md");
    assert.match(readFileSync(first, "utf8"), /I acknowledge the use of Grok, version Grok 4\.7 \(grok-4\.7\), published by xAI/);
    const edited = readFileSync(first, "utf8").replace("I used it", "I used it carefully");
    writeFileSync(first, edited);

    await use("2026-03-04T12:00:00Z", "Check my references");
    assert.deepEqual(await statement(), { path: `${WORKSPACE}/ai-statement 2.md`, how: "beside" });
    assert.equal(readFileSync(first, "utf8"), edited);
    assert.match(readFileSync(join(notesRoot, WORKSPACE, "ai-statement 2.md"), "utf8"), /to plan the report \(3 March 2026\) and to check my references \(4 March 2026\)/);

    // The status record's notes figure comes from the notes folder: the assignment and unit notes,
    // the log and the two statements.
    await hook(`await t.refresh();`);
    const vault = await waitFor(async () => ((await live()).vault?.notes === 5 ? (await live()).vault : null), { what: "the notes figure" });
    assert.equal(vault.name, "Tuvora");
  });
});
