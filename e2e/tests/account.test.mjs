// Sign-in and sign-out through the real program against the shared stand-in for the maker's API
// server (e2e/lib/maker.mjs).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { callsReport, clickText, launch, makeHome, recordCalls, savePicture, waitFor } from "../lib/harness.mjs";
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

// The account's screens in the real program: the sign-in page, the Account card in Settings and the
// university prompt, each answered by the stand-in.
describe("account screens", () => {
  let host;
  let maker;
  let seen;
  let env;

  before(async () => {
    host = await makerStandIn({
      accounts: [{ email: "cy@example.com", password: "tidy desk lamp", name: "Cy Young", token: "u_e2e.cy-token" }],
    });
    ({ env, seen, maker } = host);
  });

  after(async () => {
    await host?.close().catch(() => {});
  });

  const helpers = (app) => {
    const run = (script, ...args) => app.session.execute(script, ...args);
    // Going to a page again when the program moved on first: signing in ends on Today, and that
    // move can land after the test has already asked for another page.
    const open = async (hash, selector) => {
      await waitFor(
        async () => {
          if ((await run("return location.hash")) !== hash) await run("location.hash = arguments[0]", hash);
          return run("return location.hash === arguments[0] && !!document.querySelector(arguments[1])", hash, selector);
        },
        { what: hash },
      );
    };
    const fill = async (selector, text) => {
      await waitFor(() => run("return !!document.querySelector(arguments[0])", selector), { what: selector });
      const el = Object.values(await app.session.cmd("POST", "/element", { using: "css selector", value: selector }))[0];
      await app.session.cmd("POST", `/element/${el}/clear`, {});
      await app.session.cmd("POST", `/element/${el}/value`, { text });
    };
    const choose = (selector, value) =>
      run(
        `const el = document.querySelector(arguments[0]);
         Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(el, arguments[1]);
         el.dispatchEvent(new Event("change", { bubbles: true }));`,
        selector,
        value,
      );
    const textOf = (selector) => run("return document.querySelector(arguments[0])?.textContent ?? ''", selector);
    const waitText = (selector, pattern) =>
      waitFor(async () => pattern.test(await textOf(selector)), { what: `${selector} ${pattern}` });
    // The page header lies over the top of the page, so the target is brought to the middle first.
    const click = async (selector, text) => {
      await run(
        "[...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1])?.scrollIntoView({ block: 'center' })",
        selector,
        text,
      );
      // Right after start the launch animation may still lie over the page: try again until it is gone.
      await waitFor(
        () =>
          clickText(app, selector, text).then(
            () => true,
            (e) => (/intercepted/.test(String(e.message)) ? false : Promise.reject(e)),
          ),
        { what: `a click on ${text}` },
      );
    };
    // Pictures in light and dark, for a person to look at.
    const pictures = async (selector, name) => {
      await savePicture(app, selector, `${name}-light`);
      await run("document.documentElement.setAttribute('data-theme', 'dark')");
      await savePicture(app, selector, `${name}-dark`);
      await run("document.documentElement.setAttribute('data-theme', 'light')");
    };
    return { run, open, fill, choose, textOf, waitText, click, pictures };
  };

  it("creates an account, changes the password, signs out, and sets the university from the prompt", async () => {
    const home = makeHome();
    const data = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora");
    let app = await launch({ home, env });
    try {
      const { open, fill, choose, textOf, waitText, click, pictures, run } = helpers(app);
      await open("#/signin", ".signin-page form");
      await waitText(".signin-hero h2", /^Set up Tuvora$/);
      await pictures(".signin-page", "signin-create");

      const create = 'form[aria-label="Create an account"]';
      await fill(`${create} [data-field=name]`, "Bea Fox");
      await fill(`${create} [data-field=email]`, "Bea@Example.com");
      await choose(`${create} [data-field=university]`, "uts");
      await fill(`${create} [data-field=password]`, "four words of cheese");
      await fill(`${create} [data-field=again]`, "four words of cheese");
      await click(`${create} button[type=submit]`, "Create account");
      await waitText(".signin-hero h2", /^Check your email$/);
      assert.match(await textOf(".signin-hero"), /We sent a 6-digit code to bea@example\.com\./);
      assert.deepEqual(JSON.parse(seen.filter((r) => r.url === "/v1/signup").at(-1).body).university, "uts");

      // A wrong code clears the boxes; the right one signs in and moves on to Today.
      await fill('[data-field=code]', "000000");
      await waitText(".signin-hero [role=alert]", /That code did not work\./);
      assert.equal(await run("return document.querySelector('[data-field=code]').value"), "");
      await fill('[data-field=code]', "123 456");
      await waitFor(() => run("return location.hash === '#/today'"), { what: "Today after signing in" });

      await open("#/settings/account", ".settings-section .account-rows");
      assert.match(await textOf(".account-rows"), /NameBea Fox.*EmailBea@Example\.com.*UniversityUniversity of Technology Sydney.*Active/);

      await click("button", "Change password");
      const change = 'form[aria-label="Change password"]';
      await fill(`${change} [data-field=current]`, "not the password");
      await fill(`${change} [data-field=password]`, "five words of cheddar");
      await fill(`${change} [data-field=again]`, "five words of cheddar");
      await click(`${change} button[type=submit]`, "Save password");
      await waitText(`${change} [role=alert]`, /That is not your current password\./);
      await fill(`${change} [data-field=current]`, "four words of cheese");
      await click(`${change} button[type=submit]`, "Save password");
      await waitText(".account-card-note", /^Password changed\.$/);
      assert.equal(maker.accounts.find((a) => a.email === "Bea@Example.com").password, "five words of cheddar");

      await click("button", "Sign out");
      await waitText(".account-confirm", /Sign out of this computer\?/);
      await click(".account-confirm button", "Sign out");
      await waitFor(() => run("return !!document.querySelector('.settings-section form[aria-label=\"Create an account\"]')"), { what: "the signed-out card" });
      await click('.settings-section [aria-label="Create an account or sign in"] button', "Sign in");

      // An account without a university is asked for one above every page.
      await fill(".settings-section [data-field=email]", "cy@example.com");
      await fill(".settings-section [data-field=password]", "tidy desk lamp");
      await click(".settings-section form[aria-label=\"Sign in\"] button[type=submit]", "Sign in");
      await waitText(".university-prompt", /Which university are you at\?/);
      await choose(".university-prompt [data-field=university]", "qut");
      await click(".university-prompt button", "Save");
      await waitFor(() => run("return !document.querySelector('.university-prompt')"), { what: "the prompt to go" });
      assert.match(await textOf(".account-rows"), /Queensland University of Technology/);
      // The Canvas site follows the chosen university.
      const site = () => (existsSync(join(data, "settings.json")) ? JSON.parse(readFileSync(join(data, "settings.json"), "utf8")).canvasBaseUrl : null);
      await waitFor(() => site() === "https://canvas.qut.edu.au", { what: "the Canvas site" });
    } finally {
      await app.stop({ keepHome: true });
    }

    // After a restart the card says signed in once the held status is read.
    app = await launch({ home, env });
    try {
      const { open, fill, textOf, waitText, click, run } = helpers(app);
      await open("#/settings/account", ".settings-section .account-rows");
      assert.match(await textOf(".account-rows"), /Cy Young.*cy@example\.com.*Queensland University of Technology/);

      // The setup's university step moves the signed-in account through the account layer.
      await run("location.hash = '#/wizard?step=welcome'");
      await waitFor(() => run("return !!document.querySelector('[role=radiogroup][aria-label=\"Your university\"]')"), { what: "the setup's universities" });
      await click('[role=radiogroup][aria-label="Your university"] [role=radio]', "SydneyThe University of Sydney");
      await waitFor(() => seen.some((r) => r.url === "/v1/university" && JSON.parse(r.body).university === "usyd"), { what: "the account's new university" });
      await open("#/settings/account", ".settings-section .account-rows");
      await waitText(".account-rows", /The University of Sydney/);

      await click("button", "Sign out");
      await click(".account-confirm button", "Sign out");
      const signIn = '.settings-section form[aria-label="Sign in"]';
      await waitFor(() => run("return !!document.querySelector('.settings-section form[aria-label=\"Create an account\"]')"), { what: "the signed-out card" });
      await click('.settings-section [aria-label="Create an account or sign in"] button', "Sign in");
      const attempt = async (password) => {
        await fill(`${signIn} [data-field=email]`, "cy@example.com");
        await fill(`${signIn} [data-field=password]`, password);
        // The form is busy until the last answer has been shown; a press before that does nothing.
        await waitFor(() => run("return document.querySelector(arguments[0])?.disabled === false", `${signIn} button[type=submit]`), { what: "the Sign in button ready" });
        await click(`${signIn} button[type=submit]`, "Sign in");
      };
      await attempt("wrong lamp");
      await waitText(`${signIn} [role=alert]`, /That email and password do not match\./);
      maker.answer("/v1/signin", 429, { error: "rate_limited" });
      await attempt("tidy desk lamp");
      await waitText(`${signIn} [role=alert]`, /Too many tries\. Wait a few minutes, then try again\./);

      // A password reset by the maker is replaced with the code given by hand.
      maker.answer("/v1/signin", 403, { error: "reset_required" });
      const signIns = () => seen.filter((r) => r.url === "/v1/signin").length;
      const signInsBefore = signIns();
      await recordCalls(app);
      await attempt("tidy desk lamp");
      const reset = 'form[aria-label="Reset your password"]';
      await waitText(reset, /Your password was reset\. Use the code you were given\./).catch(async (e) => {
        const card = await textOf(".settings-section");
        throw new Error(`${e.message}; the card shows ${JSON.stringify(card)}; sign-ins the maker saw since: ${signInsBefore} → ${signIns()}; ${await callsReport(app)}`);
      });
      await fill(`${reset} [data-field=code]`, "abcde12345");
      assert.equal(await run("return document.querySelector(arguments[0]).value", `${reset} [data-field=code]`), "ABCDE-12345");
      await fill(`${reset} [data-field=password]`, "a brand new lamp");
      await fill(`${reset} [data-field=again]`, "a brand new lamp");
      await click(`${reset} button[type=submit]`, "Set new password");
      await waitFor(() => run("return !!document.querySelector('.account-rows')"), { what: "signed in after the reset" });
      assert.equal(JSON.parse(seen.filter((r) => r.url === "/v1/reset").at(-1).body).reset_code, "ABCDE12345");

      // With the service out of reach, the student is told so and stays signed in.
      await host.close();
      await click("button", "Sign out");
      await click(".account-confirm button", "Sign out");
      await waitText(".account-card-note", /Could not reach Tuvora\. Try again\./);
      assert.match(await textOf(".account-rows"), /cy@example\.com/);
    } finally {
      await app.stop();
    }
  });
});
