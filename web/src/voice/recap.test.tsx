import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import {
  makeRecapAudio,
  nextRecapName,
  recapAudioFor,
  recapAudioPath,
  recapEntry,
  recapParagraphs,
  recapProgressText,
  recapVoiceNotice,
  RecapPlayer,
  renderRecap,
  stopRecapAudio,
  wavFile,
  type RecapIo,
} from ".";

// A voice that says each sentence as `n` samples of 0.5 and splits paragraphs at full stops.
function voiceOf(n: (sentence: string) => number, fail: (sentence: string, attempt: number) => boolean = () => false): RecapIo & { spoken: string[] } {
  const attempts = new Map<string, number>();
  const spoken: string[] = [];
  return {
    spoken,
    sentences: async (text) => text.split(/(?<=\.)\s+/),
    speak: async (text) => {
      const a = (attempts.get(text) ?? 0) + 1;
      attempts.set(text, a);
      if (fail(text, a)) throw new Error("engine hiccup");
      spoken.push(text);
      return new Float32Array(n(text)).fill(0.5);
    },
  };
}

const samplesOf = (wav: Uint8Array) => {
  const view = new DataView(wav.buffer, wav.byteOffset, wav.byteLength);
  return Array.from({ length: (wav.length - 44) / 2 }, (_, i) => view.getInt16(44 + i * 2, true));
};

describe("recap scripts", () => {
  it.each([
    ["notes.md", "notes.m4a"],
    ["Week 3/notes.MD", "Week 3/notes.m4a"],
    ["notes.txt", null],
  ])("%s has the audio %s", (script, audio) => expect(recapAudioPath(script)).toBe(audio));

  it("counts only generated recap notes as recaps", () => {
    const head = (lines: string) => `---\n${lines}\n---\n# Recap\n`;
    expect(recapAudioFor("w/recap.md", head("kind: recap\ngenerated_by: tuvora-ai"))).toBe("w/recap.m4a");
    expect(recapAudioFor("w/recap.md", head("kind: recap"))).toBeNull();
    expect(recapAudioFor("w/recap.md", head("kind: notes\ngenerated_by: tuvora-ai"))).toBeNull();
  });

  it("speaks only what a listener should hear", () => {
    const script = [
      "---",
      "kind: recap",
      "---",
      "# Week 3: Osmosis",
      "",
      "Water moves **across** a _membrane_ [Slide 4]. See [[Cells|the cell notes]] and [the text](https://x.y).",
      "",
      "- Solutes stay behind",
      "- Water follows salt.",
      "",
      "| a | b |",
      "|---|---|",
      "",
      "```js\nconsole.log(1)\n```",
      "",
      "![diagram](d.png)",
      "---",
      "<!-- hidden --> Done !",
    ].join("\n");
    expect(recapParagraphs(script)).toEqual([
      "Week 3: Osmosis",
      "Water moves across a membrane. See the cell notes and the text.",
      "Solutes stay behind. Water follows salt.",
      "Done!",
    ]);
  });

  it("joins sentences with 0.2 s and paragraphs with 0.55 s, and ends with 0.4 s of silence", async () => {
    const progress: [number, number][] = [];
    const { wav, seconds, sentences } = await renderRecap({
      paragraphs: ["One. Two."],
      voice: "wemi",
      speed: 1,
      io: voiceOf(() => 3),
      onProgress: (d, t) => progress.push([d, t]),
    });
    const expected = [...Array(3).fill(16384), ...Array(4800).fill(0), ...Array(3).fill(16384), ...Array(13200).fill(0), ...Array(9600).fill(0)];
    expect(samplesOf(wav)).toEqual(expected);
    expect(wav.subarray(0, 44)).toEqual(wavFile([new Int16Array(expected.length)]).subarray(0, 44));
    expect(seconds).toBe(expected.length / 24000);
    expect(sentences).toBe(2);
    expect(progress).toEqual([
      [0, 2],
      [1, 2],
      [2, 2],
    ]);
  });

  it("writes the header byte for byte", () => {
    const wav = wavFile([Int16Array.from([1, -1])]);
    const text = (a: number) => String.fromCharCode(...wav.subarray(a, a + 4));
    const v = new DataView(wav.buffer);
    expect([text(0), v.getUint32(4, true), text(8), text(12), v.getUint32(16, true), v.getUint16(20, true), v.getUint16(22, true)]).toEqual([
      "RIFF",
      40,
      "WAVE",
      "fmt ",
      16,
      1,
      1,
    ]);
    expect([v.getUint32(24, true), v.getUint32(28, true), v.getUint16(32, true), v.getUint16(34, true), text(36), v.getUint32(40, true)]).toEqual([
      24000, 48000, 2, 16, "data", 4,
    ]);
    expect([v.getInt16(44, true), v.getInt16(46, true)]).toEqual([1, -1]);
  });

  it.each([
    ["a sentence failing once is tried again", (_: string, a: number) => a === 1, null],
    ["a sentence failing twice fails the render", () => true, "engine hiccup"],
  ])("%s", async (_, fail, error) => {
    const run = renderRecap({ paragraphs: ["One."], voice: "wemi", speed: 1, io: voiceOf(() => 3, fail) });
    if (error) await expect(run).rejects.toThrow(error);
    else await expect(run).resolves.toMatchObject({ sentences: 1 });
  });

  it.each([
    ["no sentences", voiceOf(() => 3), [" "], "There is nothing in the script to say."],
    ["only silence", voiceOf(() => 0), ["One."], "Wemi's voice made no sound."],
  ])("fails with %s", async (_, io, paragraphs, message) => {
    const splitter = { ...io, sentences: async (t: string) => (t.trim() ? [t] : []) };
    await expect(renderRecap({ paragraphs, voice: "wemi", speed: 1, io: splitter })).rejects.toThrow(message);
  });

  it("stops when aborted", async () => {
    const controller = new AbortController();
    const io = voiceOf(() => 3);
    const speak = io.speak;
    io.speak = async (...a) => {
      controller.abort();
      return speak(...a);
    };
    await expect(renderRecap({ paragraphs: ["One. Two."], voice: "wemi", speed: 1, io, signal: controller.signal })).rejects.toMatchObject({
      name: "RenderStopped",
      message: "Stopped",
    });
  });
});

describe("making a recap's sound", () => {
  const files = new Map<string, Uint8Array>();
  const ops = {
    write: async (p: string, b: Uint8Array) => void files.set(p, b),
    remove: async (p: string) => void files.delete(p),
    prefs: () => ({ voice: "bf_emma", speed: 1.1 }),
  };
  afterEach(() => files.clear());

  it("stores AAC at the .m4a path, or the WAV when compressing fails", async () => {
    files.set("w/recap.wav", new Uint8Array([9]));
    const voice = voiceOf(() => 3);
    const before = recapEntry("w/recap.m4a").version;
    expect(await makeRecapAudio({ scriptPath: "w/recap.md", text: "One." }, { ...ops, io: voice, encode: async () => new Uint8Array([1, 2]) })).toBe(true);
    expect([...files.keys()]).toEqual(["w/recap.m4a"]);
    expect(recapEntry("w/recap.m4a")).toEqual({ state: { phase: "idle" }, version: before + 2 });

    expect(await makeRecapAudio({ scriptPath: "w/recap.md", text: "One." }, { ...ops, io: voice, encode: async () => Promise.reject(new Error("no encoder")) })).toBe(true);
    expect([...files.keys()]).toEqual(["w/recap.wav"]);
    expect(samplesOf(files.get("w/recap.wav")!).length).toBe(3 + 13200 + 9600);
  });

  it("runs one render per script, says how far it got, and a stop leaves no sound", async () => {
    let go!: () => void;
    const gate = new Promise<void>((r) => (go = r));
    const voice = voiceOf(() => 3);
    const speak = voice.speak;
    voice.speak = async (...a) => {
      await gate;
      return speak(...a);
    };
    const first = makeRecapAudio({ scriptPath: "s/a.md", text: "One. Two." }, { ...ops, io: voice, encode: async () => new Uint8Array([1]) });
    await waitFor(() => expect(recapEntry("s/a.m4a").state).toEqual({ phase: "working", done: 0, total: 2 }));
    expect(recapProgressText({ done: 0, total: 2 })).toBe("Wemi is reading the recap out loud, sentence 1 of 2.");
    expect(await makeRecapAudio({ scriptPath: "s/a.md", text: "One." }, { ...ops, io: voice })).toBe(false);
    stopRecapAudio("s/a.md");
    go();
    expect(await first).toBe(false);
    expect(recapEntry("s/a.m4a").state).toEqual({ phase: "idle" });
    expect(files.size).toBe(0);
  });

  it.each([
    ["a script that is not Markdown", "s/a.txt", "One.", {}, null],
    ["a script with nothing to say", "s/b.md", "---\nkind: recap\n---\n", {}, "There is nothing in the script to say."],
    ["a failed write", "s/c.md", "One.", { write: async () => Promise.reject(new Error("Disk full.")) }, "The audio could not be made: Disk full."],
  ])("%s gives no sound", async (_, scriptPath, text, extra, message) => {
    expect(await makeRecapAudio({ scriptPath, text }, { ...ops, io: voiceOf(() => 3), encode: async () => new Uint8Array([1]), ...extra })).toBe(false);
    const audio = recapAudioPath(scriptPath);
    if (message) expect(recapEntry(audio!).state).toEqual({ phase: "failed", message });
  });
});

describe("recap names", () => {
  const folder = (notes: Record<string, string>, audio: string[] = []) => ({
    read: async (p: string) => notes[p] ?? null,
    exists: async (p: string) => audio.includes(p),
  });

  it.each([
    ["an empty folder", {}, [], "recap"],
    ["the student's recap.md and recap 2.m4a", { "w/recap.md": "# My recap\nThings I wrote." }, ["w/recap 2.m4a"], "recap 3"],
    ["a generated recap.md", { "w/recap.md": "---\ngenerated_by: tuvora-ai\n---\nOld text." }, [], "recap"],
    ["an empty recap.md", { "w/recap.md": "# Recap\n\n  " }, [], "recap"],
    ["a placeholder recap.md", { "w/recap.md": "# Recap\nNothing generated yet." }, [], "recap"],
    ["a recap.wav alone", {}, ["w/recap.wav"], "recap 2"],
  ])("in %s the next is %s", async (_, notes, audio, expected) => {
    const f = folder(notes, audio);
    expect(await nextRecapName("w", f.read, f.exists)).toBe(expected);
  });

  it("gives up after 99", async () => {
    await expect(nextRecapName("w", async () => null, async () => true)).rejects.toThrow("There are already 99 recaps in that folder");
  });
});

describe("recap texts", () => {
  it.each([
    [{ state: "ready" }, null],
    [{ state: "downloading", progress: 0.416 }, { text: "Wemi's voice is still downloading (42% of 340 MB).", settings: true }],
    [{ state: "error", message: "offline" }, { text: "Wemi's voice isn't downloaded yet. The download failed (offline).", settings: true }],
    [{ state: "missing", reason: "browser" }, { text: "Listen needs the desktop app. Wemi's voice runs there.", settings: false }],
    [{ state: "missing", reason: "removed" }, { text: "Wemi's voice isn't downloaded yet.", settings: true }],
    [{ state: "unknown" }, { text: "Checking whether Wemi's voice is on this computer.", settings: false }],
  ] as const)("%j", (state, notice) => expect(recapVoiceNotice(state)).toEqual(notice));

  it("says it is getting ready before the sentences are counted", () => expect(recapProgressText({ done: 0, total: 0 })).toBe("Getting the recap ready to read out."));
});

describe("the recap player", () => {
  afterEach(() => localStorage.clear());
  const wav = wavFile([new Int16Array(24000 * 65)]);

  it("finds the WAV through the .m4a path, seeks by keys, and keeps its speed", async () => {
    localStorage.setItem("tuvora-recap-speed", "2");
    const asked: string[] = [];
    const read = async (p: string) => {
      asked.push(p);
      return p === "w/recap.wav" ? wav : null;
    };
    render(<RecapPlayer path="w/recap.m4a" read={read} />);
    const slider = await screen.findByRole("slider", { name: "Position in the recap" });
    expect(asked).toEqual(["w/recap.m4a", "w/recap.wav"]);
    expect(slider.getAttribute("aria-valuetext")).toBe("0:00 of 1:05");
    expect(screen.getByRole("button", { name: "1x" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.keyDown(slider, { key: "End" });
    expect(slider.getAttribute("aria-valuetext")).toBe("1:04 of 1:05");
    fireEvent.keyDown(slider, { key: "ArrowRight" });
    expect(slider.getAttribute("aria-valuetext")).toBe("1:05 of 1:05");
    fireEvent.keyDown(slider, { key: "Home" });
    fireEvent.keyDown(slider, { key: "ArrowLeft" });
    expect(slider.getAttribute("aria-valuetext")).toBe("0:00 of 1:05");
    fireEvent.click(screen.getByRole("button", { name: "1.25x" }));
    expect(localStorage.getItem("tuvora-recap-speed")).toBe("1.25");
    expect(screen.getByRole("button", { name: "1.25x" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("shows what it is given when there is no sound", async () => {
    render(<RecapPlayer path="w/none.m4a" read={async () => new Uint8Array()} missing={<p>No sound yet</p>} />);
    await act(async () => undefined);
    expect(await screen.findByText("No sound yet")).toBeTruthy();
  });
});
