// Outside hosts for calendar feeds and reference pages, and the X clipboard of the test's display.
// `feedHosts` puts fixed answers behind pki.mjs's loopback stand-in, so the test build reaches them under
// their real names; `putOnClipboard` owns the clipboard the way another program would (through xclip)
// until it is stopped; `readClipboard` asks whoever owns it now.
import { execFile, spawn } from "node:child_process";
import { promisify } from "node:util";
import { standIn } from "./pki.mjs";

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

// A stand-in for `hosts` answering each path of `routes` ({ status, type, body, headers }) and 404 for
// the rest. Query strings are not part of the match.
export async function feedHosts(hosts, routes) {
  return standIn(hosts, (req, res) => {
    const route = routes[req.url.split("?")[0]];
    if (!route) {
      res.writeHead(404);
      res.end();
      return;
    }
    const headers = { ...(route.type ? { "Content-Type": route.type } : {}), ...(route.headers ?? {}) };
    res.writeHead(route.status ?? 200, headers);
    res.end(route.body ?? "");
  });
}

// Owns the clipboard with `data` of type `target` until `stop()`, as a program the student copied from.
export async function putOnClipboard(data, target = "UTF8_STRING") {
  const child = spawn("xclip", ["-quiet", "-selection", "clipboard", "-target", target, "-in"], {
    stdio: ["pipe", "ignore", "pipe"],
  });
  let err = "";
  child.stderr.on("data", (d) => (err += d));
  child.stdin.end(data);
  // xclip owns the selection once it has read its input; asking it back says when that is.
  const deadline = Date.now() + 10000;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`xclip ended: ${err}`);
    const targets = await readClipboard("TARGETS").catch(() => "");
    if (targets.split("\n").includes(target)) break;
    if (Date.now() > deadline) throw new Error("xclip did not take the clipboard");
  }
  return {
    stop() {
      child.kill("SIGTERM");
    },
  };
}

// The clipboard's content of type `target`, from whichever program owns it.
export async function readClipboard(target = "UTF8_STRING") {
  const { stdout } = await promisify(execFile)("xclip", ["-selection", "clipboard", "-target", target, "-out"], {
    timeout: 10000,
  });
  return stdout;
}
