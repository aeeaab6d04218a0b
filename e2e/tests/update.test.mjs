// Updates and the move into Applications through the real program. Each test runs a copy of the test
// build from an install folder in its own home. The update site is a loopback HTTPS server with a
// certificate authority made for this run; the archives are signed with a minisign key made here.
// The test build takes the endpoint, the authority, the public key and (from the install folder's
// desktop entry) its own version from the environment, and notes each start in a log.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createHash, generateKeyPairSync, randomBytes, sign } from "node:crypto";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { binary, launch, makeHome, waitFor } from "../lib/harness.mjs";
import { makePki } from "../lib/pki.mjs";

const HOST = "tuvora.marvosten.com";
const ARCHIVE_PATH = "/releases/Tuvora-1.0.0.tar.gz";

// A minisign key pair: the public key line the program is given, and a signer of prehashed signatures.
function makeSigningKey() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const id = randomBytes(8);
  return {
    line: Buffer.concat([Buffer.from("Ed"), id, raw]).toString("base64"),
    sign(bytes, comment) {
      const digest = createHash("blake2b512").update(bytes).digest();
      const sig = sign(null, digest, privateKey);
      const global = sign(null, Buffer.concat([sig, Buffer.from(comment)]), privateKey);
      return [
        "untrusted comment: signature from an end-to-end test key",
        Buffer.concat([Buffer.from("ED"), id, sig]).toString("base64"),
        `trusted comment: ${comment}`,
        global.toString("base64"),
        "",
      ].join("\n");
    },
  };
}

// A gzip-compressed ustar archive of [name, bytes, mode] entries (folders end in "/").
function tarGz(entries) {
  const blocks = [];
  const octal = (v, width) => v.toString(8).padStart(width - 1, "0") + "\0";
  for (const [name, data, mode] of entries) {
    const folder = name.endsWith("/");
    const h = Buffer.alloc(512);
    h.write(name, 0, 100);
    h.write(octal(mode, 8), 100);
    h.write(octal(0, 8), 108);
    h.write(octal(0, 8), 116);
    h.write(octal(folder ? 0 : data.length, 12), 124);
    h.write(octal(1700000000, 12), 136);
    h.write(folder ? "5" : "0", 156);
    h.write("ustar\0", 257);
    h.write("00", 263);
    h.fill(" ", 148, 156);
    let sum = 0;
    for (const b of h) sum += b;
    h.write(sum.toString(8).padStart(6, "0") + "\0 ", 148);
    blocks.push(h);
    if (!folder) blocks.push(data, Buffer.alloc((512 - (data.length % 512)) % 512));
  }
  blocks.push(Buffer.alloc(1024));
  return gzipSync(Buffer.concat(blocks), { level: 1 });
}

const desktopEntry = (version) =>
  ["[Desktop Entry]", "Type=Application", "Name=Tuvora", "Exec=tuvora", "X-Tuvora-Identifier=com.marvosten.tuvora",
    `X-Tuvora-Version=${version}`, ""].join("\n");

// An install folder holding a copy of the test build.
function installFolder(folder, version, marker) {
  mkdirSync(join(folder, "share"), { recursive: true });
  copyFileSync(binary, join(folder, "tuvora"));
  chmodSync(join(folder, "tuvora"), 0o755);
  writeFileSync(join(folder, "tuvora.desktop"), desktopEntry(version));
  writeFileSync(join(folder, "share/marker.txt"), marker);
}

// Calls a command that ends the program. The driver may lose the page before it hears back from the
// script, so its answer is not waited for; the tests wait for the process to end instead.
const quitting = (app, command) =>
  app.session
    .execute(`setTimeout(() => window.__TUVORA_IPC__.invoke(${JSON.stringify(command)}, {}).catch(() => {}), 0); return true;`)
    .catch(() => {});

// Lines of the start log: which process started, as which version, from where.
const starts = (log) =>
  existsSync(log)
    ? readFileSync(log, "utf8").split("\n").filter(Boolean).map((l) => {
        const [pid, version, exe] = l.split(" ");
        return { pid: Number(pid), version, exe };
      })
    : [];

describe("updates", () => {
  let dir;
  let server;
  let port;
  const key = makeSigningKey();
  let good;
  let served;
  let manifest;

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "tuvora-e2e-update-"));
    const pki = makePki(dir, [HOST]);
    const program = readFileSync(binary);
    good = tarGz([
      ["Tuvora/", null, 0o755],
      ["Tuvora/tuvora", program, 0o755],
      ["Tuvora/tuvora.desktop", Buffer.from(desktopEntry("1.0.0")), 0o644],
      ["Tuvora/share/marker.txt", Buffer.from("new"), 0o644],
    ]);
    manifest = JSON.stringify({
      version: "1.0.0",
      notes: "Flash cards remember where you stopped.",
      pub_date: "2025-03-01T09:00:00Z",
      platforms: {
        [`linux-${process.arch === "arm64" ? "aarch64" : "x86_64"}`]: {
          url: `https://${HOST}${ARCHIVE_PATH}`,
          signature: key.sign(good, "timestamp:1740819600\tfile:Tuvora-1.0.0.tar.gz"),
        },
      },
    });
    server = createServer({ key: pki.key, cert: pki.cert }, (req, res) => {
      if (req.url === "/e2e/latest.json") {
        res.writeHead(200, { "Content-Type": "application/json" });
        res.end(manifest);
      } else if (req.url === ARCHIVE_PATH) {
        res.writeHead(200, { "Content-Type": "application/gzip", "Content-Length": served.length });
        res.end(served);
      } else {
        res.writeHead(404);
        res.end();
      }
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    port = server.address().port;
  });

  after(async () => {
    await new Promise((resolve) => server?.close(resolve) ?? resolve());
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  async function start(folder, home) {
    const log = join(home.home, "started.log");
    const app = await launch({
      home,
      bin: join(folder, "tuvora"),
      env: {
        TUVORA_TEST_UPDATE_ENDPOINT: `https://${HOST}/e2e/latest.json`,
        TUVORA_TEST_UPDATE_PUBKEY: key.line,
        TUVORA_TEST_CA_FILE: join(dir, "ca.pem"),
        TUVORA_TEST_CONNECT_TO: `${HOST}:443:127.0.0.1:${port}`,
        TUVORA_TEST_VERSION_FROM_FOLDER: "1",
        TUVORA_TEST_STARTED_LOG: log,
        NO_PROXY: "*",
      },
    });
    return { app, log };
  }

  async function downloadAndInstall(app, rid) {
    return app.session.run(
      `const events = [];
       const ipc = window.__TUVORA_IPC__;
       const id = ipc.channel((m) => events.push(m));
       await ipc.invoke("plugin:updater|download_and_install", { rid: args[0], onEvent: { __channel: id } });
       return events;`,
      rid,
    );
  }

  it("installs a signed update over the install folder and restarts into the new version", async () => {
    served = good;
    const home = makeHome("tuvora-e2e-update-");
    const folder = join(home.home, "Applications/Tuvora");
    installFolder(folder, "0.9.9", "old");
    const { app, log } = await start(folder, home);
    try {
      const pid = app.pid();
      assert.ok(pid, "the program's process");
      assert.equal(await app.invoke("plugin:app|version"), "0.9.9");
      assert.deepEqual(await app.invoke("install_location"), { kind: "applications", canSelfUpdate: true });
      const found = await app.invoke("plugin:updater|check", { timeout: 20000 });
      assert.deepEqual({ ...found, rid: 0 }, {
        rid: 0,
        version: "1.0.0",
        currentVersion: "0.9.9",
        body: "Flash cards remember where you stopped.",
      });

      const events = await downloadAndInstall(app, found.rid);
      assert.deepEqual(events[0], { event: "Started", data: { contentLength: good.length } });
      assert.deepEqual(events.at(-1), { event: "Finished" });
      const received = events.filter((e) => e.event === "Progress").reduce((n, e) => n + e.data.chunkLength, 0);
      assert.equal(received, good.length);
      assert.equal(readFileSync(join(folder, "share/marker.txt"), "utf8"), "new");
      assert.match(readFileSync(join(folder, "tuvora.desktop"), "utf8"), /X-Tuvora-Version=1\.0\.0/);
      assert.deepEqual(readdirSync(join(home.home, "Applications")), ["Tuvora"]);

      await quitting(app, "update_restart");
      await app.exited(pid, 30000);
      const restarted = await waitFor(() => starts(log).find((s) => s.pid !== pid), {
        timeout: 60000,
        what: "the new version to start",
      });
      assert.deepEqual({ ...restarted, pid: 0 }, { pid: 0, version: "1.0.0", exe: join(folder, "tuvora") });
      assert.ok(existsSync(`/proc/${restarted.pid}`), "the new version is running");
    } finally {
      await app.stop();
    }
  });

  it("refuses a tampered archive with a signature failure and leaves the install untouched", async () => {
    served = Buffer.from(good);
    served[Math.floor(served.length / 2)] ^= 0x01;
    const home = makeHome("tuvora-e2e-update-");
    const folder = join(home.home, "Applications/Tuvora");
    installFolder(folder, "0.9.9", "old");
    const before = statSync(join(folder, "tuvora"));
    const { app } = await start(folder, home);
    try {
      const found = await app.invoke("plugin:updater|check", { timeout: 20000 });
      await assert.rejects(downloadAndInstall(app, found.rid), /signature verification failed/);
      const after = statSync(join(folder, "tuvora"));
      assert.equal(after.ino, before.ino);
      assert.equal(readFileSync(join(folder, "share/marker.txt"), "utf8"), "old");
      assert.match(readFileSync(join(folder, "tuvora.desktop"), "utf8"), /X-Tuvora-Version=0\.9\.9/);
      assert.deepEqual(readdirSync(join(home.home, "Applications")), ["Tuvora"]);
      assert.equal(await app.invoke("plugin:app|version"), "0.9.9");
    } finally {
      await app.stop();
    }
  });

  it("moves a copy from Downloads into Applications and reopens it from there", async () => {
    const home = makeHome("tuvora-e2e-update-");
    const folder = join(home.home, "Downloads/Tuvora");
    installFolder(folder, "0.9.9", "downloaded");
    const { app, log } = await start(folder, home);
    try {
      const pid = app.pid();
      assert.deepEqual(await app.invoke("install_location"), { kind: "elsewhere", canSelfUpdate: true });
      await quitting(app, "move_to_applications");
      await app.exited(pid, 30000);
      const moved = join(home.home, "Applications/Tuvora");
      const reopened = await waitFor(() => starts(log).find((s) => s.exe === join(moved, "tuvora")), {
        timeout: 60000,
        what: "the moved copy to start",
      });
      assert.equal(reopened.version, "0.9.9");
      assert.equal(readFileSync(join(moved, "share/marker.txt"), "utf8"), "downloaded");
      assert.ok(existsSync(join(folder, "tuvora")), "the downloaded copy stays where it was");
    } finally {
      await app.stop();
    }
  });
});
