// Lecture recording through the real program: the top bar's Record button asks for consent once,
// the test microphone's spoken WAV becomes a recording note in the notes folder, Stop saves it and
// says where, and the end of the program mid-recording still saves the note.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { clickText, launch, makeHome, savePicture, showSample, waitFor } from "../lib/harness.mjs";
import { contentWords, recordingNotes, spokenWav } from "../lib/speech.mjs";

async function setUp() {
  const home = makeHome();
  const wav = spokenWav(home.home);
  const root = join(home.home, "Documents", "Tuvora");
  mkdirSync(root, { recursive: true });
  const app = await launch({ home, env: { TUVORA_TEST_MIC_WAV: wav.file } });
  await showSample(app);
  await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
  return { app, root, wav };
}

const bar = (app) => app.session.execute("return !!document.querySelector('[role=group][aria-label=Recording]');");
const heard = (text) => contentWords().filter((w) => text.toLowerCase().split(/[^a-z']+/).includes(w.toLowerCase()));

async function startFromTopBar(app) {
  await clickText(app, "button.rec-button", "Record");
  await waitFor(() => app.session.execute("return !!document.querySelector('.rec-consent');"), { what: "the consent form" });
  await savePicture(app, "[data-slot=popover-content]:has(.rec-consent)", "recording-consent");
  assert.equal(await app.session.execute("return document.querySelector('.rec-consent button').disabled;"), true);
  await app.session.execute("document.querySelector('.rec-consent input[type=checkbox]').click();");
  await clickText(app, ".rec-consent button", "Start recording");
  await waitFor(() => bar(app), { what: "the recording bar" });
}

describe("lecture recording", () => {
  it("records the test microphone into a note, and Stop saves it and says where", async () => {
    const { app, root, wav } = await setUp();
    try {
      const since = Date.now();
      await startFromTopBar(app);
      await savePicture(app, "[role=group][aria-label=Recording]", "recording-bar");
      // The note is written while recording; wait until the spoken words are in it.
      let note = null;
      await waitFor(
        () => {
          note = recordingNotes(root)[0] ?? null;
          return Date.now() - since >= wav.ms && note && heard(note.text).length * 3 >= contentWords().length;
        },
        { timeout: 90000, interval: 500, what: "a third of the spoken words in the note" },
      ).catch((e) => assert.fail(`${e.message}; note: ${JSON.stringify(note)}`));
      await clickText(app, "[role=group][aria-label=Recording] button", "Stop");
      const saved = await waitFor(() => app.session.execute("return document.querySelector('.rec-saved')?.textContent ?? '';"), {
        timeout: 20000,
        what: "the saved message",
      });
      await savePicture(app, ".rec-control", "recording-saved");
      const notes = recordingNotes(root);
      assert.equal(notes.length, 1, JSON.stringify(notes.map((n) => n.path)));
      const { path, text } = notes[0];
      assert.match(saved, /^Saved to .+\. Open/);
      if (path.startsWith("Recordings/")) assert.match(saved, /^Saved to Recordings\./);
      assert.match(text, /^---\ntags: \[tuvora, recording, (lecture|tutorial|meeting|other)\]\nkind: recording\n/);
      assert.match(text, /^recording: rec-\d{8}-\d{6}$/m);
      assert.match(text, /^duration_s: [1-9]\d*$/m);
      assert.match(text, /^started: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$/m);
      assert.match(text, /\n## Transcript\n\n\[00:00:\d\d\] \S/);
      assert.ok(heard(text).length * 3 >= contentWords().length, text);
      // The audio was kept under the note's recording id.
      const id = /^recording: (rec-\S+)$/m.exec(text)[1];
      const listing = await app.invoke("recording_chunks", { id });
      assert.ok(listing.chunks.length >= 1, JSON.stringify(listing));
      assert.equal(await bar(app), false);
    } finally {
      await app.stop();
    }
  });

  it("saves the note when the program is told to end mid-recording, then exits", async () => {
    const { app, root } = await setUp();
    try {
      await startFromTopBar(app);
      // Something was said (a recording with nothing said in its first 15 s is not kept).
      await waitFor(() => recordingNotes(root).some((n) => heard(n.text).length > 0), { timeout: 60000, interval: 250, what: "a spoken word in the note" });
      const pid = app.pid();
      assert.ok(pid);
      process.kill(pid, "SIGTERM");
      await app.exited(pid, 20000);
      // The note written while recording has the elapsed length; the stop on the way out gives it
      // the kept audio's.
      const [note] = recordingNotes(root);
      assert.match(note.text, /^duration_s: [1-9]\d*$/m, note.text);
      assert.match(note.text, /^recording: rec-\d{8}-\d{6}$/m);
    } finally {
      await app.stop();
    }
  });
});
