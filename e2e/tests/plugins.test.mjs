import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, statSync, symlinkSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch, makeHome, waitFor } from "../lib/harness.mjs";

describe("plug-ins and window permissions", () => {
  let app;
  let data;
  let notes;
  before(async () => {
    const home = makeHome();
    data = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    notes = join(home.home, "Documents", "Tuvora");
    mkdirSync(join(data, "x"), { recursive: true });
    for (const f of ["wemi.json", "calendar-hosts.json", "machine.json", "account.json", "ai.json", "wemi-capture-1.png"])
      writeFileSync(join(data, f), "{}");
    writeFileSync(join(data, "export.csv"), "a,b\n");
    mkdirSync(join(home.home, "Documents"), { recursive: true });
    symlinkSync(join(data, "wemi.json"), join(home.home, "Documents", "link-to-wemi.json"));
    app = await launch({ home });
  });
  after(async () => {
    await app?.stop();
  });

  it("refuses file and store commands in the popover while main may use them", async () => {
    assert.equal(await app.invoke("plugin:fs|read_text_file", { path: join(data, "export.csv") }), "a,b\n");
    const main = await app.session.windowHandle();
    await app.window("wemi-popover");
    await assert.rejects(app.invoke("plugin:fs|read_file", { path: join(data, "export.csv") }), /not allowed on window "wemi-popover"/);
    await assert.rejects(app.invoke("plugin:store|get", { rid: 1, key: "theme" }), /not allowed/);
    assert.equal(await app.invoke("plugin:app|name"), "Tuvora");
    await app.session.switchTo(main);
  });

  it("keeps native state files out of reach, also through .. and symbolic links", async () => {
    const refused = [
      join(data, "wemi.json"),
      join(data, "calendar-hosts.json"),
      join(data, "machine.json"),
      join(data, "account.json"),
      join(data, "ai.json"),
      join(data, "wemi-capture-1.png"),
      join(data, "x", "..", "wemi.json"),
      join(app.home.home, "Documents", "link-to-wemi.json"),
      "/etc/hostname",
    ];
    for (const path of refused)
      await assert.rejects(app.invoke("plugin:fs|read_text_file", { path }), /forbidden path/, path);
  });

  it("will not move the data folder, which would carry the session file out of reach of the deny list", async () => {
    const config = join(app.home.env.XDG_CONFIG_HOME, "com.marvosten.tuvora");
    await app.invoke("plugin:fs|mkdir", { path: config, options: { recursive: true } });
    await assert.rejects(app.invoke("plugin:fs|rename", { oldPath: data, newPath: join(config, "moved") }), /forbidden path/);
    await assert.rejects(app.invoke("plugin:fs|read_text_file", { path: join(config, "moved", "account.json") }), /No such file|forbidden|failed/);
    await app.invoke("plugin:fs|rename", { oldPath: join(data, "export.csv"), newPath: join(data, "x", "export.csv") });
    assert.equal(await app.invoke("plugin:fs|read_text_file", { path: join(data, "x", "export.csv") }), "a,b\n");
    await app.invoke("plugin:fs|rename", { oldPath: join(data, "x", "export.csv"), newPath: join(data, "export.csv") });
  });

  it("creates, lists and watches the notes folder, and a watch event reaches the page", async () => {
    await app.invoke("plugin:fs|mkdir", { path: notes, options: { recursive: false } });
    const r = await app.session.run(`
      const ipc = window.__TUVORA_IPC__;
      const events = [];
      const id = ipc.channel((m) => events.push(m));
      const rid = await ipc.invoke("plugin:fs|watch", { paths: [args[0]], options: { recursive: true }, onEvent: { __channel: id } });
      await ipc.invoke("plugin:fs|write_text_file", { path: args[0] + "/week-1.md", contents: "# Week 1\\n" });
      const deadline = Date.now() + 10000;
      while (!events.some((e) => e.paths.some((p) => p.endsWith("week-1.md"))) && Date.now() < deadline)
        await new Promise((r) => setTimeout(r, 20));
      const listing = await ipc.invoke("plugin:fs|read_dir", { path: args[0] });
      await ipc.invoke("plugin:fs|unwatch", { rid });
      return { events, listing };
    `, notes);
    assert.ok(r.events.some((e) => e.paths.some((p) => p.endsWith("week-1.md"))), JSON.stringify(r.events));
    assert.deepEqual(r.listing.map((e) => e.name), ["week-1.md"]);
  });

  it("writes bytes as a raw payload and reads them back", async () => {
    const r = await app.session.run(`
      const ipc = window.__TUVORA_IPC__;
      const bytes = new Uint8Array(300000).map((_, i) => (i * 13) & 0xff);
      await ipc.invoke("plugin:fs|write_file", bytes, { path: args[0] });
      const back = new Uint8Array(await ipc.invoke("plugin:fs|read_file", { path: args[0] }));
      return back.length === bytes.length && back.every((b, i) => b === bytes[i]);
    `, join(notes, "figure.bin"));
    assert.equal(r, true);
  });

  it("the notes layer's writes never replace a file nor leave the notes folder through a link", async () => {
    const root = join(notes, "Moves");
    mkdirSync(root, { recursive: true });
    writeFileSync(join(root, "a.md"), "mine");
    writeFileSync(join(root, "taken.md"), "theirs");
    symlinkSync(data, join(root, "linked"));
    const r = await app.session.run(`
      const ipc = window.__TUVORA_IPC__;
      const [root] = args;
      const outcome = (p) => p.then(() => "done", (e) => String(e && e.message ? e.message : e));
      const within = { within: root };
      const events = [];
      const id = ipc.channel((m) => events.push(m));
      const rid = await ipc.invoke("plugin:fs|watch", { paths: [root], options: { recursive: true }, onEvent: { __channel: id } });
      const out = {
        ontoTaken: await outcome(ipc.invoke("plugin:fs|rename", { oldPath: root + "/a.md", newPath: root + "/taken.md", options: { noReplace: true, ...within } })),
        caseOnly: await outcome(ipc.invoke("plugin:fs|rename", { oldPath: root + "/a.md", newPath: root + "/A.md", options: { noReplace: true, ...within } })),
        createNew: await outcome(ipc.invoke("plugin:fs|write_text_file", { path: root + "/snapshot.md", contents: "first", options: { createNew: true, ...within } })),
        createNewAgain: await outcome(ipc.invoke("plugin:fs|write_text_file", { path: root + "/snapshot.md", contents: "second", options: { createNew: true, ...within } })),
        throughLink: await outcome(ipc.invoke("plugin:fs|write_text_file", { path: root + "/linked/export.csv", contents: "gone", options: within })),
        mkdirThroughLink: await outcome(ipc.invoke("plugin:fs|mkdir", { path: root + "/linked/x", options: { recursive: true, ...within } })),
        removeThroughLink: await outcome(ipc.invoke("plugin:fs|remove", { path: root + "/linked/export.csv", options: within })),
        newFolder: await outcome(ipc.invoke("plugin:fs|mkdir", { path: root + "/Unit/Week 1", options: { recursive: true, ...within } })),
      };
      await ipc.invoke("plugin:fs|write_text_file", { path: root + "/Unit/Week 1/lecture.md", contents: "# Lecture\\n", options: within });
      const deadline = Date.now() + 10000;
      while (!events.some((e) => e.paths.some((p) => p.endsWith("Week 1/lecture.md"))) && Date.now() < deadline)
        await new Promise((r) => setTimeout(r, 20));
      out.sawNewFolderFile = events.some((e) => e.paths.some((p) => p.endsWith("Week 1/lecture.md")));
      await ipc.invoke("plugin:fs|unwatch", { rid });
      out.listing = await ipc.invoke("plugin:fs|read_dir", { path: root });
      out.snapshot = await ipc.invoke("plugin:fs|read_text_file", { path: root + "/snapshot.md" });
      out.taken = await ipc.invoke("plugin:fs|read_text_file", { path: root + "/taken.md" });
      return out;
    `, root);
    assert.match(r.ontoTaken, /failed to rename .* with error: File exists/);
    assert.equal(r.taken, "theirs");
    assert.equal(r.caseOnly, "done");
    assert.equal(r.createNew, "done");
    assert.match(r.createNewAgain, /failed to create file at path: .*snapshot\.md with error: File exists/);
    assert.equal(r.snapshot, "first");
    for (const key of ["throughLink", "mkdirThroughLink", "removeThroughLink"])
      assert.match(r[key], /forbidden path: .* leaves /, key);
    assert.equal(await app.invoke("plugin:fs|read_text_file", { path: join(data, "export.csv") }), "a,b\n");
    assert.equal(r.newFolder, "done");
    assert.equal(r.sawNewFolderFile, true);
    const byName = Object.fromEntries(r.listing.map((e) => [e.name, e]));
    assert.deepEqual(Object.keys(byName).sort(), ["A.md", "Unit", "linked", "snapshot.md", "taken.md"]);
    assert.equal(byName["taken.md"].size, 6);
    assert.equal(byName["A.md"].size, 4);
    assert.equal(byName["snapshot.md"].mtime, Math.floor(statSync(join(root, "snapshot.md")).mtimeMs));
    assert.equal(byName.linked.isSymlink, true);
    assert.equal(byName.linked.isDirectory, true);
  });

  it("opens mailto and allowed https links, refuses http and unlisted hosts", async () => {
    await app.invoke("plugin:opener|open_url", { url: "mailto:tutor@example.edu" });
    await app.invoke("plugin:opener|open_url", { url: "https://platform.openai.com/api-keys" });
    await assert.rejects(app.invoke("plugin:opener|open_url", { url: "http://platform.openai.com/api-keys" }), /Not allowed to open url/);
    await assert.rejects(app.invoke("plugin:opener|open_url", { url: "https://example.org/" }), /Not allowed to open url/);
    await waitFor(() => app.opened().includes("https://platform.openai.com/api-keys"), { what: "the opener" });
    assert.ok(app.opened().includes("mailto:tutor@example.edu"));
    assert.ok(!app.opened().some((u) => u.startsWith("http:") || u.includes("example.org")));
  });

  it("the store keeps values in its own files only", async () => {
    const rid = await app.invoke("plugin:store|load", { path: "theme.json", options: { autoSave: false } });
    await app.invoke("plugin:store|set", { rid, key: "theme", value: "dark" });
    assert.deepEqual(await app.invoke("plugin:store|get", { rid, key: "theme" }), ["dark", true]);
    assert.deepEqual(await app.invoke("plugin:store|get", { rid, key: "atmosphere" }), [null, false]);
    await app.invoke("plugin:store|save", { rid });
    assert.equal(await app.invoke("plugin:fs|read_text_file", { path: join(data, "theme.json") }), '{\n  "theme": "dark"\n}');
    for (const path of ["../theme.json", "/etc/passwd", "other.json", "wemi.json"])
      await assert.rejects(app.invoke("plugin:store|load", { path }), /not one of the interface's store files/, path);
  });
});

describe("picked folders", () => {
  it("a folder picked in the dialog stays readable after a restart", async () => {
    const picked = mkdtempSync(join(tmpdir(), "tuvora-picked-"));
    writeFileSync(join(picked, "notes.md"), "kept");
    const home = makeHome();
    let app = await launch({ home, env: { TUVORA_TEST_DIALOG_ANSWER: picked } });
    try {
      await assert.rejects(app.invoke("plugin:fs|read_text_file", { path: join(picked, "notes.md") }), /forbidden path/);
      assert.equal(await app.invoke("plugin:dialog|open", { options: { directory: true } }), picked);
      assert.equal(await app.invoke("plugin:fs|read_text_file", { path: join(picked, "notes.md") }), "kept");
    } finally {
      await app.stop({ keepHome: true });
    }
    app = await launch({ home });
    try {
      assert.equal(await app.invoke("plugin:fs|read_text_file", { path: join(picked, "notes.md") }), "kept");
    } finally {
      await app.stop();
      rmSync(picked, { recursive: true, force: true });
    }
  });
});
