// Lecture recording through the real program: the top bar's Record button asks for consent once,
// the test microphone's spoken WAV becomes a recording note in the notes folder, Stop saves it and
// says where, and the note's player plays the kept audio out loud. Record says why while dictation
// holds the microphone; the end of the program mid-recording saves the note with the audio's length;
// and with the AI on, a long enough transcript gets Wemi's summary above it.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { clickText, launch, makeHome, savePicture, showSample, waitFor } from "../lib/harness.mjs";
import { launchWithKey } from "../lib/ai.mjs";
import { contentWords, privateSound, recordingNotes, soundingSeconds, spokenWav } from "../lib/speech.mjs";

const BUSY = "The microphone is in use. Stop it there first.";
const NOT_PLAYED = "This part could not be played.";

function prepare({ times } = {}) {
  const home = makeHome();
  const wav = spokenWav(home.home, 48000, { times });
  const root = join(home.home, "Documents", "Tuvora");
  mkdirSync(root, { recursive: true });
  return { home, wav, root, env: { TUVORA_TEST_MIC_WAV: wav.file } };
}

async function setUp(env = {}) {
  const { home, wav, root, env: mic } = prepare();
  const app = await launch({ home, env: { ...mic, ...env } });
  await showSample(app);
  await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
  return { app, root, wav };
}

const bar = (app) => app.session.execute("return !!document.querySelector('[role=group][aria-label=Recording]');");
const heard = (text) => contentWords().filter((w) => text.toLowerCase().split(/[^a-z']+/).includes(w.toLowerCase()));
const transcriptWords = (text) =>
  text
    .split("\n")
    .map((l) => /^\[\d\d:\d\d:\d\d\] (.*)$/.exec(l)?.[1] ?? "")
    .join(" ")
    .split(/\s+/)
    .filter(Boolean).length;
const durationOf = (text) => Number(/^duration_s: (\d+)$/m.exec(text)?.[1]);
const idOf = (text) => /^recording: (rec-\d{8}-\d{6})$/m.exec(text)?.[1];

// An element's picture in the light and the dark theme.
async function pictures(app, selector, name) {
  await savePicture(app, selector, `${name}-light`);
  await app.session.execute("document.documentElement.dataset.theme = 'dark'");
  await savePicture(app, selector, `${name}-dark`);
  await app.session.execute("document.documentElement.dataset.theme = 'light'");
}

async function consentAndStart(app) {
  await clickText(app, "button.rec-button", "Record");
  await waitFor(() => app.session.execute("return !!document.querySelector('.rec-consent');"), { what: "the consent form" });
  await savePicture(app, "[data-slot=popover-content]:has(.rec-consent)", "recording-consent");
  assert.equal(await app.session.execute("return document.querySelector('.rec-consent button').disabled;"), true);
  await app.session.execute("document.querySelector('.rec-consent input[type=checkbox]').click();");
  await clickText(app, ".rec-consent button", "Start recording");
}

async function startFromTopBar(app) {
  await consentAndStart(app);
  await waitFor(() => bar(app), { what: "the recording bar" });
}

// Waits until the recording note holds a third of the fixture's words and the fixture has been said.
async function spokenIntoNote(root, since, wav) {
  let note = null;
  await waitFor(
    () => {
      note = recordingNotes(root)[0] ?? null;
      return Date.now() - since >= wav.ms && note && heard(note.text).length * 3 >= contentWords().length;
    },
    { timeout: 90000, interval: 500, what: "a third of the spoken words in the note" },
  ).catch((e) => assert.fail(`${e.message}; note: ${JSON.stringify(note)}`));
  return note;
}

async function stopAndSaved(app) {
  await clickText(app, "[role=group][aria-label=Recording] button", "Stop");
  return waitFor(() => app.session.execute("return document.querySelector('.rec-saved')?.textContent ?? '';"), { timeout: 20000, what: "the saved message" });
}

const openNote = (app, path) => app.session.execute("location.hash = '#/brain?note=' + encodeURIComponent(arguments[0]);", path);
const playerText = (app) => app.session.execute("return document.querySelector('.reader-recording')?.innerText ?? '';");
const clockSeconds = (text) => text.split(":").reduce((n, part) => n * 60 + Number(part), 0);

describe("lecture recording", () => {
  it("records the test microphone into a note, Stop saves it and says where, and its player plays the audio", async () => {
    const sound = await privateSound();
    const { app, root, wav } = await setUp(sound.env);
    try {
      await pictures(app, ".rec-control", "recording-idle");
      const since = Date.now();
      await startFromTopBar(app);
      await pictures(app, "[role=group][aria-label=Recording]", "recording-bar");
      // The title opens the editor of what is being recorded; pressing it again closes it.
      await app.session.execute("document.querySelector('.rec-title').click();");
      await waitFor(() => app.session.execute("return !!document.querySelector('.rec-editor');"), { what: "the kind editor" });
      await pictures(app, "[data-slot=popover-content]:has(.rec-editor)", "recording-kind-editor");
      await app.session.execute("document.querySelector('.rec-title').click();");
      await waitFor(() => app.session.execute("return !document.querySelector('.rec-editor');"), { what: "the kind editor closed" });
      // The note is written while recording; its player waits for the first finished chunk.
      const live = await spokenIntoNote(root, since, wav);
      await openNote(app, live.path);
      await waitFor(async () => (await playerText(app)).includes("Recording now. The audio plays once it's finished."), { what: "the waiting player" });
      await pictures(app, ".reader-recording", "recording-player-waiting");

      const saved = await stopAndSaved(app);
      await pictures(app, ".rec-control", "recording-saved");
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
      const listing = await app.invoke("recording_chunks", { id: idOf(text) });
      assert.ok(listing.chunks.length >= 1, JSON.stringify(listing));
      assert.equal(listing.live, false);
      assert.equal(await bar(app), false);

      // Open goes to the note, whose player now has the finished chunk: Play plays it out loud, the
      // position moves on, and nothing says it could not be played.
      await clickText(app, ".rec-saved a", "Open");
      await waitFor(() => app.session.execute("return !!document.querySelector('.rec-player button');"), { what: "the recording's player" });
      const total = await app.session.execute("return [...document.querySelectorAll('.rec-player .rec-clock')].at(-1).textContent;");
      const chunked = listing.chunks.reduce((end, c) => Math.max(end, c.startMs + c.durationMs), 0) / 1000;
      assert.equal(clockSeconds(total), Math.floor(chunked), `total ${total}, chunks ${chunked} s`);
      await pictures(app, ".reader-recording", "recording-player-ready");
      const out = join(app.home.home, "played.wav");
      const playing = sound.record(out);
      await waitFor(() => existsSync(out) && statSync(out).size > 44, { what: "the sound recorder started" });
      await clickText(app, ".rec-player button", "Play");
      let shown = "";
      await waitFor(
        async () => {
          shown = await app.session.execute("return document.querySelector('.rec-player .rec-clock').textContent;");
          return clockSeconds(shown) >= 3;
        },
        { timeout: 20000, interval: 100, what: "the position past 3 s" },
      ).catch((e) => assert.fail(`${e.message}; clock ${shown}`));
      await pictures(app, ".reader-recording", "recording-player-playing");
      await clickText(app, ".rec-player button", "Pause");
      await playing.stop();
      assert.ok(!(await playerText(app)).includes(NOT_PLAYED));
      const sounding = soundingSeconds(out);
      assert.ok(sounding >= 1, `the speaker sounded for ${sounding.toFixed(2)} s`);
    } finally {
      await app.stop();
      await sound.close();
    }
  });

  it("says why Record cannot start while dictation holds the microphone, and records once it lets go", async () => {
    const { app } = await setUp();
    try {
      await app.session.run("window.__dictation = await window.__TUVORA_TEST__.speech.start({ onSegment: () => {}, onError: () => {} });");
      await consentAndStart(app);
      const error = await waitFor(() => app.session.execute("return document.querySelector('.rec-error')?.textContent ?? '';"), { what: "the refusal" });
      assert.equal(error, BUSY);
      assert.equal(await app.session.execute("return document.querySelector('button.rec-button').title;"), BUSY);
      assert.equal(await app.session.execute("return document.querySelector('.frame-toast-text')?.textContent ?? '';"), BUSY);
      assert.equal(await bar(app), false);
      await pictures(app, ".rec-control", "recording-busy");

      // Consent stays given, so once dictation has stopped a press records straight away.
      await app.session.run("await window.__dictation.stop();");
      await clickText(app, "button.rec-button", "Record");
      await waitFor(() => bar(app), { what: "the recording bar" });
      await clickText(app, "[role=group][aria-label=Recording] button", "Stop");
      await waitFor(async () => !(await bar(app)) && (await app.session.execute("return !document.querySelector('button.rec-button').disabled;")), {
        what: "the recorder idle again",
      });
    } finally {
      await app.stop();
    }
  });

  it("saves the note with the audio's length when the program is told to end mid-recording, then exits", async (t) => {
    const { app, root, wav } = await setUp();
    try {
      const since = Date.now();
      await startFromTopBar(app);
      // Once the fixture has been said and its last words are final, the recorder writes nothing more
      // until it stops: the note stays as it is.
      let last = { text: null, at: 0 };
      await waitFor(
        () => {
          const note = recordingNotes(root)[0];
          if (!note) return false;
          if (note.text !== last.text) last = { text: note.text, at: Date.now() };
          return Date.now() - since >= wav.ms && heard(note.text).length > 0 && Date.now() - last.at >= 7000;
        },
        { timeout: 90000, interval: 250, what: "the note to settle after the spoken words" },
      );
      const before = last.text;
      const pid = app.pid();
      assert.ok(pid);
      const asked = Date.now();
      process.kill(pid, "SIGTERM");
      await app.exited(pid, 20000);
      t.diagnostic(`the program ended ${Date.now() - asked} ms after SIGTERM`);
      await app.stop({ keepHome: true });

      // The stop on the way out wrote the note once more, with the kept audio's length in place of
      // the elapsed time of the last write while recording.
      const [note] = recordingNotes(root);
      assert.notEqual(note.text, before);
      assert.ok(durationOf(note.text) > durationOf(before), `${durationOf(before)} s, then ${durationOf(note.text)} s`);
      assert.doesNotMatch(note.text, /## Summary/);
      const again = await launch({ home: app.home });
      try {
        const listing = await again.invoke("recording_chunks", { id: idOf(note.text) });
        assert.equal(listing.live, false);
        const seconds = listing.chunks.reduce((end, c) => Math.max(end, c.startMs + c.durationMs), 0) / 1000;
        assert.equal(durationOf(note.text), Math.round(seconds), JSON.stringify(listing));
      } finally {
        await again.stop({ keepHome: true });
      }
    } finally {
      await app.stop();
    }
  });

  it("with the AI on, a transcript of over 40 words gets Wemi's summary above it", async () => {
    const { home, root, env } = prepare({ times: 3 });
    const { app, host, close } = await launchWithKey({ key: "sk-ant-e2e-recorder", home, env });
    try {
      // The page reads the AI's state again with the key in place.
      await app.reload();
      await waitFor(() => app.session.execute("return document.documentElement.dataset.tuvoraReady === '1' && !document.querySelector('.launch-overlay')"), {
        what: "the page again",
      });
      host.ai.script("anthropic", { text: ["# What was said\n", "The students read the book; the weather is nice."] });
      await startFromTopBar(app);
      let note = null;
      await waitFor(
        () => {
          note = recordingNotes(root)[0] ?? null;
          return note && transcriptWords(note.text) >= 45;
        },
        { timeout: 150000, interval: 500, what: "over 40 words in the note" },
      ).catch((e) => assert.fail(`${e.message}; note: ${JSON.stringify(note)}`));
      await stopAndSaved(app);
      await waitFor(() => /## Summary/.test(recordingNotes(root)[0].text), { timeout: 30000, what: "the summary in the note" });
      const { text } = recordingNotes(root)[0];
      assert.ok(text.indexOf("## Summary\n\n### What was said\nThe students read the book; the weather is nice.\n\n## Transcript\n") > 0, text);

      const asked = host.ai.of("anthropic");
      assert.equal(asked.length, 1);
      const { messages } = asked[0].body;
      assert.equal(messages.length, 1);
      assert.equal(messages[0].role, "user");
      const blocks = typeof messages[0].content === "string" ? [messages[0].content] : messages[0].content.map((b) => b.text ?? "");
      const prompt = blocks.find((b) => b.includes("<<<TRANSCRIPT")) ?? blocks.join("\n");
      assert.ok(prompt.startsWith("You are Wemi, writing for a university student in Tuvora.\n\n"), prompt);
      assert.ok(prompt.includes("The transcript is a recording (a recording)."), prompt);
      const tag = /<<<TRANSCRIPT ([0-9a-f]{16})\n/.exec(prompt)?.[1];
      assert.ok(tag, prompt);
      assert.ok(prompt.endsWith(`\nTRANSCRIPT ${tag}>>>`), prompt);
      assert.ok(heard(prompt).length * 3 >= contentWords().length, prompt);
    } finally {
      await close();
    }
  });
});
