import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, copyFileSync, mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { binary, launch, waitFor } from "../lib/harness.mjs";

// Calls test_bytes from the page and checks every byte; answers the length or what was wrong.
function readBytes(app, mib) {
  return app.session.run(`
    const buf = await window.__TUVORA_IPC__.invoke("test_bytes", { mib: args[0] });
    if (!(buf instanceof ArrayBuffer)) return "not an ArrayBuffer";
    const a = new Uint8Array(buf);
    for (let i = 0; i < a.length; i++) if (a[i] !== ((i * 31 + 7) & 0xff)) return "bad byte at " + i;
    return a.length;
  `, mib);
}

describe("command bridge", () => {
  let app;
  before(async () => {
    app = await launch();
  });
  after(async () => {
    await app?.stop();
  });

  it("round-trips JSON through synchronous and asynchronous commands", async () => {
    const value = { text: "naïve \u2028 </script> \"quoted\"", n: [1, 2.5, -3], nested: { ok: true, none: null } };
    assert.deepEqual(await app.invoke("test_echo", { value }), value);
    assert.deepEqual(await app.invoke("test_echo_async", { value }), value);
    assert.equal(await app.invoke("test_caller"), "main");
  });

  it("rejects unknown names, bad arguments and body failures with their own texts", async () => {
    await assert.rejects(app.invoke("Test_echo", { value: 1 }), /command Test_echo not found/);
    await assert.rejects(app.invoke("test_bytes", { mib: -1 }), /invalid args `mib` for command `test_bytes`/);
    await assert.rejects(app.invoke("test_fail", { message: "Couldn't reach the Claude API" }), {
      message: "Couldn't reach the Claude API",
    });
  });

  it("returns a 16 MiB byte answer intact as an ArrayBuffer, through shared memory", async () => {
    const before = await app.invoke("test_byte_routes");
    assert.equal(await readBytes(app, 16), 16 * 1024 * 1024);
    const after = await app.invoke("test_byte_routes");
    assert.deepEqual(after, { shared: before.shared + 1, fetched: before.fetched });
  });

  it("sends raw bytes as the payload and gets them back", async () => {
    const r = await app.session.run(`
      const out = new Uint8Array(70000).map((_, i) => (i * 7) & 0xff);
      const back = new Uint8Array(await window.__TUVORA_IPC__.invoke("test_raw_echo", out));
      return back.length === out.length && back.every((b, i) => b === out[i]);
    `);
    assert.equal(r, true);
    await assert.rejects(app.invoke("test_raw_echo", {}), /expected a raw payload/);
  });

  it("delivers 1,000 channel messages in order", async () => {
    const r = await app.session.run(`
      const seen = [];
      let resolveAll;
      const all = new Promise((r) => (resolveAll = r));
      const id = window.__TUVORA_IPC__.channel((m) => { seen.push(m.i); if (seen.length === 1000) resolveAll(); });
      const answer = await window.__TUVORA_IPC__.invoke("test_channel", { count: 1000, onEvent: { __channel: id } });
      await all;
      return { answer, ordered: seen.every((v, i) => v === i), count: seen.length };
    `);
    assert.deepEqual(r, { answer: 1000, ordered: true, count: 1000 });
  });

  it("answers every call of a burst of slow asynchronous calls", async () => {
    const r = await app.session.run(`
      const calls = Array.from({ length: 40 }, (_, i) => window.__TUVORA_IPC__.invoke("test_slow", { ms: 50 + i }));
      return (await Promise.all(calls)).length;
    `);
    assert.equal(r, 40);
  });

  // WebKit copies each reply out of one script context of its own; a reply made in any other once
  // corrupted the program's string tables a few hundred long replies in, and the program crashed.
  it("answers thousands of long text replies in a row, each intact", async () => {
    const r = await app.session.run(`
      let intact = 0;
      for (let i = 0; i < 2000; i++) {
        const value = i + ":" + "x".repeat(4096);
        if ((await window.__TUVORA_IPC__.invoke("test_echo", { value })) === value) intact++;
      }
      return intact;
    `);
    assert.equal(r, 2000);
  });

  it("lets the page react to an answer before it runs its next script", async () => {
    // The next script here is the driver's, which sends an event the way the program sends a
    // student's input: reactions to an answer still waiting then would run between its listeners.
    const seen = {};
    for (let call = 0; call < 200; call++) {
      await app.session.execute(`window.__answered = false; window.__TUVORA_IPC__.invoke("test_echo", { value: 1 }).then(() => (window.__answered = true)); return 1;`);
      for (;;) {
        const [before, between] = await app.session.execute(`
          const before = window.__answered;
          let between = null;
          window.addEventListener("e2e-input", () => {}, { once: true });
          window.addEventListener("e2e-input", () => (between = window.__answered), { once: true });
          window.dispatchEvent(new Event("e2e-input"));
          return [before, between];`);
        const key = before ? "answered before the script" : between ? "answered between the listeners" : "not answered yet";
        seen[key] = (seen[key] ?? 0) + 1;
        if (before || between) break;
      }
    }
    assert.equal(seen["answered between the listeners"], undefined, JSON.stringify(seen));
    assert.equal(seen["answered before the script"], 200);
  });

  it("answers a call that comes back after the pages have been quiet for a while", async () => {
    // Twelve seconds with no message from any page: WebKit lets its context go after ten.
    const late = await app.invoke("test_late_replies");
    const r = await app.session.run(`
      const value = "é".repeat(5000);
      const slow = await window.__TUVORA_IPC__.invoke("test_slow", { ms: 12000 });
      const echoed = await window.__TUVORA_IPC__.invoke("test_echo", { value });
      return { slow, intact: echoed === value };
    `);
    assert.deepEqual(r, { slow: 12000, intact: true });
    // The slow answer took the late way; the echo right after it did not.
    assert.equal(await app.invoke("test_late_replies"), late + 1);
  });
});

describe("byte answers without the web process extension", () => {
  // The program alone in a folder of its own: no lib/web-extensions beside it.
  let app;
  let folder;
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "tuvora-bare-"));
    const bin = join(folder, "tuvora");
    copyFileSync(binary, bin);
    chmodSync(bin, 0o755);
    app = await launch({ bin });
  });
  after(async () => {
    await app?.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it("fetches the bytes over the ipc: scheme instead", async () => {
    assert.equal(await readBytes(app, 16), 16 * 1024 * 1024);
    assert.deepEqual(await app.invoke("test_byte_routes"), { shared: 0, fetched: 1 });
  });
});

describe("events and origins", () => {
  let app;
  let server;
  let foreign;
  before(async () => {
    server = createServer((_, res) => {
      res.writeHead(200, { "Content-Type": "text/html" });
      res.end("<!doctype html><title>foreign</title><p>not the app</p>");
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    foreign = `http://127.0.0.1:${server.address().port}/page.html`;
    app = await launch();
  });
  after(async () => {
    await app?.stop();
    server?.close();
  });

  async function switchToWindow(title) {
    const handles = await app.session.windowHandles();
    for (const h of handles) {
      await app.session.switchTo(h);
      if ((await app.session.execute("return document.title")) === title) return h;
    }
    throw new Error("no window titled " + title);
  }

  it("sends an event to one window and not another", async () => {
    const main = await app.session.windowHandle();
    const known = await app.session.windowHandles();
    await app.invoke("test_open_window", { label: "second" });
    const second = await waitFor(async () => (await app.session.windowHandles()).find((h) => !known.includes(h)), {
      what: "the second window",
    });
    for (const h of [main, second]) {
      await app.session.switchTo(h);
      await waitFor(() => app.session.execute("return !!window.__TUVORA_IPC__ && document.readyState === 'complete'"));
      await app.session.execute(`window.__got = []; window.__TUVORA_IPC__.listen("wemi://home", (p) => window.__got.push(p));`);
    }
    await app.session.switchTo(main);
    assert.equal(await app.invoke("test_caller"), "main");
    await app.invoke("test_emit", { event: "wemi://home", payload: { to: "second" }, label: "second" });
    await app.invoke("test_emit", { event: "wemi://home", payload: { to: "all" } });
    await app.session.switchTo(second);
    await waitFor(() => app.session.execute("return window.__got.length === 2"), { what: "events in the second window" });
    assert.deepEqual(await app.session.execute("return window.__got"), [{ to: "second" }, { to: "all" }]);
    await app.session.switchTo(main);
    await waitFor(() => app.session.execute("return window.__got.length === 1"), { what: "the broadcast in main" });
    assert.deepEqual(await app.session.execute("return window.__got"), [{ to: "all" }]);
  });

  it("refuses calls from a page that is not on the application origin", async () => {
    const main = await app.session.windowHandle();
    const known = await app.session.windowHandles();
    await app.invoke("test_open_window", { label: "foreign", url: foreign });
    await waitFor(async () => (await app.session.windowHandles()).length === known.length + 1, { what: "the foreign window" });
    await waitFor(async () => {
      try {
        await switchToWindow("foreign");
        return true;
      } catch {
        await app.session.switchTo(main);
        return false;
      }
    }, { what: "the foreign page" });
    const r = await app.session.run(`
      const out = {};
      try { out.json = await window.__TUVORA_IPC__.invoke("test_echo", { value: 1 }); } catch (e) { out.json = "refused: " + e; }
      try { out.raw = await window.__TUVORA_IPC__.invoke("test_raw_echo", new Uint8Array([1])); } catch (e) { out.raw = "refused: " + e; }
      return out;
    `);
    assert.match(String(r.json), /^refused: calls are accepted only from the application's own pages/);
    assert.match(String(r.raw), /^refused/);
    await app.session.switchTo(main);
  });
});
