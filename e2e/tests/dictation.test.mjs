import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { launch, makeHome, showSample, waitFor } from "../lib/harness.mjs";
import { contentWords, spokenWav } from "../lib/speech.mjs";

const ID = "rec-20260105-100000";

// Dictates from the page through the speech layer into a text field, as a feature's mic button does:
// each segment's latest text stands in the field in the order the segments began. What the layer
// passed on stays in window.__dictation.
const startDictation = (app) =>
  app.session.run(`
    const field = document.createElement("textarea");
    field.id = "dictation-field";
    document.body.append(field);
    const texts = new Map();
    const d = (window.__dictation = { segments: [], errors: [] });
    try {
      d.handle = await window.__TUVORA_TEST__.speech.start({
        onSegment: (s) => {
          d.segments.push(s);
          texts.set(s.id, s.text);
          field.value = [...texts.values()].filter((t) => t.trim()).join(" ");
        },
        onError: (code) => d.errors.push(code),
      });
      return { startedAt: d.handle.startedAt ?? null };
    } catch (e) {
      return { error: e.name + ": " + e.code };
    }`);

// Starts a recording through the speech layer; answers null when it started, else its code.
const startRecording = (app) =>
  app.session.run(
    `try {
       window.__recording = await window.__TUVORA_TEST__.speech.start({ record: args[0], onSegment: () => {}, onError: () => {} });
       return null;
     } catch (e) {
       return e.code;
     }`,
    ID,
  );

describe("dictation through the speech layer", () => {
  it("the spoken lecture becomes merged text in a field, and one stop ends the native session", async () => {
    const home = makeHome();
    const wav = spokenWav(home.home);
    const app = await launch({ home, env: { TUVORA_TEST_MIC_WAV: wav.file } });
    try {
      await showSample(app);
      assert.equal(await app.session.run("return await window.__TUVORA_TEST__.speech.availability();"), "available");

      const since = Date.now();
      const started = await startDictation(app);
      // Dictation keeps no audio, so its handle has no audio start time.
      assert.deepEqual(started, { startedAt: null });
      // The page holds the microphone for dictation, so it refuses a recording before asking.
      assert.equal(await startRecording(app), "microphone_busy");

      const words = contentWords();
      const found = (text) => words.filter((w) => text.split(/\s+/).includes(w));
      let text = "";
      await waitFor(
        async () => {
          text = await app.session.execute("return document.getElementById('dictation-field').value;");
          return Date.now() - since >= wav.ms && found(text).length * 3 >= words.length;
        },
        { timeout: 90000, interval: 250, what: "a third of the content words in the field" },
      ).catch((e) => assert.fail(`${e.message}; field: ${JSON.stringify(text)}`));

      const { segments, errors } = await app.session.execute("return { segments: window.__dictation.segments, errors: window.__dictation.errors };");
      assert.deepEqual(errors, []);
      // Merged: each id's final once and last, no partial repeating the text before it, no blank final.
      const byId = new Map();
      for (const s of segments) byId.set(s.id, [...(byId.get(s.id) ?? []), s]);
      assert.ok([...byId.values()].some((list) => list.at(-1).final), "some segment is final");
      for (const [id, list] of byId) {
        assert.ok(list.slice(0, -1).every((s) => !s.final), `one final, last, for ${id}`);
        list.slice(1).forEach((s, i) => assert.ok(s.final || s.text !== list[i].text, `repeated partial for ${id}`));
        if (list.length === 1 && list[0].final) assert.ok(list[0].text.trim(), "no blank final opens a segment");
        for (const s of list) assert.equal("endedAt" in s, s.final, JSON.stringify(s));
      }

      const stopped = await app.session.run(`
        const a = window.__dictation.handle.stop();
        const b = window.__dictation.handle.stop();
        await a;
        return a === b;`);
      assert.equal(stopped, true);
      // The native session is over: a recording may start, from the page and natively.
      assert.equal(await startRecording(app), null);
      assert.equal((await app.invoke("recording_chunks", { id: ID })).live, true);
      await app.session.run("await window.__recording.stop();");
      assert.equal((await app.invoke("recording_chunks", { id: ID })).live, false);
    } finally {
      await app.stop();
    }
  });

  it("a reload ends the page's dictation, so the reloaded page can start a recording", async () => {
    const home = makeHome();
    const wav = spokenWav(home.home);
    const app = await launch({ home, env: { TUVORA_TEST_MIC_WAV: wav.file } });
    try {
      await showSample(app);
      assert.deepEqual(await startDictation(app), { startedAt: null });
      await app.reload();
      await waitFor(() => app.session.execute("return !document.getElementById('dictation-field') && !!window.__TUVORA_TEST__?.speech"), {
        what: "the page to load again",
      });
      // A fresh page holds nothing; the native side would still refuse while the dictation lived.
      assert.equal(await startRecording(app), null);
      await app.session.run("await window.__recording.stop();");
    } finally {
      await app.stop();
    }
  });

  it("a voice conversation hears a question at a pause, asks the chat, answers, listens again, and lets the microphone go", async () => {
    const home = makeHome();
    const wav = spokenWav(home.home);
    const app = await launch({ home, env: { TUVORA_TEST_MIC_WAV: wav.file } });
    try {
      await showSample(app);
      // The page's chat answers every question at once; the loop's states are kept in order of change.
      await app.session.run(`
        const c = (window.__talk = { asked: [], phases: [], answers: new Map() });
        c.loop = window.__TUVORA_TEST__.conversation({
          ask: (q) => { c.asked.push(q); c.answers.set(q, { text: "I heard you.", done: true }); setTimeout(() => c.loop.update(), 0); },
          cancel: () => {},
          answerTo: (q) => c.answers.get(q) ?? null,
        });
        c.loop.subscribe((s) => { if (c.phases.at(-1) !== s.phase) c.phases.push(s.phase); });
        await c.loop.start();`);
      const since = Date.now();
      const words = contentWords();
      const found = (asked) => words.filter((w) => asked.join(" ").split(/\s+/).includes(w));
      let talk;
      await waitFor(
        async () => {
          talk = await app.session.execute("const c = window.__talk; return { asked: c.asked, phases: c.phases, error: c.loop.get().error };");
          return Date.now() - since >= wav.ms && talk.phases.at(-1) === "listening" && found(talk.asked).length * 3 >= words.length;
        },
        { timeout: 90000, interval: 250, what: "the lecture's words asked and answered" },
      ).catch((e) => assert.fail(`${e.message}; ${JSON.stringify(talk)}`));
      assert.equal(talk.error, null);
      assert.deepEqual(talk.phases.slice(0, 4), ["off", "listening", "thinking", "listening"]);
      // The loop holds the microphone as dictation does, and lets it go when it ends.
      assert.equal(await startRecording(app), "microphone_busy");
      await app.session.run("window.__talk.loop.end();");
      await waitFor(async () => (await startRecording(app)) === null, { what: "the microphone free for a recording" });
      await app.session.run("await window.__recording.stop();");
    } finally {
      await app.stop();
    }
  });
});
