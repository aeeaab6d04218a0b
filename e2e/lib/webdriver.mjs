// A small W3C WebDriver client over fetch: just what the end-to-end tests use.
export class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? ""}`);
    this.value = value;
  }
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities) {
    const v = await request(base, "POST", "/session", { capabilities: { alwaysMatch: capabilities } });
    return new Session(base, v.sessionId);
  }

  async cmd(method, path, body) {
    try {
      return await request(this.base, method, `/session/${this.id}${path}`, body);
    } catch (e) {
      // The session is gone without being deleted: the program has most likely ended. Whoever
      // started it may report what it printed, once, with the driver's own words.
      if (e instanceof WebDriverError && e.value?.error === "invalid session id" && this.onLost) {
        const lost = this.onLost;
        this.onLost = null;
        lost(e);
      }
      throw e;
    }
  }

  execute(script, ...args) {
    return this.cmd("POST", "/execute/sync", { script, args });
  }

  // Runs `body` as an async function in the page; its resolved value (or thrown text) comes back.
  async run(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      (async (...args) => { ${body} })(...args).then(
        (value) => done({ ok: value === undefined ? null : value }),
        (e) => done({ err: typeof e === "string" ? e : String(e && e.message ? e.message : e) }));`;
    const r = await this.cmd("POST", "/execute/async", { script, args });
    if (r && "err" in r) throw new Error(r.err);
    return r.ok;
  }

  url() { return this.cmd("GET", "/url"); }
  windowHandles() { return this.cmd("GET", "/window/handles"); }
  windowHandle() { return this.cmd("GET", "/window"); }
  switchTo(handle) { return this.cmd("POST", "/window", { handle }); }
  rect() { return this.cmd("GET", "/window/rect"); }
  setRect(rect) { return this.cmd("POST", "/window/rect", rect); }
  timeouts(t) { return this.cmd("POST", "/timeouts", t); }
  delete() { return request(this.base, "DELETE", `/session/${this.id}`); }
}

export async function request(base, method, path, body) {
  const res = await fetch(base + path, {
    method,
    headers: { "Content-Type": "application/json; charset=utf-8" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    throw new WebDriverError(res.status, { error: "bad answer", message: text.slice(0, 200) });
  }
  if (!res.ok) throw new WebDriverError(res.status, json.value);
  return json.value;
}
