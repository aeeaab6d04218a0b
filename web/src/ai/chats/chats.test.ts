import { afterEach, describe, expect, it } from "vitest";
import { notesPages } from "../../notes/testing";
import { sampleChat } from "./testing";
import {
  ChatSaver,
  artifactsPath,
  autoTitle,
  chatFileName,
  chatName,
  chatUnits,
  cutText,
  deleteChat,
  listChats,
  newChatId,
  parseArtifactsFile,
  parseChatFile,
  readArtifacts,
  readChat,
  removeChat,
  removeOwnArtifacts,
  renameChat,
  saveArtifacts,
  saveChat,
  searchChats,
  searchChatsDeep,
  setIncognito,
  slugOf,
  writeChatFile,
  writeOwnFile,
  CARRIED_CHAT_KEY,
  type ChatTurn,
} from ".";

const open = notesPages();
afterEach(() => {
  setIncognito(false);
  localStorage.clear();
});

const record = sampleChat;

describe("chat file", () => {
  it("writes the golden form and reads it back", () => {
    const text = writeChatFile(record({ project: "p-essay", projectFolder: "Wemi/Projects/Essay/", pinned: true }));
    expect(text).toBe(
      [
        "---",
        "tags: [chat, vrelmast]",
        'title: "Photosynthesis"',
        "units: [BIO101]",
        "created: 2026-03-09T10:15:00.000Z",
        "updated: 2026-03-09T10:20:00.000Z",
        "turns: 2",
        "project: p-essay",
        'project_folder: "Wemi/Projects/Essay"',
        "pinned: true",
        "generated_by: tuvora-ai",
        "---",
        "",
        "# Photosynthesis",
        "",
        "## You",
        "",
        '<!-- tuvora:attachments [{"name":"notes \\u002d\\u002d\\u003e.pdf","kind":"pdf","vaultPath":"BIO101/notes.pdf"}] -->',
        "",
        "Explain photosynthesis",
        "",
        "## Wemi",
        "",
        "Light - makes sugar - and oxygen",
        "",
      ].join("\n"),
    );
    const back = parseChatFile("2026-03-09-chat-101500-ab12", text);
    expect(back.turns[0].attachments?.[0].name).toBe("notes -->.pdf");
    expect(back.turns[1].text).toBe("Light - makes sugar - and oxygen");
    expect(back).toMatchObject({ project: "p-essay", projectFolder: "Wemi/Projects/Essay", pinned: true, named: false, units: ["BIO101"] });
  });

  it("keeps the last 200 of 250 turns, and a turn that is only a heading stays text", () => {
    const turns: ChatTurn[] = Array.from({ length: 250 }, (_, i) => ({ role: i % 2 ? "assistant" : "user", text: `turn ${i}` }));
    turns[249] = { role: "assistant", text: "## You" };
    const back = parseChatFile("x", writeChatFile(record({ turns })));
    expect(back.turns).toHaveLength(200);
    expect(back.turns[0].text).toBe("turn 50");
    expect(back.turns[199]).toEqual({ role: "assistant", text: "## You" });
  });

  it("reads what it can from a hand-written file", () => {
    const back = parseChatFile("a-id", "# Hand made\n\n## you\nhi\n\n## Assistant\nhello\n## Wemi\n\n");
    expect(back).toMatchObject({ title: "Hand made", turns: [{ role: "user", text: "hi" }, { role: "assistant", text: "hello" }], pinned: false });
    expect(parseChatFile("only-id", "nothing").title).toBe("only-id");
  });

  it.each([
    ["Hey, can you explain the Krebs cycle?", "Explain the Krebs cycle"],
    ["hi what is **osmosis**. And more", "Osmosis."],
    ["Why is 3.5 bigger than 3? Tell me", "3.5 bigger than 3?"],
    ["`code` and [a link](http://x) in [[Note|label]]", "Code and a link in label"],
    ["", "Untitled chat"],
    ["please", "Please"],
  ])("titles %j as %j", (text, title) => {
    expect(autoTitle([{ role: "assistant", text: "x" }, { role: "user", text }])).toBe(title);
  });

  it("cuts, slugs and names", () => {
    expect(cutText("a ".repeat(10), 100)).toBe("a a a a a a a a a a");
    expect(cutText("word ".repeat(30), 20)).toBe("word word word…");
    expect(slugOf("  Café Crème! ")).toBe("cafe-cre-me");
    expect(slugOf("!!!")).toBe("untitled");
    expect(newChatId(new Date("2026-03-09T23:15:07Z"), "Australia/Sydney", "0a1b")).toBe("2026-03-10-chat-101507-0a1b");
    expect(chatFileName("2026-03-10-chat-101507-0a1b")).toBe("2026-03-10-chat-101507-0a1b.md");
    expect(chatUnits([{ role: "user", text: "bio101 and CHEM2" }], [" bio101", "CHEM2", "BIO101", "MATH1"])).toEqual(["BIO101", "CHEM2"]);
    expect(() => chatName("  \n ")).toThrow("Give the chat a name");
    expect(chatName("x".repeat(100))).toBe("x".repeat(80));
  });
});

describe("chats store", () => {
  it("saves, lists newest first, searches, renames and deletes", async () => {
    const page = open();
    await saveChat(record());
    await saveChat(record({ id: "2026-03-10-chat-090000-cd34", title: "Essay plan", units: [], updated: "2026-03-10T09:00:00.000Z", turns: [{ role: "user", text: "Plan my essay" }, { role: "assistant", text: "Start with chlorophyll" }] }));
    page.put("Chats/.hidden.md", "## You\nx\n## Wemi\ny");
    page.put("Chats/folder.md/inner.md", "x");
    const list = await listChats();
    expect(list.map((c) => c.title)).toEqual(["Essay plan", "Photosynthesis"]);
    expect(list[1]).toMatchObject({ path: "Chats/2026-03-09-chat-101500-ab12.md", turns: 2, preview: "Explain photosynthesis" });
    expect(searchChats(list, "bio101 explain").map((c) => c.title)).toEqual(["Photosynthesis"]);
    expect(searchChats(list, "e")).toHaveLength(2);
    expect((await searchChatsDeep("chlorophyll")).map((c) => c.title)).toEqual(["Essay plan"]);
    expect((await searchChatsDeep("plan")).map((c) => c.title)).toEqual(["Essay plan"]);
    expect((await searchChatsDeep("sugar")).map((c) => c.title)).toEqual(["Photosynthesis"]);
    await renameChat("2026-03-09-chat-101500-ab12", "Light   reactions");
    expect(await readChat("2026-03-09-chat-101500-ab12")).toMatchObject({ title: "Light reactions", named: true });
    await deleteChat("2026-03-10-chat-090000-cd34");
    expect(page.has("Chats/2026-03-10-chat-090000-cd34.md")).toBe(false);
  });

  it("refuses writes and deletions while incognito", async () => {
    const page = open();
    await saveChat(record());
    setIncognito(true);
    await expect(saveChat(record({ title: "Other" }))).rejects.toThrow("Incognito is on, so nothing is saved to your notes");
    await expect(deleteChat(record().id)).rejects.toThrow("Incognito is on");
    expect(page.get(`Chats/${record().id}.md`)).toContain('title: "Photosynthesis"');
  });

  it("needs a notes folder", async () => {
    open({ makeRoot: false });
    await expect(listChats()).rejects.toThrow("No notes folder yet. Choose one in Settings");
  });

  it("writes and removes only the assistant's own files", async () => {
    const page = open();
    const artifact = { id: "a1", kind: "document", title: "Plan", language: "", versions: [{ n: 1, content: "# Plan", at: "2026-03-09", turn: 1 }] };
    await saveArtifacts(record().id, "Wemi/Projects/Essay", [artifact]);
    expect(artifactsPath(record().id, "Wemi/Projects/Essay")).toBe(`Wemi/Projects/Essay/Wemi/Artifacts/${record().id}.json`);
    expect(await readArtifacts(record().id, "Wemi/Projects/Essay")).toEqual([artifact]);
    expect(page.get(`Wemi/Projects/Essay/Wemi/Artifacts/${record().id}.json`)).toBe(
      `{\n "v": 1,\n "chat": "${record().id}",\n "artifacts": [\n  {\n   "id": "a1",\n   "kind": "document",\n   "title": "Plan",\n   "language": "",\n   "versions": [\n    {\n     "n": 1,\n     "content": "# Plan",\n     "at": "2026-03-09",\n     "turn": 1\n    }\n   ]\n  }\n ]\n}\n`,
    );
    const cases: { path: string; error?: string }[] = [
      { path: "Wemi/projects.json" },
      { path: "Units/BIO/Wemi/memory.md" },
      { path: "Wemi/Artifacts/abc-1.json" },
      { path: "Wemi/Artifacts/ABC.json", error: "Wemi only rewrites its own files" },
      { path: "Notes/a.md", error: "Wemi only rewrites its own files" },
      { path: "MyWemi/memory.md", error: "Wemi only rewrites its own files" },
      { path: "../Wemi/memory.md", error: "That folder is not inside your notes folder" },
      { path: "/etc/Wemi/memory.md", error: "That folder is not inside your notes folder" },
      { path: ".hidden/Wemi/memory.md", error: "That folder is not inside your notes folder" },
      { path: "a\\b/Wemi/memory.md", error: "That folder is not inside your notes folder" },
    ];
    for (const c of cases) {
      const run = writeOwnFile(c.path, "{}");
      if (c.error) await expect(run, c.path).rejects.toThrow(c.error);
      else await expect(run, c.path).resolves.toEqual({ path: c.path });
    }
    await expect(removeOwnArtifacts("Wemi/memory.md")).rejects.toThrow("Wemi only removes a deleted chat's own artifacts");
    await expect(removeOwnArtifacts("Wemi/Artifacts/missing.json")).resolves.toBeUndefined();
    await saveChat(record({ projectFolder: "Wemi/Projects/Essay" }));
    await saveArtifacts(record().id, null, [artifact]);
    await removeChat(record().id);
    expect(page.has(`Wemi/Projects/Essay/Wemi/Artifacts/${record().id}.json`)).toBe(false);
    expect(page.has(`Wemi/Artifacts/${record().id}.json`)).toBe(false);
    expect(page.has(`Chats/${record().id}.md`)).toBe(false);
  });

  it("reads artifacts within their limits", () => {
    const version = (content: string) => ({ content });
    const text = JSON.stringify({
      artifacts: [
        { id: "a1", kind: "code", title: "  x ".repeat(50), language: "x".repeat(30), versions: Array.from({ length: 25 }, (_, i) => version(`v${i}`)) },
        { id: "b1", kind: "code", versions: [version("x")] },
        { id: "a2", kind: "poem", versions: [version("x")] },
        { id: "a3", kind: "table", versions: [version("x".repeat(60_001))] },
        { id: "a4", kind: "table", title: "", versions: [{ content: "ok", n: "x" }] },
      ],
    });
    const out = parseArtifactsFile(text);
    expect(out.map((a) => a.id)).toEqual(["a1", "a4"]);
    expect(out[0].versions).toHaveLength(20);
    expect(out[0].versions[0]).toEqual({ n: 1, content: "v5", at: "", turn: 0 });
    expect(out[0].title.length).toBeLessThanOrEqual(120);
    expect(out[0].language).toHaveLength(24);
    expect(out[1].title).toBe("Untitled");
    expect(parseArtifactsFile("[1]")).toEqual([]);
  });
});

describe("saving a running chat", () => {
  const deps = { autoTitle, units: (t: ChatTurn[]) => chatUnits(t, ["BIO101"]), stripTags: (s: string) => s.replace(/\s*\[mem:[^\]]*\]/g, ""), now: () => new Date("2026-03-09T11:00:00Z") };
  const chat = (entries: { role: string; text: string; kind?: string }[]) => ({
    id: "2026-03-09-chat-101500-ab12",
    created: "2026-03-09T10:15:00.000Z",
    title: "New chat",
    named: false,
    pinned: false,
    project: null,
    projectFolder: null,
    entries,
  });

  it("saves once per change, skipping errors and short chats, and carries the chat", async () => {
    const page = open();
    const saver = new ChatSaver(deps);
    expect((await saver.save(chat([{ role: "user", text: "hi" }]))).outcome).toBe("too-short");
    const two = chat([
      { role: "user", text: "What is BIO101 about?" },
      { role: "assistant", text: "failed", kind: "error" },
      { role: "assistant", text: "Cells [mem:m1]" },
    ]);
    const first = await saver.save(two);
    expect(first.outcome).toBe("saved");
    expect(first.record).toMatchObject({ title: "BIO101 about", units: ["BIO101"], updated: "2026-03-09T11:00:00.000Z" });
    expect(page.get(`Chats/${two.id}.md`)).toContain("\n## Wemi\n\nCells\n");
    expect((await saver.save(two)).outcome).toBe("unchanged");
    expect(localStorage.getItem(CARRIED_CHAT_KEY)).toBe(two.id);
  });

  it("never saves a chat incognito touched, even after incognito ends", async () => {
    const page = open();
    const saver = new ChatSaver(deps);
    setIncognito(true);
    const c = chat([
      { role: "user", text: "secret" },
      { role: "assistant", text: "ok" },
    ]);
    expect((await saver.save(c)).outcome).toBe("off-record");
    setIncognito(false);
    expect((await saver.save({ ...c, entries: [...c.entries, { role: "user", text: "more" }] })).outcome).toBe("off-record");
    expect(page.has(`Chats/${c.id}.md`)).toBe(false);
    saver.reset();
    expect((await saver.save({ ...c, id: "2026-03-09-chat-120000-ffff" })).outcome).toBe("saved");
  });
});
