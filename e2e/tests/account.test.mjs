// Sign-in and sign-out through the real program against the shared stand-in for the maker's API
// server (e2e/lib/maker.mjs).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { launch, makeHome } from "../lib/harness.mjs";
import { makerStandIn } from "../lib/maker.mjs";

const HOST = "api.tuvora.marvosten.com";
const TOKEN = "u_e2e.s3cr3t-t0ken";
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe("account", () => {
  let host;
  let env;
  let seen;

  before(async () => {
    host = await makerStandIn({
      accounts: [{ email: "Ada@Example.com", password: "correct horse", name: "Ada Lovelace", university: "uts", token: TOKEN }],
    });
    ({ env, seen } = host);
  });

  after(async () => {
    await host?.close();
  });

  it("signs in, keeps the session across a restart in a file only its owner reads, and signs out", async () => {
    const home = makeHome();
    const data = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    const sessionFile = join(data, "account.json");
    const help = { req: { message: "The planner lost my week", context: { where: "settings:help" }, includeDetails: false } };
    let app = await launch({ home, env });
    let machine;
    try {
      const start = await app.invoke("account_status");
      machine = start.machine;
      assert.match(machine, UUID_V4);
      assert.deepEqual(JSON.parse(readFileSync(join(data, "machine.json"), "utf8")), { machine });
      assert.deepEqual(start, { machine, name: null, email: null, university: null, university_other: null });

      await assert.rejects(app.invoke("account_sign_in", { email: "Ada@Example.com", password: "wrong" }), {
        message: "account:bad_credentials",
      });
      await assert.rejects(app.invoke("account_sign_in", { email: "not an address", password: "x" }), {
        message: "account:bad_email",
      });
      assert.equal(existsSync(sessionFile), false);

      // The key order is read inside the page: WebDriver does not keep it on the way back.
      const signedIn = await app.session.run(`
        const status = await window.__TUVORA_IPC__.invoke("account_sign_in",
          { email: "  Ada@Example.com ", password: "correct horse" });
        return { keys: Object.keys(status), status };
      `);
      assert.deepEqual(signedIn.keys, ["machine", "name", "email", "university", "university_other"]);
      assert.deepEqual(signedIn.status, {
        machine, name: "Ada Lovelace", email: "Ada@Example.com", university: "uts", university_other: null,
      });
      const signin = seen.filter((r) => r.url === "/v1/signin").at(-1);
      assert.equal(signin.host, HOST);
      assert.equal(signin.headers["user-agent"], "Tuvora");
      assert.equal(signin.headers["content-type"], "application/json");
      assert.equal(signin.body, JSON.stringify({ email: "Ada@Example.com", machine, password: "correct horse" }));

      assert.equal(statSync(sessionFile).mode & 0o777, 0o600);
      assert.equal(JSON.parse(readFileSync(sessionFile, "utf8")).token, TOKEN);

      // Help messages now go out for the signed-in account.
      assert.deepEqual(await app.invoke("help_send", help), { ok: true, code: null });
      const sent = seen.filter((r) => r.url === "/v1/help").at(-1);
      assert.equal(sent.headers["x-tuvora-machine"], machine);
    } finally {
      await app.stop({ keepHome: true });
    }

    // A new process reads the session file once and is still signed in.
    app = await launch({ home, env });
    try {
      assert.deepEqual(await app.invoke("account_status"), {
        machine, name: "Ada Lovelace", email: "Ada@Example.com", university: "uts", university_other: null,
      });
      assert.deepEqual(await app.invoke("account_sign_out"), {
        machine, name: null, email: null, university: null, university_other: null,
      });
      const signout = seen.filter((r) => r.url === "/v1/signout").at(-1);
      assert.equal(signout.body, JSON.stringify({ token: TOKEN }));
      assert.equal(existsSync(sessionFile), false);
      await assert.rejects(app.invoke("account_sign_out"), { message: "account:not_signed_in" });
      assert.deepEqual(await app.invoke("help_send", help), { ok: false, code: "not_signed_in" });
      assert.equal(seen.filter((r) => r.url === "/v1/help").length, 1);
    } finally {
      await app.stop();
    }
  });
});
