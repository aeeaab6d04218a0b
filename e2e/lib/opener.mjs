// Stand-ins for the desktop's file manager and default apps, for tests of reveal and open: a desktop
// entry of the test HOME that records what it was asked to open, and the stand-in file manager on
// the run's session bus.
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";

// A desktop entry that records its arguments, the default for the types the test opens.
export function registerRecorder(home) {
  const log = join(home.home, "opened.log");
  const script = join(home.home, "recorder");
  writeFileSync(script, `#!/bin/sh\nfor a; do printf '%s\\n' "$a" >> '${log}'; done\n`);
  chmodSync(script, 0o755);
  const apps = join(home.env.XDG_DATA_HOME, "applications");
  mkdirSync(apps, { recursive: true });
  const types = [
    "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    "application/pdf",
    "text/markdown",
    "inode/directory",
  ];
  writeFileSync(
    join(apps, "tuvora-e2e-recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %f\nMimeType=${types.join(";")};\n`,
  );
  writeFileSync(
    join(home.env.XDG_CONFIG_HOME, "mimeapps.list"),
    `[Default Applications]\n${types.map((t) => `${t}=tuvora-e2e-recorder.desktop`).join("\n")}\n`,
  );
  return log;
}

export function opened(log) {
  return existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : [];
}

// The stand-in file manager, up until `stop`.
export async function fileManager(record) {
  const child = spawn(process.env.TUVORA_FILEMANAGER_STANDIN, [record], { stdio: ["ignore", "pipe", "inherit"] });
  await new Promise((done, fail) => {
    child.stdout.on("data", (d) => String(d).includes("ready") && done());
    child.on("exit", (code) => fail(new Error(`file manager stand-in ended (${code})`)));
  });
  return {
    shown: () => (existsSync(record) ? readFileSync(record, "utf8").split("\n").filter(Boolean).map(JSON.parse) : []),
    stop: async () => {
      const ended = new Promise((done) => child.once("exit", done));
      child.kill();
      await ended;
      const owned = () =>
        execFileSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
          "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.FileManager1"],
        { encoding: "utf8" }).includes("true");
      await waitFor(() => !owned(), { what: "the file manager's name to be released" });
    },
  };
}

