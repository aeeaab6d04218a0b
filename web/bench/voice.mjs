// Measures how soon Wemi's voice starts a short sentence in the real web view of a test build:
//   TUVORA_BIN=build/<name>/src/tuvora xvfb-run -a -s "-screen 0 1920x1080x24" node web/bench/voice.mjs
// The small test pack comes from the voice stand-ins and the sound goes to a private null sink. The
// page's own speaker, kept open and warmed with a few sentences, then says a short sentence 25 times,
// each played to its end before the next; each is timed from the `say` call to its first sentence's
// `onSentence`, the start of its sound. Prints the median (goal under 20 ms) and the 95th percentile.
import { launch, waitFor } from "../../e2e/lib/harness.mjs";
import { privateSound } from "../../e2e/lib/speech.mjs";
import { voicePackStandIn } from "../../e2e/lib/voice.mjs";

const SENTENCE = "Your quiz opens on Tuesday at nine.";
const WARM_UP = ["Hello there, Wemi.", "Is it here?", SENTENCE, SENTENCE];
const RUNS = 25;
const GOAL_MS = 20;

// Says `text` through the kept speaker; answers whether it played through and the time to its sound.
const SAY = `
  const speaker = window.__tuvoraVoice.speaker();
  let started = null;
  const t0 = performance.now();
  const spoken = await speaker.say(args[0], {
    onSentence: (_, i) => {
      if (i === 0) started = performance.now() - t0;
    },
  });
  return { spoken, ms: started };`;

const pack = await voicePackStandIn();
const sound = await privateSound();
let app;
try {
  app = await launch({ env: { ...pack.env, ...sound.env } });
  await waitFor(() => app.session.execute("return !!window.__tuvoraVoice"), { what: "the voice hooks" });
  const state = await app.session.run("return await window.__tuvoraVoice.ensureVoice()");
  if (state.state !== "ready") throw new Error(`the voice is not ready: ${JSON.stringify(state)}`);
  const say = async (text) => {
    const r = await app.session.run(SAY, text);
    if (!r.spoken || r.ms === null) throw new Error(`"${text}" did not play: ${JSON.stringify(r)}`);
    return r.ms;
  };
  for (const text of WARM_UP) await say(text);
  const times = [];
  for (let i = 0; i < RUNS; i++) times.push(await say(SENTENCE));
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  const p95 = times[Math.ceil(times.length * 0.95) - 1];
  const f = (ms) => `${ms.toFixed(1)} ms`;
  console.log(
    `say "${SENTENCE}" to its sound's start, warm, ${RUNS} runs: median ${f(median)} (goal under ${GOAL_MS} ms: ${median < GOAL_MS ? "met" : "missed"}), ` +
      `95th percentile ${f(p95)}, least ${f(times[0])}, most ${f(times.at(-1))}`,
  );
} finally {
  await app?.stop();
  await pack.close();
  await sound.close();
}
