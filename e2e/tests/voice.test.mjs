// The voice through the real program: the pack downloaded from stand-ins under the real host names (the
// model hub redirecting once to its file server, the lexicon host answering straight), then status,
// sentences, speech from the small generated pack, unload and removal; and a copy of the program without
// the voice runtime beside it, which starts and says the voice cannot load. A recap made from a lecture
// goes the whole way: the AI stand-in writes the script, the voice reads it into an .m4a beside it
// while the session counts the sentences, and the notes reader plays it.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { binary, launch, makeHome, press, savePictures, showSample, waitFor } from "../lib/harness.mjs";
import { launchWithKey } from "../lib/ai.mjs";
import { FILES, HUB, voicePack, voicePackStandIn } from "../lib/voice.mjs";
import { privateSound, soundingSeconds } from "../lib/speech.mjs";

// Runs voice_download from the page until its "done" event; answers the call's answer and the events.
function download(app) {
  return app.session.run(`
    const events = [];
    let doneSeen;
    const done = new Promise((r) => (doneSeen = r));
    const id = window.__TUVORA_IPC__.channel((m) => {
      events.push(m);
      if (m.kind === "done") doneSeen();
    });
    const answer = await window.__TUVORA_IPC__.invoke("voice_download", { onEvent: { __channel: id } });
    await done;
    return { answer, events };
  `);
}

describe("voice", () => {
  let pack;
  let host;
  let app;
  let sound;

  before(async () => {
    pack = await voicePackStandIn();
    host = pack.host;
    // What the program plays goes to a sound server of this file's own, so that a recording of it
    // holds nothing another file played.
    sound = await privateSound();
    app = await launch({ env: { ...pack.env, ...sound.env } });
  });

  after(async () => {
    await app?.stop();
    await pack?.close();
    await sound?.close();
  });

  it("downloads the pack, speaks from it, unloads and removes it", async () => {
    const before = await app.invoke("voice_status");
    assert.equal(before.ready, false);
    assert.equal(before.bytes, 340743432);
    assert.equal(before.sampleRate, 24000);
    assert.deepEqual(before.voices.map((v) => v.id), ["wemi", "af_heart", "bf_emma", "bf_isabella", "bm_george", "am_michael"]);
    await assert.rejects(app.invoke("voice_speak", { text: "hello", voice: "wemi" }), /Wemi's voice is not downloaded\./);

    const fetched = await download(app);
    assert.equal(fetched.answer, null);
    assert.deepEqual(fetched.events[0], { kind: "progress", received: 0, total: 340743432 });
    assert.deepEqual(fetched.events.at(-2), { kind: "progress", received: 340743432, total: 340743432 });
    assert.deepEqual(fetched.events.at(-1), { kind: "done" });
    const modelAsks = host.seen.filter((r) => r.url.endsWith("/onnx/model.onnx"));
    assert.deepEqual(modelAsks.map((r) => r.host.split(":")[0]), [HUB, FILES]);
    assert.equal((await app.invoke("voice_status")).ready, true);

    assert.deepEqual(await app.invoke("voice_sentences", { text: "Hello there, Wemi. Is it **here**?" }), [
      "Hello there, Wemi.",
      "Is it here?",
    ]);

    // "hello" is five phonemes: the test model echoes 7 ids, the 256-value style row and the speed, then
    // 1200 samples per id.
    const spoken = await app.session.run(`
      const buf = await window.__TUVORA_IPC__.invoke("voice_speak", { text: "hello", voice: "af_heart" });
      if (!(buf instanceof ArrayBuffer)) return "not an ArrayBuffer";
      const samples = new Float32Array(buf);
      return { bytes: buf.byteLength, ids: Array.from(samples.slice(0, 7)), speed: samples[7 + 256] };
    `);
    assert.equal(spoken.bytes, 4 * (7 + 256 + 1 + 7 * 1200));
    assert.deepEqual(spoken.ids, [0, 50, 83, 54, 156, 31, 0]);
    assert.equal(spoken.speed, 1);

    // The page's speaker plays each sentence through Web Audio with no click behind it, as a reply does
    // when it arrives; the promise settles only once the last sentence has played to its end. What
    // reaches the sound server sounds for about as long as the model's samples of both sentences.
    const model = await app.session.run(`
      let n = 0;
      for (const text of ["Hello there, Wemi.", "Is it here?"]) n += (await window.__TUVORA_IPC__.invoke("voice_speak", { text, voice: "wemi" })).byteLength / 4;
      return n / 24000;
    `);
    const wav = join(mkdtempSync(join(tmpdir(), "tuvora-e2e-said-")), "said.wav");
    const recording = sound.record(wav);
    await waitFor(() => existsSync(wav) && statSync(wav).size > 44, { what: "the recorder started" });
    const said = await app.session.run(`
      const state = await window.__tuvoraVoice.ensureVoice();
      if (state.state !== "ready") return state;
      return await window.__tuvoraVoice.say("Hello there, Wemi. Is it here?");
    `);
    assert.deepEqual(said, { spoken: true, sentences: ["Hello there, Wemi.", "Is it here?"] });
    // A quarter of a second more of the sink, for the last samples still on their way.
    const heard = statSync(wav).size;
    await waitFor(() => statSync(wav).size >= heard + 44100 * 2 * 0.25, { what: "the recording past the speech" });
    await recording.stop();
    const sounding = soundingSeconds(wav);
    assert.ok(sounding > model * 0.9 && sounding < model + 0.6, `sounded for ${sounding.toFixed(3)} s; the model's samples last ${model.toFixed(3)} s`);

    assert.equal(await app.invoke("voice_unload"), null);
    assert.equal(await app.invoke("voice_remove"), null);
    assert.equal((await app.invoke("voice_status")).ready, false);
    await assert.rejects(app.invoke("voice_speak", { text: "hello", voice: "af_heart" }), /Wemi's voice is not downloaded\./);
    assert.equal(await app.invoke("voice_download_cancel"), null);
  });

  it("starts without the voice runtime beside it and says the voice cannot load", async () => {
    const folder = mkdtempSync(join(tmpdir(), "tuvora-e2e-bare-"));
    const bin = join(folder, "tuvora");
    copyFileSync(binary, bin);
    chmodSync(bin, 0o755);
    const bare = await launch({ bin, env: pack.env });
    try {
      assert.deepEqual((await download(bare)).events.at(-1), { kind: "done" });
      assert.equal((await bare.invoke("voice_status")).ready, true);
      await assert.rejects(
        bare.invoke("voice_speak", { text: "hello", voice: "af_heart" }),
        /Wemi's voice could not load \(its runtime libonnxruntime\.so\.1 is missing or unusable: /,
      );
    } finally {
      await bare.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

describe("Wemi's voice in Settings", () => {
  let pack;
  let app;
  const status = () => app.session.execute("return document.querySelector('.voice-settings [role=status]')?.textContent ?? ''");
  const waitStatus = (text) =>
    waitFor(async () => (await status()) === text, { timeout: 60000, what: `"${text}"` }).catch(async (e) =>
      assert.fail(`${e.message}; the card read "${await status()}"`),
    );
  const openSettings = async () => {
    await app.session.execute("location.hash = '#/settings/general'");
    await waitFor(() => app.session.execute("return !!document.querySelector('.voice-settings')"), { what: "the voice card" });
  };
  const clickCard = (text) =>
    app.session.execute(
      "[...document.querySelectorAll('.voice-settings button')].find((b) => b.textContent.trim() === arguments[0]).click()",
      text,
    );

  before(async () => {
    pack = await voicePackStandIn();
    pack.hold();
    app = await launch({ home: makeHome(), env: pack.env });
  });
  after(async () => {
    await app?.stop();
    await pack?.close();
  });

  it("fetches the pack by itself once there are units, keeps the choices, and stays removed until asked again", async () => {
    // The sample semester has units, so the page prepares the voice; the model is held back meanwhile.
    await showSample(app);
    await openSettings();
    await waitFor(() => app.session.execute("return !!document.querySelector('.voice-settings .voice-bar')"), { what: "the download bar" });
    assert.match(await status(), /^Downloading/);
    pack.release();
    await waitStatus("On this computer and ready.");
    assert.equal((await app.invoke("voice_status")).ready, true);

    // A voice and a speed, chosen through the card's own controls, are read back after a reload.
    await app.session.execute(`
      const range = document.querySelector('.voice-settings input[type=range]');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(range, '1.15');
      range.dispatchEvent(new Event('input', { bubbles: true }));`);
    await waitFor(() => app.session.execute("return document.querySelector('.voice-speed').textContent.includes('1.15×')"), { what: "1.15×" });
    await showSample(app);
    await openSettings();
    await waitStatus("On this computer and ready.");
    assert.equal(await app.session.execute("return document.querySelector('.voice-settings input[type=range]').value"), "1.15");
    assert.deepEqual(await app.session.execute("return JSON.parse(localStorage.getItem('tuvora-voice'))"), { voice: "wemi", speed: 1.15, v: 2 });

    await clickCard("Remove (340 MB)");
    await waitStatus("Removed. Wemi's replies show as text.");
    assert.equal((await app.invoke("voice_status")).ready, false);
    // The page prepares the voice again on every load, but a removed pack stays removed.
    const asked = pack.seen.length;
    await showSample(app);
    await openSettings();
    await waitStatus("Removed. Wemi's replies show as text.");
    assert.equal(pack.seen.length, asked);

    await clickCard("Get it again");
    await waitStatus("On this computer and ready.");
    assert.equal((await app.invoke("voice_status")).ready, true);
  });
});

describe("a spoken recap", () => {
  let pack;
  let app;
  let week;
  const SCRIPT = "BIOL1001/Week 3/recap.md";

  before(async () => {
    pack = await voicePackStandIn();
    const home = makeHome();
    week = join(home.home, "Documents", "Tuvora", "BIOL1001", "Week 3");
    mkdirSync(week, { recursive: true });
    writeFileSync(
      join(week, "recap.md"),
      "---\nkind: recap\ngenerated_by: tuvora-ai\n---\n# Osmosis\n\nWater moves across a membrane. It follows the salt.\n\n- Cells swell in fresh water\n- Cells shrink in salt water\n",
    );
    app = await launch({ home, env: pack.env });
  });
  after(async () => {
    await app?.stop();
    await pack?.close();
  });

  it("reads the script into an .m4a beside it, and the player plays it, seeks by keys and keeps 1.25x", async () => {
    const origin = await app.session.execute("return location.origin");
    await app.session.cmd("POST", "/url", { url: `${origin}/index.html?surface=gallery&page=recap&path=${encodeURIComponent(SCRIPT)}` });
    // The page gets the voice ready first (downloading it from the stand-ins), then offers Listen.
    await waitFor(() => app.session.execute("return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Listen' && !b.disabled)"), {
      timeout: 60000,
      what: "Listen to be offered",
    });
    assert.equal(await app.session.execute("return document.body.textContent.includes('No sound yet.')"), true);
    await app.session.execute("[...document.querySelectorAll('button')].find((b) => b.textContent === 'Listen').click()");
    await waitFor(() => app.session.execute("return !!document.querySelector('[role=slider][aria-label=\"Position in the recap\"]')"), {
      timeout: 60000,
      what: "the player",
    });
    const m4a = readFileSync(join(week, "recap.m4a"));
    assert.equal(m4a.subarray(4, 8).toString("latin1"), "ftyp");
    assert.equal(existsSync(join(week, "recap.wav")), false);

    // The audio element knows the sound's length once WebKit has read the AAC file; playing moves on.
    const slider = "[role=slider][aria-label='Position in the recap']";
    await waitFor(() => app.session.execute(`return !document.querySelector("${slider}").getAttribute('aria-valuetext').endsWith('of 0:00')`), {
      what: "the sound's length",
    });
    await app.session.execute("[...document.querySelectorAll('button')].find((b) => b.textContent === 'Play').click()");
    await waitFor(() => app.session.execute("const a = document.querySelector('.recap-player audio'); return !a.paused && a.currentTime > 0"), {
      what: "the recap to play",
    });
    await app.session.execute("[...document.querySelectorAll('button')].find((b) => b.textContent === 'Pause').click()");
    await app.session.execute(`document.querySelector("${slider}").focus()`);
    const at = () => app.session.execute(`return document.querySelector("${slider}").getAttribute('aria-valuetext')`);
    const toSeconds = (clock) => clock.split(":").reduce((t, part) => t * 60 + Number(part), 0);
    await press(app, "\uE010"); // End: a second before the end
    const [pos, length] = (await at()).split(" of ").map(toSeconds);
    assert.ok(length >= 2 && pos === length - 1, await at());
    await press(app, "\uE011"); // Home
    assert.match(await at(), /^0:00 of /);
    await app.session.execute("[...document.querySelectorAll('button')].find((b) => b.textContent === '1.25x').click()");
    assert.equal(await app.session.execute("return localStorage.getItem('tuvora-recap-speed')"), "1.25");
    await app.reload();
    await waitFor(() => app.session.execute("return document.querySelector('.recap-speeds [aria-pressed=true]')?.textContent === '1.25x'"), {
      what: "1.25x chosen after a reload",
    });
  });
});

describe("a recap made from a lecture", () => {
  const KEY = "sk-ant-e2e-recap";
  const IN_TERM = "2026-03-11T10:00:00";
  // The recap as the model writes it: plain paragraphs for one voice.
  const PARAGRAPHS = [
    "This class was about pointers. A pointer holds the address of a value.",
    "A star in front of a pointer reads the value behind it. Changing that value changes it for everyone who points there.",
    "Arrays and pointers are close. The name of an array is the address of its first element.",
  ];
  const SCRIPT = "COMP1511/Lectures/Week 04/recap.md";
  let host;
  let app;
  let close;
  let week;

  const text = (selector) => app.session.execute("return document.querySelector(arguments[0])?.textContent.replace(/\\s+/g, ' ').trim() ?? null", selector);
  const makeButtons = () => app.session.execute("return [...document.querySelectorAll('.class-make button')].filter((b) => !b.disabled).map((b) => b.textContent.trim())");

  before(async () => {
    const home = makeHome();
    week = join(home.home, "Documents", "Tuvora", "COMP1511", "Lectures", "Week 04");
    mkdirSync(week, { recursive: true });
    // The AI stand-in and the voice pack's hosts on one server, as the program trusts one authority.
    ({ app, host, close } = await launchWithKey({ key: KEY, home, parts: { voice: voicePack() } }));
    await showSample(app, "/today", { now: IN_TERM });
    await waitFor(() => app.session.execute("return !document.querySelector('.launch-overlay')"), { what: "the launch animation to end" });
  });
  after(async () => {
    await close?.();
  });

  it("writes the script with the AI, reads it into recap.m4a with its progress shown, and the reader plays it", async () => {
    await app.session.execute("location.hash = '#/study/COMP1511?week=4&mode=lecture'");
    await waitFor(async () => (await text(".class-title")) === "Week 4 lecture, COMP1511", { what: "the lecture session" });
    await waitFor(() => app.session.execute("const el = document.querySelector('textarea[aria-label=\"My notes\"]'); el?.focus(); return !!el && document.activeElement === el;"), {
      what: "the notes field",
    });
    await press(app, "Pointers hold addresses. A star reads through one. Arrays decay to pointers.");
    // The page downloads the voice from the stand-in by itself; Listen is offered once it is ready.
    await waitFor(async () => (await makeButtons()).includes("Listen"), { timeout: 60000, what: "Listen to be offered" });

    // Every state the Make row and the progress line pass through, as the student sees them.
    await app.session.execute(`
      window.__recapSeen = [];
      const note = () => {
        const label = [...document.querySelectorAll('.class-make button')].map((b) => b.textContent.trim()).find((t) => /^(Listen|Writing the recap|Making the audio)$/.test(t)) ?? null;
        const progress = document.querySelector('.class-recap-progress')?.textContent ?? null;
        const seen = JSON.stringify({ label, progress });
        if (window.__recapSeen.at(-1) !== seen) window.__recapSeen.push(seen);
      };
      new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });`);
    host.ai.script("anthropic", { text: PARAGRAPHS.join("\n\n") });
    await app.session.execute("[...document.querySelectorAll('.class-make button')].find((b) => b.textContent.trim() === 'Listen').click()");

    const m4a = join(week, "recap.m4a");
    await waitFor(() => existsSync(m4a), { timeout: 60000, what: "recap.m4a written" });
    await waitFor(async () => (await makeButtons()).includes("Listen") && !(await text(".class-recap-progress")), { what: "the audio finished" });

    // The model was asked for a recap, and its reply is the script beside the notes.
    const prompts = host.ai.of("anthropic").map((r) => {
      const sent = r.body?.messages?.at(-1)?.content ?? "";
      return typeof sent === "string" ? sent : sent.map((p) => p.text ?? "").join("\n");
    });
    assert.equal(prompts.filter((p) => p.includes("Write a spoken recap of this class, to be read aloud to me, from")).length, 1, prompts.join("\n---\n").slice(0, 800));
    const script = readFileSync(join(week, "recap.md"), "utf8");
    assert.match(script, /^---\ngenerated_by: tuvora-ai\nkind: recap\nunit: COMP1511\nweek: 4\n[\s\S]*\ntitle: COMP1511 Week 4 recap\n[\s\S]*\n---\n\n/);
    assert.ok(script.endsWith(`\n\n${PARAGRAPHS.join("\n\n")}\n`), script);
    assert.equal(existsSync(join(week, "recap.wav")), false);
    assert.equal(await app.session.execute("return document.querySelector('.class-tabs [role=tab][aria-selected=true]')?.textContent"), "Recap");

    // What the voice makes of the script: its sentences and their samples.
    const spoken = await app.session.run(
      `const out = [];
      for (const paragraph of args[0]) {
        const sentences = await window.__TUVORA_IPC__.invoke("voice_sentences", { text: paragraph });
        let samples = 0;
        for (const text of sentences) samples += (await window.__TUVORA_IPC__.invoke("voice_speak", { text, voice: "wemi", speed: 1 })).byteLength / 4;
        out.push({ sentences: sentences.length, samples });
      }
      return out;`,
      PARAGRAPHS,
    );
    const total = spoken.reduce((n, p) => n + p.sentences, 0);
    const pauses = spoken.reduce((s, p) => s + 0.2 * (p.sentences - 1) + 0.55, 0.4);
    const expected = spoken.reduce((n, p) => n + p.samples, 0) / 24000 + pauses;

    // The label went from writing to making the audio and back, and the progress counted the
    // sentences up to the last.
    const seen = (await app.session.execute("return window.__recapSeen")).map((s) => JSON.parse(s));
    const labels = seen.map((s) => s.label).filter((l, i, all) => l !== all[i - 1]);
    assert.deepEqual(labels.slice(labels.indexOf("Writing the recap")), ["Writing the recap", "Making the audio", "Listen"], JSON.stringify(seen));
    const counted = seen
      .map((s) => /^Wemi is reading the recap out loud, sentence (\d+) of (\d+)\.$/.exec(s.progress ?? ""))
      .filter(Boolean)
      .map((m) => [Number(m[1]), Number(m[2])]);
    assert.ok(counted.every(([, of]) => of === total), JSON.stringify(seen));
    const steps = counted.map(([k]) => k);
    assert.ok(steps.length >= 2 && steps.every((k, i) => i === 0 || k > steps[i - 1]), `the progress counted ${steps.join(", ")} of ${total}`);
    assert.ok(seen.every((s) => s.progress === null || s.progress === "Getting the recap ready to read out." || /sentence \d+ of \d+\.$/.test(s.progress)), JSON.stringify(seen));

    // The stored sound is AAC in an MP4 box, as long as the voice's samples and the pauses.
    const bytes = readFileSync(m4a);
    assert.equal(bytes.subarray(4, 8).toString("latin1"), "ftyp");
    assert.ok(bytes.length > 2000, `${bytes.length} bytes`);
    const probed = Number(execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", m4a], { encoding: "utf8" }).trim());
    assert.ok(Math.abs(probed - expected) < 0.15, `recap.m4a lasts ${probed} s; the voice's samples and pauses last ${expected.toFixed(3)} s`);

    // The notes reader shows the recap with its player, which plays the sound.
    await app.session.execute("location.hash = '#/brain?note=' + encodeURIComponent(arguments[0])", SCRIPT);
    const slider = ".recap-player [role=slider][aria-label='Position in the recap']";
    await waitFor(() => app.session.execute("return !!document.querySelector(arguments[0])", slider), { what: "the recap player in the reader" });
    await waitFor(
      async () => {
        const length = await app.session.execute("return document.querySelector('.recap-player audio')?.duration ?? 0");
        return Number.isFinite(length) && Math.abs(length - expected) < 0.2;
      },
      { what: "the player to know the sound's length" },
    );
    await savePictures(app, ".brain-reader", "recap-reader");
    await app.session.execute("[...document.querySelectorAll('.recap-player button')].find((b) => b.textContent === 'Play').click()");
    await waitFor(() => app.session.execute("return /^0:01 of /.test(document.querySelector(arguments[0]).getAttribute('aria-valuetext'))", slider), {
      what: "the position to reach a second",
    });
    assert.equal(await app.session.execute("return document.querySelector('.recap-player audio').paused"), false);
    await app.session.execute("[...document.querySelectorAll('.recap-player button')].find((b) => b.textContent === 'Pause').click()");
  });
});
