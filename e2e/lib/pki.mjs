// A certificate authority and a server certificate for the given host names, made with the openssl
// command in `dir`, so that a loopback HTTPS server can stand in for a real host. The program of a test
// build trusts the authority through TUVORA_TEST_CA_FILE.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";

export function makePki(dir, hosts) {
  const run = (...args) => execFileSync("openssl", args, { cwd: dir, stdio: ["ignore", "ignore", "pipe"] });
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"];
  run("req", "-x509", ...ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Tuvora E2E Root",
    "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign");
  run("req", ...ec, "-keyout", "server.key", "-out", "server.csr", "-subj", `/CN=${hosts[0]}`);
  writeFileSync(join(dir, "ext.cnf"), [
    `subjectAltName=${hosts.map((h) => `DNS:${h}`).join(",")}`,
    "basicConstraints=critical,CA:FALSE",
    "keyUsage=critical,digitalSignature",
    "extendedKeyUsage=serverAuth",
  ].join("\n"));
  run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "2",
    "-extfile", "ext.cnf", "-out", "server.pem");
  return {
    caFile: join(dir, "ca.pem"),
    key: readFileSync(join(dir, "server.key")),
    cert: readFileSync(join(dir, "server.pem")),
  };
}

// A loopback HTTPS server standing in for the given outside hosts, with an authority made for this
// run. `env` points a test build at it (trust through TUVORA_TEST_CA_FILE, the real host names through
// TUVORA_TEST_CONNECT_TO). Every request's body is read whole and recorded in `seen` before
// `handle(req, res, body)` answers it.
export async function standIn(hosts, handle) {
  const dir = mkdtempSync(join(tmpdir(), "tuvora-e2e-pki-"));
  const pki = makePki(dir, hosts);
  const seen = [];
  const server = createServer({ key: pki.key, cert: pki.cert }, (req, res) => {
    let body = "";
    req.on("data", (d) => (body += d));
    req.on("end", () => {
      seen.push({ host: req.headers.host, method: req.method, url: req.url, headers: req.headers, body });
      handle(req, res, body);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    seen,
    env: {
      TUVORA_TEST_CA_FILE: pki.caFile,
      TUVORA_TEST_CONNECT_TO: hosts.map((h) => `${h}:443:127.0.0.1:${port}`).join(","),
      NO_PROXY: "*",
    },
    async close() {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// One stand-in for several services (say, the AI providers of ai.mjs, the maker's server of maker.mjs
// and Wemi's voice pack of voice.mjs): each part names its hosts and answers what it knows, returning
// true (it may finish the answer later); a request no part answers gets 404. The program trusts one
// authority per run, so services a test needs together share one server. A part's own `env` joins the
// server's, and its `close` runs once the server has closed. The parts stay reachable on the result
// under their names.
export async function standInFor(parts) {
  const list = Object.values(parts);
  const hosts = [...new Set(list.flatMap((p) => p.hosts))];
  const host = await standIn(hosts, (req, res, body) => {
    for (const part of list) if (part.handle(req, res, body)) return;
    res.writeHead(404, { "Content-Type": "application/json" });
    res.end("{}");
  });
  const closeServer = host.close;
  return Object.assign(host, parts, {
    env: Object.assign({}, ...list.map((p) => p.env ?? {}), host.env),
    async close() {
      await closeServer();
      for (const part of list) await part.close?.();
    },
  });
}
