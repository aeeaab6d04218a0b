// Chats and memory notes through the real program: saved into a real notes folder, read again after
// a restart, and looked after in Settings → Memory (search, edit, delete, export, clear, incognito);
// and a marking run on a real workspace folder against the Anthropic stand-in.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { clickText, holdSecret, launch, makeHome, savePicture, waitFor } from "../lib/harness.mjs";
import { aiStandIn } from "../lib/ai.mjs";
import { MARKING_SCRIPT, markingWorkspace } from "../lib/marking.mjs";

const KEY = "sk-ant-e2e-memory";
const CHAT_ID = "2026-03-09-chat-101500-ab12";

const chat = {
  id: CHAT_ID,
  title: "Photosynthesis",
  units: ["BIO101"],
  created: "2026-03-09T10:15:00.000Z",
  updated: "2026-03-09T10:20:00.000Z",
  turns: [
    { role: "user", text: "Explain photosynthesis", attachments: [{ name: "lecture -->.pdf", kind: "pdf", vaultPath: "BIO101/lecture.pdf" }] },
    { role: "assistant", text: "Plants turn light into sugar in the chloroplasts." },
  ],
  project: null,
  projectFolder: null,
  pinned: false,
  named: false,
};
const memory = { id: "2026-03-09-photosynthesis", topic: "Photosynthesis", units: ["BIO101"], conversationId: CHAT_ID, turns: 2, established: ["Plants turn light into sugar."], openThreads: [] };

describe("chats and memory notes", () => {
  let host;
  let release;
  let app;
  let home;
  let root;
  let exported;

  const ready = (a) => waitFor(() => a.session.execute("return !!window.__TUVORA_TEST_AI__?.chats && !document.querySelector('.launch-overlay')"), { what: "the chats store on the window" });
  const store = (name, ...args) => app.session.run(`return await window.__TUVORA_TEST_AI__.chats[${JSON.stringify(name)}](...args);`, ...args);
  const text = (selector) => app.session.execute("return document.querySelector(arguments[0])?.textContent ?? ''", selector);

  before(async () => {
    release = await holdSecret("anthropic_api_key");
    host = await aiStandIn({ keys: { anthropic: KEY } });
    home = makeHome();
    root = join(home.home, "Documents", "Tuvora");
    mkdirSync(root, { recursive: true });
    exported = join(home.home, "export.zip");
    app = await launch({ home, env: { ...host.env, TUVORA_TEST_DIALOG_ANSWER: exported } });
    await ready(app);
  });

  after(async () => {
    await app?.invoke("secret_delete", { key: "anthropic_api_key" }).catch(() => {});
    await app?.stop();
    await host?.close();
    release?.();
  });

  it("keeps chats and memory notes across a restart", async () => {
    assert.deepEqual(await store("saveChat", chat), { value: `Chats/${CHAT_ID}.md` });
    assert.equal((await store("saveMemory", memory, "2026-03-09T11:00:00.000Z")).value.path, `Memory/${memory.id}.md`);
    const file = readFileSync(join(root, "Chats", `${CHAT_ID}.md`), "utf8");
    assert.match(file, /^---\ntags: \[chat, vrelmast\]\ntitle: "Photosynthesis"\n/);
    assert.match(file, /lecture \\u002d\\u002d\\u003e\.pdf/);

    await app.stop({ keepHome: true });
    app = await launch({ home, env: { ...host.env, TUVORA_TEST_DIALOG_ANSWER: exported } });
    await ready(app);
    const listed = (await store("listChats")).value;
    assert.deepEqual(
      listed.map((c) => [c.id, c.title, c.turns, c.preview]),
      [[CHAT_ID, "Photosynthesis", 2, "Explain photosynthesis"]],
    );
    assert.equal((await store("readChat", CHAT_ID)).value.turns[0].attachments[0].name, "lecture -->.pdf");
    assert.deepEqual((await store("searchChatsDeep", "chloroplasts")).value.map((c) => c.id), [CHAT_ID]);
    assert.deepEqual((await store("listMemories")).value.map((m) => m.established), [["Plants turn light into sugar."]]);
  });

  it("shows them in Settings → Memory, where search, edit, delete, export and clear work", async () => {
    await app.session.execute("location.hash = '#/settings/memory'");
    await waitFor(async () => (await text('section[aria-label="All chats"]')).includes("Explain photosynthesis"), { what: "the chat in Settings → Memory" });
    await waitFor(async () => (await text('section[aria-label="Saved memories"]')).includes("Plants turn light into sugar."), { what: "the memory note" });

    for (const theme of ["light", "dark"]) {
      await app.session.execute(`document.documentElement.setAttribute("data-theme", arguments[0]);`, theme);
      await waitFor(() => app.session.execute(`return getComputedStyle(document.documentElement).colorScheme === arguments[0]`, theme), { what: `the ${theme} look` });
      await savePicture(app, ".memory-section", `settings-memory-${theme}`);
    }
    await app.session.execute(`document.documentElement.removeAttribute("data-theme");`);

    // Search: a word only inside the chat's answer finds it through the deep search.
    await app.session.execute(`
      const input = document.querySelector('section[aria-label="All chats"] input');
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      set.call(input, "zebra"); input.dispatchEvent(new Event("input", { bubbles: true }));`);
    await waitFor(async () => (await text('section[aria-label="All chats"]')).includes("No chat matches that search."), { what: "no match" });
    await app.session.execute(`
      const input = document.querySelector('section[aria-label="All chats"] input');
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      set.call(input, "chloroplasts"); input.dispatchEvent(new Event("input", { bubbles: true }));`);
    await waitFor(async () => (await text('section[aria-label="All chats"] .card-meta')) === "1 of 1", { what: "the deep match" });

    // Edit the memory note.
    await clickText(app, 'section[aria-label="Saved memories"] button', "Edit");
    await app.session.execute(`
      const area = [...document.querySelectorAll('section[aria-label="Saved memories"] textarea')][0];
      const set = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
      set.call(area, "- Light becomes sugar.\\n- Oxygen is released."); area.dispatchEvent(new Event("input", { bubbles: true }));`);
    await clickText(app, 'section[aria-label="Saved memories"] button', "Save");
    await waitFor(() => existsSync(join(root, "Memory", `${memory.id}.md`)) && readFileSync(join(root, "Memory", `${memory.id}.md`), "utf8").includes("- Oxygen is released.\n"), { what: "the edited note" });

    // Incognito: deleting waits, and the store refuses it.
    await store("setIncognito", true);
    await waitFor(() => app.session.execute(`return [...document.querySelectorAll('section[aria-label="All chats"] button')].find((b) => b.textContent === "Delete")?.disabled === true`), { what: "Delete disabled" });
    assert.deepEqual(await store("removeChat", CHAT_ID), { error: "Incognito is on, so nothing is saved to your notes" });
    await store("setIncognito", false);

    // Export: both folders in one zip, written where the save dialog answered.
    await clickText(app, ".memory-section button", "Export");
    await waitFor(() => existsSync(exported), { what: "the zip" });
    const zip = readFileSync(exported);
    assert.equal(zip.subarray(0, 2).toString(), "PK");
    assert.ok(zip.includes(Buffer.from(`Chats/${CHAT_ID}.md`)) && zip.includes(Buffer.from(`Memory/${memory.id}.md`)));

    // Delete the chat, then clear memory.
    await clickText(app, 'section[aria-label="All chats"] button', "Delete");
    await clickText(app, 'section[aria-label="All chats"] .inline-confirm button', "Delete");
    await waitFor(() => !existsSync(join(root, "Chats", `${CHAT_ID}.md`)), { what: "the chat file gone" });
    await clickText(app, ".memory-section button", "Clear");
    await clickText(app, ".memory-section .inline-confirm button", "Clear");
    await waitFor(async () => (await text(".memory-section")).includes("Cleared 1 memory note."), { what: "memory cleared" });
    assert.equal(existsSync(join(root, "Memory", `${memory.id}.md`)), false);
  });

  it("marks a workspace's draft against the Anthropic stand-in", async () => {
    const WS = markingWorkspace(root);
    await app.invoke("secret_set", { key: "anthropic_api_key", value: KEY });
    host.ai.script("anthropic", ...MARKING_SCRIPT);
    const out = await app.session.run("return await window.__TUVORA_TEST_AI__.markWork(args[0], 3);", { workspaceDir: WS, target: { kind: "draft" } });
    assert.equal(out.error, undefined, out.error);
    assert.equal(out.result.samples, 2);
    assert.deepEqual(out.result.total, { low: 7, median: 9.5, high: 12, outOf: 15 });
    const structure = out.result.criteria.find((c) => c.name === "Structure");
    assert.equal(structure.agreement, 0.5);
    assert.equal(structure.lowConfidence, true);
    assert.match(out.saved.path, new RegExp(`^${WS}/marking/\\d{4}-\\d\\d-\\d\\d-run1\\.md$`));
    const saved = readFileSync(join(root, out.saved.path), "utf8");
    assert.match(saved, /\| Estimated total \| 9.5 \/ 15 \|/);
    assert.match(saved, /> Smith \(2020\) shows this clearly/);
    const sent = host.ai.of("anthropic").slice(-3);
    assert.equal(sent.length, 3);
    const doc = sent[0].body.messages.at(-1).content.find((b) => b.type === "document");
    assert.match(doc.source.data, /Cells divide by mitosis/);
  });
});
