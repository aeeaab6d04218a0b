// Wemi's page through the real program: the student asks on the page, the model (the Anthropic
// stand-in) makes a chart, then a diagram, a table and a page; each opens in the side pane, one is
// saved as a note, and after a restart the chat resumes from Recent chats with its artifacts and goes on.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { holdSecret, launch, makeHome, notesIn, press, savePicture, waitFor } from "../lib/harness.mjs";
import { aiReady, aiStandIn } from "../lib/ai.mjs";

const KEY = "sk-ant-e2e-wemi-page";
const ENTER = "\uE007";
const PANE = "aside[aria-label=\"Wemi's panel\"]";

const CHART = {
  type: "bar",
  title: "Marks by week",
  x: { label: "Week" },
  y: { label: "Mark", unit: "%" },
  series: [
    { name: "Me", points: [{ x: "W1", y: 62 }, { x: "W2", y: 71 }, { x: "W3", y: 68 }] },
    { name: "Class", points: [{ x: "W1", y: 58 }, { x: "W2", y: 64 }, { x: "W3", y: 66 }] },
  ],
};
const DIAGRAM = {
  title: "Light to sugar",
  nodes: [
    { id: "light", label: "Light", role: "cause" },
    { id: "atp", label: "ATP and NADPH", note: "made in the thylakoids" },
    { id: "sugar", label: "Sugar", role: "outcome" },
  ],
  edges: [
    { from: "light", to: "atp", label: "drives" },
    { from: "atp", to: "sugar" },
  ],
};
const TABLE = "| Stage | Where |\n|---|---|\n| Light reactions | Thylakoid |\n| Calvin cycle | Stroma |";
const PAGE =
  '<html><head><style>body{font:14px sans-serif;background:url(https://evil.test/x.png)}</style></head><body><h1 onclick="alert(1)">Leaf</h1><img src="https://evil.test/a.png" alt="outside"><script>parent.document.title="owned"</script><svg width="120" height="60"><rect width="120" height="60" fill="#4a8"/></svg></body></html>';

describe("Wemi's page", () => {
  let host;
  let release;
  let app;
  let home;
  let root;

  const ready = aiReady;
  const openPage = async () => {
    await app.session.execute("location.hash = '#/wemi'");
    await waitFor(() => app.session.execute("return !!document.querySelector('.wemi-page textarea[aria-label=\"Message Wemi\"]')"), {
      what: "the page's composer",
      timeout: 60000,
    }).catch(async (e) => {
      const page = await app.session.execute("return document.querySelector('.wemi-page')?.innerText ?? null");
      throw new Error(`${e.message}; page: ${JSON.stringify(page)}`);
    });
  };
  const typeQuestion = async (text) => {
    await app.session.execute("document.querySelector('.wemi-page textarea[aria-label=\"Message Wemi\"]').focus()");
    await press(app, text, ENTER);
  };
  const inPane = (selector) => app.session.execute(`return !!document.querySelector(${JSON.stringify(`${PANE} ${selector}`)})`);
  const pictures = async (name) => {
    await savePicture(app, PANE, `wemi-page-${name}-light`);
    await app.session.execute("document.documentElement.dataset.theme = 'dark'");
    await savePicture(app, PANE, `wemi-page-${name}-dark`);
    await app.session.execute("delete document.documentElement.dataset.theme");
  };
  const clickTab = (title) =>
    app.session.execute(`[...document.querySelectorAll(${JSON.stringify(`${PANE} [role="tab"]`)})].find((t) => t.textContent === arguments[0]).click()`, title);

  before(async () => {
    release = await holdSecret("anthropic_api_key");
    host = await aiStandIn({ keys: { anthropic: KEY } });
    home = makeHome();
    root = join(home.home, "Documents", "Tuvora");
    mkdirSync(join(root, "Notes"), { recursive: true });
    app = await launch({ home, env: { ...host.env } });
    await app.invoke("secret_set", { key: "anthropic_api_key", value: KEY });
    await ready(app);
    // The status read at start saw no key yet.
    await app.reload();
    await ready(app);
  });

  after(async () => {
    await app?.invoke("secret_delete", { key: "anthropic_api_key" }).catch(() => {});
    await app?.stop();
    await host?.close();
    release?.();
  });

  it("opens the chart the model makes in the side pane and reads it by keyboard", async () => {
    await openPage();
    host.ai.script(
      "anthropic",
      { text: "Here it is.", toolCalls: [{ name: "create_artifact", input: { kind: "chart", title: "My marks", content: JSON.stringify(CHART) } }] },
      { text: "The chart is on screen." },
    );
    await typeQuestion("Chart my marks against the class");
    await waitFor(() => inPane('svg[aria-label="Bar chart: Marks by week. Mark by Week, 2 series, 6 points."]'), { what: "the chart in the pane" });
    const first = host.ai.of("anthropic").at(-2).body;
    assert.ok(first.tools.some((t) => t.name === "create_artifact"), first.tools.map((t) => t.name).join(","));
    const result = host.ai.of("anthropic").at(-1).body.messages.at(-1).content[0];
    assert.match(result.content, /^Created artifact a1, "My marks" \(version 1\)\. It is open in the panel beside the chat\./);
    // The chip under the answer, and the chart read position by position.
    await waitFor(() => app.session.execute("return [...document.querySelectorAll('.wemi-artifact-chip')].some((c) => c.textContent.includes('My marks'))"), { what: "the chip" });
    await app.session.execute(`document.querySelector(${JSON.stringify(`${PANE} .artifact-picture`)}).focus()`);
    await press(app, "\uE014");
    await waitFor(
      () => app.session.execute(`return document.querySelector(${JSON.stringify(`${PANE} .artifact-chart [aria-live]`)})?.textContent === "W1: Me 62%, Class 58%"`),
      { what: "the first week read out" },
    );
    await pictures("chart");
  });

  it("opens a diagram, a table and a cleaned page, with the artifact list sent back to the model", async () => {
    host.ai.script(
      "anthropic",
      {
        toolCalls: [
          { name: "create_artifact", input: { kind: "diagram", title: "Photosynthesis", content: JSON.stringify(DIAGRAM) } },
          { name: "create_artifact", input: { kind: "table", title: "Stages", content: TABLE } },
          { name: "create_artifact", input: { kind: "page", title: "Leaf page", content: PAGE } },
        ],
      },
      { text: "Three more are beside the chat." },
    );
    await typeQuestion("Draw it, tabulate it and make a page");
    await waitFor(() => inPane("iframe.artifact-page"), { what: "the page in the pane" });
    const sent = host.ai.of("anthropic").at(-2).body;
    assert.match(JSON.stringify(sent), /Artifacts already in this conversation \(update one with update_artifact and its id\):/);
    assert.match(JSON.stringify(sent), /- a1: \\"My marks\\" \(chart, version 1\)/);

    const frame = await app.session.execute(`const f = document.querySelector(${JSON.stringify(`${PANE} iframe`)}); return { sandbox: f.getAttribute("sandbox"), doc: f.srcdoc, reachable: !!f.contentDocument, height: f.getBoundingClientRect().height };`);
    assert.equal(frame.sandbox, "");
    assert.equal(frame.reachable, false);
    assert.ok(frame.height > 100, String(frame.height));
    assert.match(frame.doc, /^<!doctype html><html><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'; font-src data:">/);
    assert.doesNotMatch(frame.doc, /script|onclick|evil\.test/);
    assert.notEqual(await app.session.execute("return document.title"), "owned");
    await pictures("page");

    assert.deepEqual(await app.session.execute(`return [...document.querySelectorAll(${JSON.stringify(`${PANE} [role="tab"]`)})].map((t) => t.textContent)`), ["My marks", "Photosynthesis", "Stages", "Leaf page"]);
    await clickTab("Photosynthesis");
    await waitFor(() => inPane('svg[aria-label="Diagram: Light to sugar. 3 boxes and 2 arrows, running top to bottom."]'), { what: "the diagram" });
    assert.ok(await inPane('[role="button"][aria-label="Light. Cause. Leads to ATP and NADPH"]'));
    await pictures("diagram");
    await clickTab("Stages");
    await waitFor(() => app.session.execute(`return [...document.querySelectorAll(${JSON.stringify(`${PANE} table th`)})].map((t) => t.textContent).join("|") === "Stage|Where"`), { what: "the table" });
    await pictures("table");
  });

  it("saves an artifact as a note in the notes folder", async () => {
    await clickTab("My marks");
    await waitFor(() => inPane(".artifact-chart"), { what: "the chart again" });
    await app.session.execute(`[...document.querySelectorAll(${JSON.stringify(`${PANE} button`)})].find((b) => b.textContent === "Save to notes").click()`);
    const saved = join(root, "Notes", "My marks.md");
    await waitFor(() => existsSync(saved), { what: "the saved note" });
    const text = readFileSync(saved, "utf8");
    assert.match(text, /^---\ntitle: "My marks"\ntags: \[note, vrelmast\]\nkind: chart\nversion: 1\ncreated: \d{4}-\d\d-\d\dT[\d:.]+Z\ngenerated_by: tuvora-ai\n---\n\n# My marks\n\nA bar chart of Mark against Week \(2 series, 6 points\)\.\n\n```json\n/);
  });

  it("resumes the chat from Recent chats after a restart, its artifacts with it", async () => {
    const artifacts = join(root, "Wemi", "Artifacts");
    // Without the hidden file a write goes through before it is renamed into place.
    const files = () => (existsSync(artifacts) ? readdirSync(artifacts).filter((n) => !n.startsWith(".")) : []);
    await waitFor(() => files().length === 1, { what: "the artifacts file" });
    const file = JSON.parse(readFileSync(join(artifacts, files()[0]), "utf8"));
    assert.deepEqual(file.artifacts.map((a) => [a.id, a.kind, a.versions[0].turn]), [["a1", "chart", 0], ["a2", "diagram", 1], ["a3", "table", 1], ["a4", "page", 1]]);
    await app.stop({ keepHome: true });
    app = await launch({ home, env: { ...host.env } });
    await ready(app);
    await openPage();
    await waitFor(() => app.session.execute("return [...document.querySelectorAll('.wemi-chat-item')].length === 1"), { what: "the chat in Recent chats" });
    await app.session.execute("document.querySelector('.wemi-chat-item').click()");
    // The closed assistant panel keeps its copy of the chat mounted but out of the layout; a page
    // left open in a background tab does too, so only the chips laid out count.
    const shownChips = "[...document.querySelectorAll('.wemi-artifact-chip')].filter((c) => c.offsetParent !== null)";
    await waitFor(() => app.session.execute(`return ${shownChips}.length === 4`), { what: "the chips of the resumed chat" });
    await app.session.execute(`${shownChips}.find((c) => c.textContent.includes('Photosynthesis')).querySelector('button').click()`);
    await waitFor(() => inPane('svg[aria-label^="Diagram: Light to sugar."]'), { what: "the diagram reopened" });
    await savePicture(app, ".wemi-page", "wemi-page-resumed-light");

    // Going on with it: the next question carries the earlier turns and the artifacts read back.
    host.ai.script("anthropic", { text: "The Calvin cycle runs in the stroma." });
    await typeQuestion("Where does the Calvin cycle run");
    await waitFor(() => app.session.execute("return document.querySelector('.wemi-page').textContent.includes('runs in the stroma')"), { what: "the answer in the resumed chat" });
    const sent = JSON.stringify(host.ai.of("anthropic").at(-1).body);
    assert.match(sent, /Chart my marks against the class/);
    assert.match(sent, /Three more are beside the chat\./);
    assert.match(sent, /- a4: \\"Leaf page\\" \(page, version 1\)/);
    const chats = () => notesIn(join(root, "Chats"));
    await waitFor(() => chats().length === 1 && readFileSync(join(root, "Chats", chats()[0]), "utf8").includes("runs in the stroma"), { what: "the answer kept in the same chat file" });
  });
});
