import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppDataProvider, emptyAppData, sampleAppData } from "../frame";
import { installFakeBridge, restoreBridge, type FakeBridge } from "../shell";
import {
  bargeIn,
  dropOpenTail,
  ensureVoice,
  isBargeIn,
  lastSentenceEnd,
  readVoicePrefs,
  refreshVoice,
  removeVoice,
  ReplyReader,
  replyText,
  saveVoicePrefs,
  speakable,
  speechText,
  StreamFeeder,
  VoiceSpeaker,
  voiceSentences,
  voiceState,
  VoiceSettings,
  voiceStatusLine,
  VoicePackPreparation,
  type VoiceState,
} from ".";
import { resetVoicePackPreparation } from "./VoicePackPreparation";

// A page inside the desktop program whose voice commands a fake bridge answers.
function desktopPage(): FakeBridge {
  const fake = installFakeBridge();
  window.__TUVORA_IPC__ = fake;
  return fake;
}

function leavePage(): void {
  delete window.__TUVORA_IPC__;
  restoreBridge();
  localStorage.clear();
}

describe("voice preferences", () => {
  afterEach(() => localStorage.clear());

  it.each([
    ["nothing stored", null, { voice: "wemi", speed: 1 }],
    ["the old default Emma without a format", '{"voice":"bf_emma","speed":1.2}', { voice: "wemi", speed: 1.2 }],
    ["Emma chosen in the current format", '{"voice":"bf_emma","speed":1.2,"v":2}', { voice: "bf_emma", speed: 1.2 }],
    ["another voice without a format", '{"voice":"bm_george","speed":0.7}', { voice: "bm_george", speed: 0.7 }],
    ["a speed above the range", '{"voice":"af_heart","speed":1.45,"v":2}', { voice: "af_heart", speed: 1 }],
    ["an unknown voice", '{"voice":"Wemi","speed":"fast","v":2}', { voice: "wemi", speed: 1 }],
    ["not JSON", "{voice", { voice: "wemi", speed: 1 }],
  ])("reads %s", (_, stored, expected) => {
    if (stored !== null) localStorage.setItem("tuvora-voice", stored);
    expect(readVoicePrefs()).toEqual(expected);
  });

  it("saves in the current format and says so", () => {
    const heard = vi.fn();
    window.addEventListener("tuvora:voice-changed", heard);
    saveVoicePrefs({ voice: "bf_emma", speed: 1.1 });
    window.removeEventListener("tuvora:voice-changed", heard);
    expect(JSON.parse(localStorage.getItem("tuvora-voice")!)).toEqual({ voice: "bf_emma", speed: 1.1, v: 2 });
    expect(heard).toHaveBeenCalledTimes(1);
    expect(readVoicePrefs()).toEqual({ voice: "bf_emma", speed: 1.1 });
  });
});

describe("the voice pack", () => {
  afterEach(leavePage);

  it("is missing in a browser and its sentences are cut by the page", async () => {
    await ensureVoice();
    expect(voiceState()).toEqual({ state: "missing", reason: "browser" });
    expect(await voiceSentences("Is it **here**? Yes. #Done")).toEqual(["Is it here?", "Yes.", "Done"]);
  });

  it("downloads once for calls made while it runs, stays removed, and downloads again when forced", async () => {
    const fake = desktopPage();
    let ready = false;
    let finish!: () => void;
    const seen: unknown[] = [];
    fake
      .on("voice_status", () => ({ ready }))
      .on("voice_download", async (args, ctx) => {
        ctx.send((args as { onEvent: unknown }).onEvent, { kind: "progress", received: 85, total: 340 });
        seen.push(voiceState());
        await new Promise<void>((r) => (finish = r));
        ready = true;
        return null;
      })
      .on("voice_remove", () => {
        ready = false;
        return null;
      });
    const first = ensureVoice();
    expect(ensureVoice()).toBe(first);
    await vi.waitFor(() => expect(seen).toEqual([{ state: "downloading", progress: 0.25 }]));
    finish();
    await first;
    expect(voiceState()).toEqual({ state: "ready" });
    expect(fake.calls.filter((c) => c.cmd === "voice_download")).toHaveLength(1);

    await removeVoice();
    expect(voiceState()).toEqual({ state: "missing", reason: "removed" });
    await ensureVoice();
    expect(voiceState()).toEqual({ state: "missing", reason: "removed" });
    await refreshVoice();
    expect(voiceState()).toEqual({ state: "missing", reason: "waiting" });

    const forced = ensureVoice(true);
    await vi.waitFor(() => expect(seen).toHaveLength(2));
    expect(localStorage.getItem("tuvora-voice-removed")).toBeNull();
    finish();
    await forced;
    expect(voiceState()).toEqual({ state: "ready" });
  });

  it.each([
    ["the status", { voice_status: () => Promise.reject(new Error("Couldn't find Tuvora's data folder (none)")) }, "Couldn't find Tuvora's data folder (none)"],
    ["the download", { voice_status: () => ({ ready: false }), voice_download: () => Promise.reject(new Error("offline")) }, "offline"],
  ])("shows a failure of %s as an error", async (_, handlers, message) => {
    const fake = desktopPage();
    for (const [cmd, h] of Object.entries(handlers)) fake.on(cmd, h);
    await ensureVoice(true);
    expect(voiceState()).toEqual({ state: "error", message });
  });

  it("keeps everything when the removal fails", async () => {
    desktopPage().on("voice_status", () => ({ ready: true })).on("voice_remove", () => Promise.reject(new Error("Couldn't remove the voice (busy)")));
    await ensureVoice();
    await expect(removeVoice()).rejects.toThrow("Couldn't remove the voice (busy)");
    expect(voiceState()).toEqual({ state: "ready" });
    expect(localStorage.getItem("tuvora-voice-removed")).toBeNull();
  });
});

describe("speaking a reply as it is written", () => {
  it.each([
    ["an unfinished number", "Step is 3.", false, 0],
    ["a title before a name", "Call Dr. Smith. Then go", false, "Call Dr. Smith.".length],
    ["an initial", "J. Smith said", true, 0],
    ["a finished text", "Done. Really done.", true, "Done. Really done.".length],
    ["a question inside quotes", 'He asked "why?" and left', false, 'He asked "why?"'.length],
    ["etc. before a lower-case word", "Apples, pears etc. are fruit", true, 0],
    ["etc. before a capital", "Apples etc. Then pears", false, "Apples etc.".length],
    ["an abbreviation of letters", "In the U.S. it is", false, 0],
    ["an ellipsis before a capital", "Well... So yes", false, "Well...".length],
    ["e.g. before a capital", "Fruit, e.g. Apples. Pears", false, "Fruit, e.g. Apples.".length],
  ])("finds the last sentence end after %s", (_, text, final, end) => {
    expect(lastSentenceEnd(text, final)).toBe(end);
  });

  it.each([
    ["a half-written link", "See [the notes](notes/wee", "See "],
    ["an open fence", "Here:\n```ts\nconst a", "Here:\n"],
    ["a table row being written", "Rows:\n| a | b", "Rows:\n"],
    ["an unclosed bracket", "Look at [this", "Look at "],
    ["a finished link", "See [the notes](notes/week1.md).", "See [the notes](notes/week1.md)."],
  ])("drops %s from the end", (_, text, kept) => {
    expect(dropOpenTail(text)).toBe(kept);
  });

  it("speaks Markdown as plain text", () => {
    expect(
      speechText("# Week 3\n- **Cells** are [small](https://x.y).\n1. See [[biology/cells|the cell note]] and [[genes]].\n```\ncode\n```\n| a | b |\n![fig](f.png) > Done"),
    ).toBe("Week 3 Cells are small. See the cell note and genes. Done");
  });

  it("speaks the first 700 characters of a long reply and points to the screen", () => {
    const reply = "This is a sentence of words. ".repeat(32).trim();
    expect(reply.length).toBeGreaterThan(900);
    const spoken = speakable(reply, true);
    expect(spoken.endsWith("words. The rest is on screen.")).toBe(true);
    expect(spoken.length).toBeLessThanOrEqual(700 + " The rest is on screen.".length);
    expect(speakable("One. Two is", false)).toBe("One.");
    expect(speakable("One. Two is", true)).toBe("One. Two is");
  });

  it("feeds only new text to the stream and ends it once", () => {
    const pushed: string[] = [];
    const end = vi.fn();
    const feeder = new StreamFeeder({ push: (t) => pushed.push(t), end });
    feeder.update("Hello there. How", false);
    feeder.update("Hello there. How are", false);
    feeder.update("Hallo there. How are you? Fine", false);
    feeder.update("Hallo there. How are you? Fine.", true);
    feeder.close();
    expect(pushed).toEqual(["Hello there.", " How are you?", " Fine."]);
    expect(end).toHaveBeenCalledTimes(1);
  });
});

// A reply fed as its growing prefixes, cut every `step` characters, or in two at `at`; the last update is the whole
// reply, done.
function feedInSteps(reply: string, cuts: number[]): { pushed: string[]; ends: number; last: string } {
  const pushed: string[] = [];
  let ends = 0;
  const feeder = new StreamFeeder({ push: (t) => pushed.push(t), end: () => ends++ });
  for (const at of cuts) feeder.update(reply.slice(0, at), false);
  const last = feeder.update(reply, true);
  feeder.close();
  return { pushed, ends, last };
}

const everyStep = (length: number, step: number) => Array.from({ length: Math.ceil(length / step) }, (_, i) => i * step);

describe("a streamed reply cut at awkward places", () => {
  const longReply = Array.from(
    { length: 30 },
    (_, i) => `Point ${i} is **about** [cells](notes/c${i}.md), e.g. their walls.${i % 7 === 3 ? "\n```\ncode. Here\n```\n" : " "}`,
  ).join("");

  it.each([
    ["words cut mid-word", "Photosynthesis happens in chloroplasts. Light is absorbed by chlorophyll! Then sugar is made?", "Photosynthesis happens in chloroplasts. Light is absorbed by chlorophyll! Then sugar is made?"],
    ["emphasis cut mid-mark", "This is **bold** text. And *this* too, with __under__ and `code`. Done.", "This is bold text. And this too, with under and code. Done."],
    ["a code fence cut anywhere", "Here is code:\n```ts\nconst a = 1. B = 2;\n```\nThat sets a. Then b follows.", "Here is code: That sets a. Then b follows."],
    ["links cut mid-link", "See [the notes](notes/week1.md) for more. Also [[biology/cells|the cell note]] helps. ![fig](f.png) Fine.", "See the notes for more. Also the cell note helps. Fine."],
    [
      "abbreviations and initials",
      "Call Dr. Smith at 5 p.m. Today. Fruit, e.g. apples, etc. are fine. In the U.S. It works. J. Smith agreed.",
      "Call Dr. Smith at 5 p.m. Today. Fruit, e.g. apples, etc. are fine. In the U.S. It works. J. Smith agreed.",
    ],
    [
      "lists, a table, quotes and headings",
      "Steps:\n- First step.\n- Second step.\n1. Numbered.\n| a | b |\n| - | - |\nAfter the table. > Quoted. # Done.",
      "Steps: First step. Second step. Numbered. After the table. Quoted. Done.",
    ],
    ["closing quotes and brackets", 'He said "Stop." Then left. (Really!) Yes... And more.', 'He said "Stop." Then left. (Really!) Yes... And more.'],
  ])("speaks %s the same however it is cut", (_, reply, spoken) => {
    const cuts = [...Array.from({ length: reply.length + 1 }, (_, at) => [at]), ...[1, 2, 3, 5, 7, 11, 20].map((step) => everyStep(reply.length, step))];
    for (const cut of cuts) {
      const fed = feedInSteps(reply, cut);
      expect({ cut, spoken: fed.pushed.join("") }).toEqual({ cut, spoken });
      expect(fed.pushed.every((p) => p !== "")).toBe(true);
      expect(fed.last).toBe(spoken);
      expect(fed.ends).toBe(1);
    }
  });

  it("speaks a reply longer than the limit up to the same sentence however it is cut", () => {
    const whole = feedInSteps(longReply, []);
    expect(whole.last.endsWith("their walls. The rest is on screen.")).toBe(true);
    expect(whole.last.length).toBeLessThanOrEqual(700 + " The rest is on screen.".length);
    for (const step of [1, 3, 20, 97, 333, 701]) {
      const fed = feedInSteps(longReply, everyStep(longReply.length, step));
      expect({ step, spoken: fed.pushed.join("") }).toEqual({ step, spoken: whole.last });
      expect(fed.pushed.slice(0, -1).join("").length).toBeLessThanOrEqual(700);
    }
    for (let at = 0; at <= longReply.length; at += 13) expect(feedInSteps(longReply, [at]).pushed.join("")).toBe(whole.last);
  });

  // Each first text ends where the reader could wrongly keep what it read as settled; the later text
  // changes how that beginning reads.
  it.each([
    ["a list marker that runs on into the next line", "x\n- \n", "x\n- \n  - y", true],
    ["a table row after words on its line", "a b ", "a b | c |", true],
    ["a line of spaces before a table row", "a\n  ", "a\n  | c |\nd", true],
    ["a line of spaces before a list marker", "a\n  ", "a\n  - c", true],
    ["a row started before a carriage return", "x\n| a\r b ", "x\n| a\r b c. D", false],
    ["a row that a fence ends on", "x\n```a``` | b ", "x\n```a``` | b |", true],
    ["a line that an image leaves empty", "a\n![i](j) ", "a\n![i](j) - c", true],
    ["an open fence", "Here ```x ", "Here ```x y``` z. More", false],
    ["a bracket inside a finished fence", "```\n[\n``` ", "```\n[\n``` more. Yes", false],
    ["an open link", "See [the ", "See [the notes](n.md) now. Then", false],
    ["a link target holding a closed bracket", "a [b](c [d] ", "a [b](c [d] e) f", true],
    ["a bracket whose close was an image's", "[a ![b](c) ", "[a ![b](c) d](e) f", true],
    ["a bracket whose close was a note link's", "[a [[b]] ", "[a [[b]] c](d) e", true],
    ["a new reply", "First answer. ", "Other answer. More", true],
  ])("reads the reply on after %s as a whole", (_, first, later, done) => {
    const reader = new ReplyReader();
    const speaking = new ReplyReader();
    expect([reader.text(first, false), speaking.speakable(first, false)]).toEqual([replyText(first, false), speakable(first, false)]);
    expect([reader.text(later, done), speaking.speakable(later, done)]).toEqual([replyText(later, done), speakable(later, done)]);
  });

  it("pushes what the speakable part of each update adds, also when earlier text changes", () => {
    // A small generator so the cases are many but the same on every run.
    let seed = 7;
    const next = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const bits = ["One. ", "Dr. ", "**Two** ", "[link](x) ", "[open ", "```\ncode. X\n``` ", "\n- item. ", "\n| a | b |\n", "`c`. ", "U.S. ", "Then ", "\n", "](y) ", "e.g. ", "Yes! "];
    for (let round = 0; round < 200; round++) {
      const reply = Array.from({ length: 5 + next(60) }, () => bits[next(bits.length)]).join("");
      const updates: [string, boolean][] = [];
      for (let at = 0; at < reply.length; at += 1 + next(9)) {
        const text = reply.slice(0, at);
        updates.push([next(15) === 0 ? text.replace("Two", "Too") : text, false]);
      }
      updates.push([reply, true]);
      const expected: string[] = [];
      let queued = 0;
      const returned: string[] = [];
      for (const [text, done] of updates) {
        const s = speakable(text, done);
        returned.push(s);
        if (s.length > queued) expected.push(s.slice(queued));
        queued = Math.max(queued, s.length);
      }
      const pushed: string[] = [];
      const feeder = new StreamFeeder({ push: (t) => pushed.push(t), end: () => undefined });
      expect(updates.map(([text, done]) => feeder.update(text, done))).toEqual(returned);
      expect(pushed).toEqual(expected);
    }
  });
});

describe("barge-in", () => {
  const spoken = "Photosynthesis turns light into chemical energy inside the chloroplasts.";
  it.each([
    ["an echo of Wemi's sentence", "photosynthesis turns light into chemical energys chloroplast", { own: 0, run: 0, stop: false, mine: "" }, false],
    ["a single wait", "um wait", { own: 1, run: 1, stop: true, mine: "wait" }, true],
    ["two own words in a row", "light so what", { own: 2, run: 2, stop: false, mine: "so what" }, true],
    ["own words split by echo", "so light what", { own: 2, run: 1, stop: false, mine: "so light what" }, false],
    ["fillers, digits and letters", "uh 42 a hmm", { own: 0, run: 0, stop: false, mine: "" }, false],
    ["three own words apart", "Résumé light pourquoi chloroplast Chéri", { own: 3, run: 1, stop: false, mine: "Résumé light pourquoi chloroplast Chéri" }, true],
  ])("tells %s", (_, heard, expected, interrupts) => {
    const b = bargeIn(heard, spoken);
    expect(b).toEqual(expected);
    expect(isBargeIn(b)).toBe(interrupts);
  });
});

// A Web Audio stand-in: every played buffer is kept, and its sound ends when the test says so.
class FakeSource {
  buffer: { samples: Float32Array } | null = null;
  onended: (() => void) | null = null;
  stopped = false;
  connect() {}
  start() {
    FakeAudioContext.playing.push(this);
  }
  stop() {
    this.stopped = true;
    this.onended?.();
  }
  finish() {
    this.onended?.();
  }
}

class FakeAudioContext {
  static playing: FakeSource[] = [];
  static closed = 0;
  state = "suspended";
  destination = {};
  async resume() {
    this.state = "running";
  }
  async close() {
    FakeAudioContext.closed++;
  }
  createAnalyser() {
    return { fftSize: 0, connect() {}, getByteTimeDomainData: (d: Uint8Array) => d.fill(160) };
  }
  createBuffer(_channels: number, length: number, rate: number) {
    expect(rate).toBe(24_000);
    const samples = new Float32Array(length);
    return { samples, copyToChannel: (s: Float32Array) => samples.set(s) };
  }
  createBufferSource() {
    return new FakeSource();
  }
}

describe("the voice speaker", () => {
  let fake: FakeBridge;
  let spoken: string[];
  beforeEach(async () => {
    FakeAudioContext.playing = [];
    FakeAudioContext.closed = 0;
    vi.stubGlobal("AudioContext", FakeAudioContext);
    spoken = [];
    fake = desktopPage()
      .on("voice_status", () => ({ ready: true }))
      .on("voice_sentences", (args) => {
        const text = (args as { text: string }).text;
        if (text.includes("FAIL")) throw new Error("no");
        return text.split(/(?<=\.)\s+/);
      })
      .on("voice_speak", (args) => {
        const { text } = args as { text: string };
        spoken.push(text);
        return new Float32Array(text === "Silent." ? 0 : text.length).fill(0.5).buffer;
      })
      .on("voice_unload", () => null);
    await ensureVoice();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    leavePage();
  });

  const playing = (n: number) => vi.waitFor(() => expect(FakeAudioContext.playing).toHaveLength(n));

  it("makes the next sentence while one plays, with the chosen voice and speed", async () => {
    saveVoicePrefs({ voice: "bm_george", speed: 1.2 });
    const speaker = new VoiceSpeaker();
    const sentences: [string, number][] = [];
    const said = speaker.say("One. Silent. Three.", { onSentence: (s, i) => sentences.push([s, i]) });
    await playing(1);
    expect(spoken).toEqual(["One.", "Silent."]);
    expect(fake.calls.find((c) => c.cmd === "voice_speak")!.args).toEqual({ text: "One.", voice: "bm_george", speed: 1.2 });
    FakeAudioContext.playing[0].finish();
    await playing(2);
    expect(FakeAudioContext.playing[1].buffer!.samples).toHaveLength("Three.".length);
    FakeAudioContext.playing[1].finish();
    expect(await said).toBe(true);
    expect(sentences).toEqual([
      ["One.", 0],
      ["Three.", 2],
    ]);
  });

  it("says nothing for a code block alone", async () => {
    expect(await new VoiceSpeaker().say("```\nconst a = 1\n```")).toBe(true);
    expect(fake.calls.filter((c) => c.cmd === "voice_speak" || c.cmd === "voice_sentences")).toEqual([]);
  });

  it("ends a stopped sentence with false and then speaks cleanly", async () => {
    const speaker = new VoiceSpeaker();
    const first = speaker.say("One. Two.");
    await playing(1);
    speaker.stop();
    expect(FakeAudioContext.playing[0].stopped).toBe(true);
    expect(await first).toBe(false);
    const second = speaker.say("Again.");
    await playing(2);
    FakeAudioContext.playing[1].finish();
    expect(await second).toBe(true);
  });

  it("reports the level while speaking and 0 at the end", async () => {
    vi.useFakeTimers();
    try {
      const levels: number[] = [];
      const said = new VoiceSpeaker().say("One.", { onLevel: (l) => levels.push(l) });
      await vi.waitFor(() => expect(FakeAudioContext.playing).toHaveLength(1));
      await vi.advanceTimersByTimeAsync(70);
      FakeAudioContext.playing[0].finish();
      expect(await said).toBe(true);
      expect(levels.length).toBeGreaterThanOrEqual(3);
      expect(levels.at(-1)).toBe(0);
      expect(new Set(levels.slice(0, -1))).toEqual(new Set([1]));
    } finally {
      vi.useRealTimers();
    }
  });

  it("logs a failed synthesis and ends as spoken", async () => {
    fake.on("voice_speak", () => Promise.reject(new Error("Wemi's voice is busy.")));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(await new VoiceSpeaker().say("One.")).toBe(true);
    expect(warn).toHaveBeenCalledWith("Wemi's voice could not play", expect.anything());
    warn.mockRestore();
  });

  it("streams pushed text, loses only a failed push, and closes the engine", async () => {
    const speaker = new VoiceSpeaker();
    const sentences: string[] = [];
    const stream = speaker.stream({ onSentence: (s) => sentences.push(s) });
    const feeder = new StreamFeeder(stream);
    feeder.update("First one. Sec", false);
    await playing(1);
    stream.push("FAIL here.");
    feeder.update("First one. Second one.", true);
    FakeAudioContext.playing[0].finish();
    await playing(2);
    FakeAudioContext.playing[1].finish();
    expect(await stream.done).toBe(true);
    expect(sentences).toEqual(["First one.", "Second one."]);
    await speaker.close();
    expect(FakeAudioContext.closed).toBe(1);
    expect(fake.calls.at(-1)!.cmd).toBe("voice_unload");
  });

  it("ends a waiting stream with false when a new utterance starts", async () => {
    const speaker = new VoiceSpeaker();
    const stream = speaker.stream();
    speaker.stop();
    expect(await stream.done).toBe(false);
  });
});

describe("the voice settings", () => {
  afterEach(leavePage);

  it.each([
    [{ state: "ready" }, "On this computer and ready."],
    [{ state: "downloading", progress: 0.426 }, "Downloading, 43% of 340 MB."],
    [{ state: "missing", reason: "removed" }, "Removed. Wemi's replies show as text."],
    [{ state: "missing", reason: "browser" }, "Wemi speaks in the desktop app."],
    [{ state: "missing", reason: "waiting" }, "Checking."],
    [{ state: "unknown" }, "Checking."],
    [{ state: "error", message: "offline" }, "Couldn't download (offline). It tries again next time Tuvora opens."],
  ] as [VoiceState, string][])("reads %o as its line", (state, line) => {
    expect(voiceStatusLine(state)).toBe(line);
  });

  it("removes the voice, shows a failed removal, and keeps the chosen speed", async () => {
    let refuse = true;
    desktopPage()
      .on("voice_status", () => ({ ready: true }))
      .on("voice_remove", () => (refuse ? Promise.reject(new Error("Couldn't remove the voice (busy)")) : null));
    await ensureVoice();
    render(<VoiceSettings />);
    expect(screen.getByRole("status").textContent).toBe("On this computer and ready.");
    fireEvent.click(screen.getByRole("button", { name: "Remove (340 MB)" }));
    expect((await screen.findByRole("alert")).textContent).toContain("Couldn't remove the voice (busy)");
    refuse = false;
    fireEvent.click(screen.getByRole("button", { name: "Remove (340 MB)" }));
    await screen.findByRole("button", { name: "Get it again" });
    expect(screen.getByRole("status").textContent).toBe("Removed. Wemi's replies show as text.");
    const speed = screen.getByRole("slider", { name: "Speed" });
    expect(speed.getAttribute("aria-valuetext")).toBe("1.00 times");
    fireEvent.change(speed, { target: { value: "1.15" } });
    expect(screen.getByText("1.15×")).toBeTruthy();
    expect(readVoicePrefs()).toEqual({ voice: "wemi", speed: 1.15 });
  });
});

describe("VoicePackPreparation", () => {
  beforeEach(() => resetVoicePackPreparation());
  afterEach(leavePage);

  it("checks and fetches the pack once a unit exists, once per page load", async () => {
    let downloads = 0;
    desktopPage()
      .on("voice_status", () => ({ ready: false }))
      .on("voice_download", () => void downloads++);
    const empty = emptyAppData(new Date());
    const withUnit = { ...empty, units: [{ ...sampleAppData(new Date()).units[0] }] };
    const view = render(
      <AppDataProvider data={empty}>
        <VoicePackPreparation />
      </AppDataProvider>,
    );
    await act(async () => undefined);
    expect(downloads).toBe(0);
    view.rerender(
      <AppDataProvider data={withUnit}>
        <VoicePackPreparation />
      </AppDataProvider>,
    );
    await waitFor(() => expect(voiceState()).toEqual({ state: "ready" }));
    // Another unit list and a remount in the same page load start nothing more.
    view.rerender(
      <AppDataProvider data={{ ...withUnit }}>
        <VoicePackPreparation />
      </AppDataProvider>,
    );
    view.unmount();
    render(
      <AppDataProvider data={withUnit}>
        <VoicePackPreparation />
      </AppDataProvider>,
    );
    await act(async () => undefined);
    expect(downloads).toBe(1);
    expect(voiceState()).toEqual({ state: "ready" });
  });
});
