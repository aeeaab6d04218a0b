// Lecture recordings seen from a test: a generated WAV, the data folder's recordings, and a chunk
// played in the real web view.
import { join } from "node:path";

// A 16-bit mono WAV of a 440 Hz tone.
export function toneWav(seconds, rate) {
  const n = Math.round(seconds * rate);
  const out = Buffer.alloc(44 + 2 * n);
  out.write("RIFF", 0);
  out.writeUInt32LE(36 + 2 * n, 4);
  out.write("WAVEfmt ", 8);
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write("data", 36);
  out.writeUInt32LE(2 * n, 40);
  for (let i = 0; i < n; i++) out.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / rate)), 44 + 2 * i);
  return out;
}

export const recordingsFolder = (app) => join(app.home.env.XDG_DATA_HOME, "com.marvosten.tuvora", "recordings");

// Fetches chunk `index` of `id` as an array buffer and plays it, muted, to the end in an audio element
// of the page; answers the element's duration in seconds, or what went wrong.
export function playedDuration(app, id, index) {
  return app.session.run(
    `
    const buf = await window.__TUVORA_IPC__.invoke("recording_chunk", { id: args[0], index: args[1] });
    if (!(buf instanceof ArrayBuffer)) return "not an ArrayBuffer";
    const audio = new Audio();
    audio.muted = true;
    const ended = new Promise((resolve) => {
      audio.onended = () => resolve(audio.currentTime > 0 ? audio.duration : "ended without playing");
      audio.onerror = () => resolve("media error " + (audio.error && audio.error.code));
    });
    audio.src = URL.createObjectURL(new Blob([buf], { type: "audio/mp4" }));
    try {
      await audio.play();
    } catch (e) {
      return "did not play: " + e;
    }
    return await ended;`,
    id,
    index,
  );
}
