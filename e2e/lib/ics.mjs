// Outside hosts for calendar feeds and reference pages, and the X clipboard of a display.
//
//   const feeds = feedServer({ hosts: ["calendar.example.test"], routes: { "/feed.ics": { type: "text/calendar", body: calendarText() } } });
//   const host = await standInFor({ feeds });        // or: await feedStandIn({ ... })
//   const owner = await putOnClipboard("https://calendar.example.test/x", { env: display.env });
//   ...; owner.stop();
//   await readClipboard({ env: display.env });
//
// `routes` maps paths (the query is not part of the match) to fixed answers { status, type, headers,
// body }; other paths of the part's hosts get 404. `putOnClipboard` owns the clipboard through xclip, as
// the program the student copied from would, until it is stopped; `readClipboard` asks whoever owns
// it now. Clipboard tests run on a display of their own (display.mjs), so no other file's program
// takes the clipboard meanwhile.
import { execFile, spawn } from "node:child_process";
import { promisify } from "node:util";
import { standInFor } from "./pki.mjs";

// A small calendar in the feed format, with CRLF line ends.
export function calendarText(summary = "Lecture", start = "20260302T090000Z") {
  return [
    "BEGIN:VCALENDAR",
    "VERSION:2.0",
    "PRODID:-//Tuvora E2E//EN",
    "BEGIN:VEVENT",
    "UID:e2e-1@example.test",
    `DTSTART:${start}`,
    `SUMMARY:${summary}`,
    "END:VEVENT",
    "END:VCALENDAR",
    "",
  ].join("\r\n");
}

export function feedServer({ hosts, routes }) {
  return {
    hosts,
    handle(req, res) {
      const host = String(req.headers.host ?? "").replace(/:\d+$/, "");
      if (!hosts.includes(host)) return false;
      const route = routes[req.url.split("?")[0]];
      if (!route) {
        res.writeHead(404);
        res.end();
        return true;
      }
      res.writeHead(route.status ?? 200, { ...(route.type ? { "Content-Type": route.type } : {}), ...(route.headers ?? {}) });
      res.end(route.body ?? "");
      return true;
    },
  };
}

export async function feedStandIn(options) {
  return standInFor({ feeds: feedServer(options) });
}

const xclip = (args, env) => promisify(execFile)("xclip", ["-selection", "clipboard", ...args], {
  env: { ...process.env, ...env },
  timeout: 10000,
});

// The clipboard's content of type `target`, from whichever program owns it.
export async function readClipboard({ target = "UTF8_STRING", env = {} } = {}) {
  return (await xclip(["-target", target, "-out"], env)).stdout;
}

// Owns the clipboard with `data` of type `target` until `stop()`.
export async function putOnClipboard(data, { target = "UTF8_STRING", env = {} } = {}) {
  const child = spawn("xclip", ["-quiet", "-selection", "clipboard", "-target", target, "-in"], {
    env: { ...process.env, ...env },
    stdio: ["pipe", "ignore", "pipe"],
  });
  let err = "";
  child.stderr.on("data", (d) => (err += d));
  child.stdin.end(data);
  // xclip owns the selection once it has read its input; asking the clipboard says when that is.
  const deadline = Date.now() + 10000;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`xclip ended: ${err}`);
    const targets = await readClipboard({ target: "TARGETS", env }).catch(() => "");
    if (targets.split("\n").includes(target)) break;
    if (Date.now() > deadline) throw new Error("xclip did not take the clipboard");
  }
  return {
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const ended = new Promise((r) => child.once("exit", r));
      child.kill("SIGTERM");
      await ended;
    },
  };
}
