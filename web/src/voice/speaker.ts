// Wemi's voice in the page: sentences synthesised natively one ahead of the one playing, played through
// Web Audio, cut off at once on stop.
import { invoke } from "../shell";
import { cleanForVoice, readVoicePrefs, unloadVoice, voiceSentences, voiceState, type VoicePrefs } from "./prefs";

export interface SpeakOptions {
  onSentence?: (sentence: string, index: number) => void;
  onLevel?: (level: number) => void;
}

export interface SpeakerStream {
  push(text: string): void;
  end(): void;
  done: Promise<boolean>;
}

const SAMPLE_RATE = 24_000;
const LEVEL_MS = 33;
const WARNING = "Wemi's voice could not play";

export class VoiceSpeaker {
  private generation = 0;
  private ctx: AudioContext | null = null;
  private analyser: AnalyserNode | null = null;
  private source: AudioBufferSourceNode | null = null;
  private levelTimer: ReturnType<typeof setInterval> | null = null;
  private levelListener: ((level: number) => void) | undefined;
  private release: () => void = () => undefined;

  constructor(private readonly prefs: () => VoicePrefs = readVoicePrefs) {}

  get canSpeak(): boolean {
    return voiceState().state === "ready";
  }

  private next(): number {
    this.generation++;
    this.release();
    return this.generation;
  }

  audio(): AudioContext {
    if (!this.ctx) {
      this.ctx = new AudioContext();
      this.analyser = this.ctx.createAnalyser();
      this.analyser.fftSize = 512;
      this.analyser.connect(this.ctx.destination);
    }
    return this.ctx;
  }

  async synth(sentence: string): Promise<Float32Array> {
    const { voice, speed } = this.prefs();
    const bytes = await invoke<ArrayBuffer>("voice_speak", { text: sentence, voice, speed });
    return new Float32Array(bytes);
  }

  // Resolves when the sound ends: true when its utterance is still the current one.
  private play(samples: Float32Array, gen: number): Promise<boolean> {
    const ctx = this.audio();
    const buffer = ctx.createBuffer(1, samples.length, SAMPLE_RATE);
    buffer.copyToChannel(samples as Float32Array<ArrayBuffer>, 0);
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(this.analyser!);
    this.source = source;
    return new Promise((resolve) => {
      source.onended = () => {
        if (this.source === source) this.source = null;
        resolve(gen === this.generation);
      };
      source.start();
    });
  }

  private async resume(): Promise<void> {
    const ctx = this.audio();
    if (ctx.state === "suspended") await ctx.resume();
  }

  say(text: string, options: SpeakOptions = {}): Promise<boolean> {
    const gen = this.next();
    const clean = cleanForVoice(text);
    if (clean === "" || !this.canSpeak) return Promise.resolve(true);
    return this.sayKokoro(clean, gen, options);
  }

  async sayKokoro(text: string, gen: number, options: SpeakOptions): Promise<boolean> {
    try {
      const sentences = await voiceSentences(text);
      await this.resume();
      this.startLevel(options.onLevel);
      let pending = sentences.length > 0 ? this.synth(sentences[0]) : null;
      for (let i = 0; i < sentences.length; i++) {
        const samples = await pending!;
        if (gen !== this.generation) return false;
        pending = i + 1 < sentences.length ? this.synth(sentences[i + 1]) : null;
        // A synthesis started ahead may fail after this utterance ends; nobody waits on it then.
        pending?.catch(() => undefined);
        if (samples.length === 0) continue;
        options.onSentence?.(sentences[i], i);
        if (!(await this.play(samples, gen))) return false;
      }
      return true;
    } catch (e) {
      console.warn(WARNING, e);
      return gen === this.generation;
    } finally {
      if (gen === this.generation) this.stopLevel();
    }
  }

  stream(options: SpeakOptions = {}): SpeakerStream {
    const gen = this.next();
    const queue: string[] = [];
    let ended = false;
    let chain = Promise.resolve();
    let wake: () => void = () => undefined;
    const released = () => {
      const w = wake;
      wake = () => undefined;
      w();
    };
    this.release = released;
    const push = (text: string) => {
      const clean = cleanForVoice(text);
      if (clean === "") return;
      chain = chain.then(async () => {
        try {
          queue.push(...(await voiceSentences(clean)));
        } catch {
          // That pushed text is lost; the rest of the reply still plays.
        }
        released();
      });
    };
    const end = () => {
      chain = chain.then(() => {
        ended = true;
        released();
      });
    };
    const run = async (): Promise<boolean> => {
      if (!this.canSpeak) return true;
      try {
        await this.resume();
        this.startLevel(options.onLevel);
        let prefetched: { sentence: string; samples: Promise<Float32Array> } | null = null;
        let index = 0;
        for (;;) {
          while (queue.length === 0 && !ended && gen === this.generation) await new Promise<void>((r) => (wake = r));
          if (gen !== this.generation) return false;
          const sentence = queue.shift();
          if (sentence === undefined) return true;
          const samples: Float32Array = await (prefetched?.sentence === sentence ? prefetched.samples : this.synth(sentence));
          prefetched = null;
          if (gen !== this.generation) return false;
          if (queue.length > 0) {
            prefetched = { sentence: queue[0], samples: this.synth(queue[0]) };
            prefetched.samples.catch(() => undefined);
          }
          if (samples.length === 0) continue;
          options.onSentence?.(sentence, index++);
          if (!(await this.play(samples, gen))) return false;
        }
      } catch (e) {
        console.warn(WARNING, e);
        return gen === this.generation;
      } finally {
        if (gen === this.generation) this.stopLevel();
      }
    };
    return { push, end, done: run() };
  }

  stop(): void {
    this.next();
    const source = this.source;
    this.source = null;
    try {
      source?.stop();
    } catch {
      // Already ended: nothing is playing.
    }
  }

  async close(): Promise<void> {
    this.stop();
    this.stopLevel();
    const ctx = this.ctx;
    this.ctx = null;
    this.analyser = null;
    try {
      await ctx?.close();
    } catch {
      // The context is dropped either way.
    }
    await unloadVoice();
  }

  startLevel(onLevel?: (level: number) => void): void {
    if (!onLevel) return;
    if (this.levelTimer) clearInterval(this.levelTimer);
    this.levelListener = onLevel;
    const data = new Uint8Array(256);
    this.levelTimer = setInterval(() => {
      if (!this.analyser) return;
      this.analyser.getByteTimeDomainData(data);
      let sum = 0;
      for (const b of data) sum += ((b - 128) / 128) ** 2;
      onLevel(Math.min(1, 4 * Math.sqrt(sum / data.length)));
    }, LEVEL_MS);
  }

  stopLevel(): void {
    if (this.levelTimer) clearInterval(this.levelTimer);
    this.levelTimer = null;
    const listener = this.levelListener;
    this.levelListener = undefined;
    listener?.(0);
  }
}
