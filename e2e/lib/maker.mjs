// A stand-in for the maker's API server (the account, help messages) and site (the tutorial video),
// over one loopback HTTPS server from pki.mjs.
//
//   const maker = makerServer({ accounts: [{ email: "Ada@Example.com", password: "correct horse",
//                                            name: "Ada Lovelace", university: "uts", token: TOKEN }] });
//   const host = await standInFor({ maker });        // or: await makerStandIn({ ... })
//   maker.answer("/v1/help", 429, { error: "rate_limited" });   // the next /v1/help only
//
// Accounts sign in with their e-mail address (any letter case) and password and get their token;
// sign-up makes a new account that confirms its address with `emailCode`; a forgotten password is
// reset with `emailCode` or with `resetCode`; a signed-out token is refused from then on. Routes
// taking a bearer token (help, university) answer 401 to any other. `files` maps site paths to
// the bytes served there. Each request is recorded by the stand-in (`host.seen`).
import { standInFor } from "./pki.mjs";

export const MAKER_HOSTS = { api: "api.tuvora.marvosten.com", site: "tuvora.marvosten.com" };

function json(res, status, body) {
  res.writeHead(status, { "Content-Type": "application/json" });
  res.end(JSON.stringify(body));
}

// The account's session answer, as sign-in and its kin give it.
function answerOf(account) {
  const out = { token: account.token, name: account.name, email: account.email };
  if (account.university !== undefined) out.university = account.university;
  if (account.universityOther !== undefined) out.universityOther = account.universityOther;
  return out;
}

export function makerServer({ accounts = [], emailCode = "123456", resetCode = "ABCDE12345", verifyEmail = true, files = {} } = {}) {
  const known = accounts.map((a) => ({ ...a }));
  const pending = new Map(); // e-mail address (lower case) -> account waiting for its code
  const revoked = new Set();
  const overrides = new Map(); // path -> answers queued by answer()
  let issued = 0;

  const find = (email) => known.find((a) => a.email.toLowerCase() === String(email ?? "").toLowerCase());
  const byToken = (token) => (revoked.has(token) ? undefined : known.find((a) => a.token === token));
  const bearer = (req) => {
    const auth = req.headers.authorization ?? "";
    return auth.startsWith("Bearer ") ? byToken(auth.slice(7)) : undefined;
  };
  const newToken = () => `u_e2e${++issued}.${Math.random().toString(36).slice(2)}`;
  // A signed-out token stays refused, so signing in again gives a new one.
  const sessionOf = (account) => {
    if (revoked.has(account.token)) account.token = newToken();
    return answerOf(account);
  };

  const routes = {
    "/v1/signin": (b) => {
      const account = find(b.email);
      return account && account.password === b.password ? [200, sessionOf(account)] : [401, { error: "bad_credentials" }];
    },
    "/v1/signup": (b) => {
      if (find(b.email) || pending.has(String(b.email).toLowerCase())) return [409, { error: "email_taken" }];
      const account = { email: b.email, password: b.password, name: b.name, token: newToken() };
      if (b.university !== undefined) account.university = b.university;
      if (b.universityOther !== undefined && b.universityOther !== null) account.universityOther = b.universityOther;
      if (!verifyEmail) {
        known.push(account);
        return [200, sessionOf(account)];
      }
      pending.set(String(b.email).toLowerCase(), account);
      return [200, { status: "verify_email" }];
    },
    "/v1/email/verify": (b) => {
      const account = pending.get(String(b.email).toLowerCase());
      if (!account || b.code !== emailCode) return [400, { error: "bad_code" }];
      pending.delete(String(b.email).toLowerCase());
      known.push(account);
      return [200, sessionOf(account)];
    },
    "/v1/email/resend": () => [200, {}],
    "/v1/signout": (b) => {
      if (!byToken(b.token)) return [401, { error: "token_not_valid" }];
      revoked.add(b.token);
      return [200, {}];
    },
    "/v1/password/forgot": () => [200, {}],
    "/v1/password/reset-code": (b) => {
      const account = find(b.email);
      if (!account || b.code !== emailCode) return [400, { error: "bad_code" }];
      account.password = b.new_password;
      return [200, sessionOf(account)];
    },
    "/v1/reset": (b) => {
      const account = find(b.email);
      if (!account || b.reset_code !== resetCode) return [400, { error: "bad_code" }];
      account.password = b.new_password;
      return [200, sessionOf(account)];
    },
    "/v1/password": (b) => {
      const account = byToken(b.token);
      if (!account) return [401, { error: "token_not_valid" }];
      if (account.password !== b.password) return [401, { error: "bad_credentials" }];
      account.password = b.new_password;
      return [200, sessionOf(account)];
    },
    "/v1/university": (b, req) => {
      const account = bearer(req);
      if (!account) return [401, {}];
      account.university = b.university;
      account.universityOther = b.universityOther ?? undefined;
      return [200, { university: b.university, universityOther: b.universityOther ?? null }];
    },
    "/v1/help": (b, req) => (bearer(req) ? [200, { sent: true }] : [401, {}]),
  };

  const part = {
    hosts: Object.values(MAKER_HOSTS),
    accounts: known,
    // Queues one answer for the next request to `path`, whatever it carries.
    answer(path, status, body = {}) {
      overrides.set(path, [...(overrides.get(path) ?? []), [status, body]]);
    },
    handle(req, res, text) {
      const host = (req.headers.host ?? "").replace(/:\d+$/, "");
      const path = req.url.split("?")[0];
      if (host === MAKER_HOSTS.site && req.method === "GET" && files[path] !== undefined) {
        const bytes = files[path];
        const type = path.endsWith(".mp4") ? "video/mp4" : "application/octet-stream";
        res.writeHead(200, { "Content-Type": type, "Content-Length": bytes.length });
        res.end(bytes);
        return true;
      }
      if (host !== MAKER_HOSTS.api || !routes[path]) return false;
      const queued = overrides.get(path);
      if (queued?.length) return json(res, ...queued.shift()), true;
      if (req.method !== "POST") return json(res, 405, {}), true;
      let body = {};
      try {
        body = JSON.parse(text);
      } catch {}
      const [status, answer] = routes[path](body ?? {}, req);
      json(res, status, answer);
      return true;
    },
  };
  return part;
}

// A stand-in for the maker alone; the part is at `.maker`.
export function makerStandIn(options) {
  return standInFor({ maker: makerServer(options) });
}
