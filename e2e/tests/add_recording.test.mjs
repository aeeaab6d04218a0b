// Adding a recording through the real program, on the test build's page of the Add a recording form:
// the open dialog answered with a spoken m4a, transcribed on this computer into a recording note with
// timed lines and a kept recording, a Stop mid-way that saves nothing and keeps no recording, and a
// pasted transcript saved as a note with estimated times. Pictures of both modes, light and dark.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { clickText, launch, makeHome, press, savePicture, waitFor } from "../lib/harness.mjs";
import { contentWords, recordingNotes, spokenWav } from "../lib/speech.mjs";

const recordingsIn = (dir) => (existsSync(dir) ? readdirSync(dir).filter((n) => n.startsWith("rec-")) : []);

async function showForm(app, theme) {
  const origin = await app.session.execute("return location.origin");
  await app.session.cmd("POST", "/url", { url: `${origin}/index.html?surface=gallery&page=add-recording&theme=${theme}` });
  await waitFor(() => app.session.execute("return !!document.querySelector('form[aria-label=\"Add a recording\"]')"), { what: "the form" });
}

const formText = (app) => app.session.execute("return document.querySelector('form[aria-label=\"Add a recording\"]').textContent");

describe("adding a recording", () => {
  it("transcribes a chosen file into a note, stops on request and saves a paste", async () => {
    const home = makeHome();
    const root = join(home.home, "Documents", "Tuvora");
    mkdirSync(root, { recursive: true });
    const recordings = join(home.env.XDG_DATA_HOME, "com.marvosten.tuvora", "recordings");
    // The spoken fixture twice over, after three seconds of quiet, as an m4a.
    const wav = spokenWav(home.home);
    const m4a = join(home.home, "lecture.m4a");
    execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-stream_loop", "1", "-i", wav.file, "-af", "adelay=3000", "-c:a", "aac", m4a]);
    const app = await launch({ home, env: { TUVORA_TEST_DIALOG_ANSWER: m4a } });
    try {
      await showForm(app, "light");
      await savePicture(app, "form[aria-label='Add a recording']", "add-recording-file-empty-light");
      await clickText(app, "button", "Choose a file");
      await waitFor(async () => (await formText(app)).includes("lecture.m4a"), { what: "the chosen file" });
      assert.match(await formText(app), /lecture\.m4a/);
      await savePicture(app, "form[aria-label='Add a recording']", "add-recording-file-chosen-light");

      // Choose, transcribe with progress, and the note lands with timed lines.
      await clickText(app, "button", "Add recording");
      await waitFor(() => app.session.execute("return !!document.querySelector('[role=progressbar][aria-label=Transcribing]')"), { what: "the progress bar" });
      await savePicture(app, "form[aria-label='Add a recording']", "add-recording-working-light");
      await waitFor(() => app.session.execute("return (document.querySelector('[role=status]')?.textContent ?? '').startsWith('Added to')"), {
        timeout: 180000,
        what: "the toast",
      });
      const notes = recordingNotes(root);
      assert.equal(notes.length, 1, JSON.stringify(notes.map((n) => n.path)));
      const note = notes[0];
      assert.match(note.text, /^imported: file$/m);
      const kept = /^recording: (rec-\S+)$/m.exec(note.text);
      assert.ok(kept, note.text);
      assert.ok(existsSync(join(recordings, kept[1], "meta.json")));
      // One timed line a sentence; the first sentence begins after 3.5 s of quiet.
      const lines = note.text.split("\n").filter((l) => /^\[\d\d:\d\d:\d\d\] /.test(l));
      assert.ok(lines.length >= 4, note.text);
      assert.match(lines[0], /^\[00:00:0[34]\] /);
      const words = contentWords();
      const found = words.filter((w) => note.text.toLowerCase().includes(w));
      assert.ok(found.length * 2 >= words.length, `heard ${found.join(" ")}`);

      // Stop mid-way: nothing saved, no recording kept, no error shown.
      await clickText(app, "button", "Choose a file");
      await waitFor(async () => (await formText(app)).includes("lecture.m4a"), { what: "the chosen file again" });
      const before = recordingsIn(recordings);
      await clickText(app, "button", "Add recording");
      await clickText(app, "button", "Stop");
      await waitFor(() => app.session.execute("return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Add recording')"), {
        timeout: 60000,
        what: "the form to come back",
      });
      assert.equal(await app.session.execute("return document.querySelector('[role=alert]')"), null);
      assert.equal(recordingNotes(root).length, 1);
      await waitFor(() => recordingsIn(recordings).length === before.length, { what: "the stopped recording to be deleted" });

      // Paste mode saves an estimated note.
      await showForm(app, "dark");
      await savePicture(app, "form[aria-label='Add a recording']", "add-recording-file-empty-dark");
      await clickText(app, ".segment", "Paste a transcript");
      await app.session.execute("document.getElementById('add-recording-text').focus()");
      await press(app, "We met about the project. It went well and we split the work.");
      await waitFor(async () => (await formText(app)).includes("1 line. It has no times"), { what: "the paste hint" });
      await savePicture(app, "form[aria-label='Add a recording']", "add-recording-paste-dark");
      await clickText(app, "button", "Add recording");
      await waitFor(() => app.session.execute("return (document.querySelector('[role=status]')?.textContent ?? '').includes('so they are estimates')"), {
        what: "the estimated toast",
      });
      const pasted = recordingNotes(root).find((n) => /^imported: pasted$/m.test(n.text));
      assert.ok(pasted);
      assert.match(pasted.text, /^times: estimated$/m);
      assert.match(pasted.text, /We met about the project\./);

    } finally {
      await app.stop();
    }
  });

  it("shows why a chosen file cannot be read", async () => {
    const home = makeHome();
    const notSound = join(home.home, "notes.mp3");
    writeFileSync(notSound, "these are typed notes, not a recording");
    const app = await launch({ home, env: { TUVORA_TEST_DIALOG_ANSWER: notSound } });
    try {
      for (const theme of ["light", "dark"]) {
        await showForm(app, theme);
        await clickText(app, "button", "Choose a file");
        await waitFor(() => app.session.execute("return document.querySelector('[role=alert]')?.textContent ?? ''"), { what: "the error" });
        assert.equal(
          await app.session.execute("return document.querySelector('[role=alert]').textContent"),
          "Tuvora couldn't read sound from that file. Try an .m4a, .mp3 or .wav, or a video that has sound in it.",
        );
        await savePicture(app, "form[aria-label='Add a recording']", `add-recording-error-${theme}`);
      }
    } finally {
      await app.stop();
    }
  });
});
