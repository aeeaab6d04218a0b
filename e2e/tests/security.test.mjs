// What a hostile script in one of the program's pages is refused, through the real program: native
// state and its temporary files, folder-level operations over it, reads that would block or exhaust
// a worker, oversized calls, and commands and events outside its window's grants.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, makeHome } from "../lib/harness.mjs";

const appData = (home) => join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");

describe("native state out of the page's reach", () => {
  let app;
  let home;
  let data;
  let secretFile;
  before(async () => {
    home = makeHome();
    data = appData(home);
    mkdirSync(join(home.home, ".ssh"), { recursive: true });
    secretFile = join(home.home, ".ssh", "id_ed25519");
    writeFileSync(secretFile, "PRIVATE KEY");
    app = await launch({ home });
  });
  after(async () => {
    await app?.stop();
  });

  it("refuses writing or replacing the picked-folder list, and the scope after a restart is what it was", async () => {
    const list = join(data, ".persisted-scope.json");
    const grant = JSON.stringify([{ path: join(home.home, ".ssh"), recursive: true }, { path: "/etc", recursive: true }]);
    await assert.rejects(app.invoke("plugin:fs|write_text_file", { path: list, contents: grant }), /forbidden path/);
    await app.invoke("plugin:fs|write_text_file", { path: join(data, "grant.json"), contents: grant });
    await assert.rejects(app.invoke("plugin:fs|rename", { oldPath: join(data, "grant.json"), newPath: list }), /forbidden path/);
    await assert.rejects(
      app.invoke("plugin:fs|write_text_file", { path: join(data, "..persisted-scope.json.Ab12Cd"), contents: grant }),
      /forbidden path/,
    );
    await assert.rejects(app.invoke("plugin:fs|read_text_file", { path: secretFile }), /forbidden path/);
    assert.equal(existsSync(list), false);

    await app.stop({ keepHome: true });
    app = await launch({ home });
    await assert.rejects(app.invoke("plugin:fs|read_text_file", { path: secretFile }), /forbidden path/);
    await assert.rejects(app.invoke("plugin:fs|read_text_file", { path: "/etc/passwd" }), /forbidden path/);
    assert.equal(existsSync(list), false);
    assert.equal(readFileSync(secretFile, "utf8"), "PRIVATE KEY");
  });

  it("refuses a state file's temporary names during a burst of writes of that file", async () => {
    const r = await app.session.run(`
      const ipc = window.__TUVORA_IPC__;
      const data = args[0];
      const writes = [];
      for (let i = 0; i < 60; i++)
        writes.push(ipc.invoke("ai_model_select", { provider: "anthropic", model: i % 2 ? "claude-a-" + i : "claude-b-" + i }));
      const seen = new Set();
      const outcomes = [];
      const tries = [".ai.json.AAAAAA", "ai.json.1.tmp"];
      for (let round = 0; round < 40; round++) {
        const listing = await ipc.invoke("plugin:fs|read_dir", { path: data });
        for (const e of listing) if (e.name.startsWith(".ai.json.")) { seen.add(e.name); tries.push(e.name); }
        while (tries.length) {
          const name = tries.shift();
          for (const cmd of ["plugin:fs|read_text_file", "plugin:fs|write_text_file"]) {
            try {
              await ipc.invoke(cmd, { path: data + "/" + name, contents: "{}" });
              outcomes.push(cmd + " " + name + ": allowed");
            } catch (e) {
              outcomes.push(String(e).includes("forbidden path") ? "refused" : cmd + " " + name + ": " + e);
            }
          }
        }
      }
      await Promise.all(writes);
      return { outcomes, seen: [...seen] };
    `, data);
    assert.ok(r.outcomes.length >= 4);
    assert.deepEqual(r.outcomes.filter((o) => o !== "refused"), []);
    // The writer's own file is whole and no page-made temporary file is left beside it.
    assert.equal(typeof JSON.parse(readFileSync(join(data, "ai.json"), "utf8")), "object");
    assert.deepEqual(readdirSync(data).filter((n) => n.startsWith(".ai.json.") || n.endsWith(".tmp")), []);
  });

  it("refuses a recursive remove of the data folder and leaves its files", async () => {
    const before = readdirSync(data).sort();
    await assert.rejects(app.invoke("plugin:fs|remove", { path: data, options: { recursive: true } }), /forbidden path/);
    await assert.rejects(
      app.invoke("plugin:fs|remove", { path: join(data, "x", ".."), options: { recursive: true } }),
      /forbidden path/,
    );
    assert.deepEqual(readdirSync(data).sort(), before);
    mkdirSync(join(data, "exports", "old"), { recursive: true });
    await app.invoke("plugin:fs|remove", { path: join(data, "exports"), options: { recursive: true } });
    assert.equal(existsSync(join(data, "exports")), false);
  });

  it("refuses to read a FIFO, which would hold a worker, and answers the next call", async () => {
    const fifo = join(data, "pipe");
    execFileSync("mkfifo", [fifo]);
    await assert.rejects(app.invoke("plugin:fs|read_file", { path: fifo }), /not a regular file/);
    await assert.rejects(app.invoke("plugin:fs|read_text_file", { path: fifo }), /not a regular file/);
    assert.equal(await app.invoke("plugin:app|name"), "Tuvora");
  });

  it("refuses a 2 GiB sparse file with the read cap's error", async () => {
    const big = join(data, "huge.bin");
    writeFileSync(big, "");
    truncateSync(big, 2 * 1024 ** 3);
    await assert.rejects(app.invoke("plugin:fs|read_file", { path: big }), /larger than the 1024 MiB a read may take/);
    await assert.rejects(app.invoke("plugin:fs|read_text_file", { path: big }), /larger than the 1024 MiB/);
  });

  it("refuses a companion window's calls to keys, updates and the account, and its native-only events", async () => {
    const main = await app.session.windowHandle();
    await app.session.execute(`window.__quits = []; window.__TUVORA_IPC__.listen("recording://quit", (p) => window.__quits.push(p));`);
    await app.window("wemi-popover");
    for (const [cmd, args] of [
      ["secret_set", { name: "anthropic_api_key", value: "sk-ant-hostile" }],
      ["update_restart", {}],
      ["account_sign_out", {}],
    ])
      await assert.rejects(app.invoke(cmd, args), new RegExp(`^Error: ${cmd} not allowed on window "wemi-popover"`), cmd);
    await assert.rejects(
      app.invoke("plugin:event|emit", { event: "recording://quit", payload: null }),
      /event recording:\/\/quit not allowed on window "wemi-popover"/,
    );
    await assert.rejects(
      app.invoke("plugin:event|emit_to", { target: "main", event: "recording://quit", payload: null }),
      /not allowed/,
    );
    await assert.rejects(app.invoke("plugin:event|emit", { event: "wemi://home", payload: {} }), /not allowed/);
    // The popover's own events still pass, and its own commands answer.
    await app.invoke("plugin:event|emit_to", { target: "main", event: "wemi://ask-next-up", payload: null });
    assert.equal(typeof (await app.invoke("wemi_notch_status")).placement, "string");
    await app.session.switchTo(main);
    assert.deepEqual(await app.session.execute("return window.__quits"), []);
    assert.ok(app.pid(), "the program is still running");
  });
});

describe("a damaged picked-folder list", () => {
  let app;
  after(async () => {
    await app?.stop();
  });

  it("starts the program, keeps the good entries, and logs one line", async () => {
    const home = makeHome();
    const picked = join(home.home, "Uni");
    mkdirSync(picked);
    writeFileSync(join(picked, "notes.md"), "kept");
    writeFileSync(
      join(appData(home), ".persisted-scope.json"),
      JSON.stringify([
        { path: picked, recursive: true },
        { path: join(home.home, ".ssh"), recursive: "yes" },
        { path: 42 },
        { path: "../../etc", recursive: true },
      ]),
    );
    app = await launch({ home, env: { TUVORA_LOG: "warn" } });
    assert.equal(await app.invoke("plugin:fs|read_text_file", { path: join(picked, "notes.md") }), "kept");
    await assert.rejects(app.invoke("plugin:fs|read_text_file", { path: "/etc/hostname" }), /forbidden path/);
    const lines = app.driverErr().split("\n").filter((l) => l.includes("picked-folder list"));
    assert.equal(lines.length, 1, app.driverErr());
    assert.match(lines[0], /skipped 3 unreadable entries/);
  });
});

describe("the ipc: body cap", () => {
  let app;
  before(async () => {
    app = await launch({ env: { TUVORA_TEST_IPC_BODY_CAP: String(1 << 20) } });
  });
  after(async () => {
    await app?.stop();
  });

  it("refuses a raw body over the cap and answers one under it", async () => {
    const r = await app.session.run(`
      const ipc = window.__TUVORA_IPC__;
      const out = {};
      const small = await ipc.invoke("test_raw_echo", new Uint8Array(512 * 1024).fill(7));
      out.small = new Uint8Array(small).length;
      try { await ipc.invoke("test_raw_echo", new Uint8Array(2 * 1024 * 1024).fill(7)); out.big = "answered"; }
      catch (e) { out.big = String(e); }
      return out;
    `);
    assert.equal(r.small, 512 * 1024);
    assert.notEqual(r.big, "answered");
  });
});
