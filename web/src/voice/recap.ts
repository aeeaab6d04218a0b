// A spoken recap: the script note read out sentence by sentence in Wemi's voice, joined with pauses
// into one WAV sound, compressed to AAC and kept beside the script in the notes folder.
import { useSyncExternalStore } from "react";
import { platformWording } from "../frame";
import { notesAudioExists, removeNotesAudio, writeNotesAudio } from "../notes";
import { invoke } from "../shell";
import { readVoicePrefs, unloadVoice, voiceSentences, type VoicePrefs, type VoiceState } from "./prefs";

export const RECAP_RATE = 24000;
const SENTENCE_PAUSE_S = 0.2;
const PARAGRAPH_PAUSE_S = 0.55;
const END_PAUSE_S = 0.4;
const WAV_HEADER = 44;

export const NOTHING_TO_SAY = "There is nothing in the script to say.";
export const NO_SOUND = "Wemi's voice made no sound.";
export const TOO_MANY_RECAPS = "There are already 99 recaps in that folder";

const FRONT_MATTER = /^---\r?\n[\s\S]*?\r?\n---\r?\n?/;
const GENERATED = /^generated_by:\s*tuvora-ai\s*$/;
const RECAP_KIND = /^kind:\s*recap\s*$/;

function frontMatterLines(text: string): string[] {
  const block = FRONT_MATTER.exec(text);
  return block ? block[0].split(/\r?\n/) : [];
}

const isGenerated = (text: string) => frontMatterLines(text).some((l) => GENERATED.test(l));

export function recapAudioPath(scriptPath: string): string | null {
  return /\.md$/i.test(scriptPath) ? scriptPath.slice(0, -3) + ".m4a" : null;
}

export function recapWavPath(scriptPath: string): string | null {
  return /\.md$/i.test(scriptPath) ? scriptPath.slice(0, -3) + ".wav" : null;
}

export function recapAudioFor(notePath: string, noteText: string): string | null {
  const lines = frontMatterLines(noteText);
  if (!lines.some((l) => RECAP_KIND.test(l)) || !lines.some((l) => GENERATED.test(l))) return null;
  return recapAudioPath(notePath);
}

// Empty once the front matter and a first heading line are gone, or still the placeholder.
function emptyScript(text: string): boolean {
  const body = text.replace(FRONT_MATTER, "").replace(/^\s*#[^\n]*\n?/, "");
  return body.trim() === "" || /^\s*nothing generated yet/i.test(body);
}

export async function nextRecapName(
  folder: string,
  readText: (path: string) => Promise<string | null | undefined>,
  audioExists: (path: string) => Promise<boolean> = notesAudioExists,
): Promise<string> {
  const base = folder.replace(/\/+$/, "");
  const at = (name: string) => (base === "" ? name : `${base}/${name}`);
  for (let r = 1; r <= 99; r++) {
    const candidate = r === 1 ? "recap" : `recap ${r}`;
    const text = await readText(at(`${candidate}.md`));
    if (text != null) {
      if (isGenerated(text) || emptyScript(text)) return candidate;
      continue;
    }
    if (!(await audioExists(at(`${candidate}.m4a`))) && !(await audioExists(at(`${candidate}.wav`)))) return candidate;
  }
  throw new Error(TOO_MANY_RECAPS);
}

const LIST_ITEM = /^\s*(?:[-*+]\s+|\d+[.)]\s+)/;

export function recapParagraphs(script: string): string[] {
  const text = script
    .replace(FRONT_MATTER, "")
    .replace(/<!--[\s\S]*?-->/g, " ")
    .replace(/```[\s\S]*?```/g, " ")
    .replace(/!\[[^\]]*\]\([^)]*\)/g, " ")
    .replace(/\[\[(?:[^\]|]*\|)?([^\]]*)\]\]/g, "$1")
    .replace(/\[([^\]]+)\]\([^)]*\)/g, "$1")
    .replace(/\[(?:Slide|Page) \d+\]/gi, " ");
  const out: string[] = [];
  for (const block of text.split(/\r?\n\s*\r?\n/)) {
    const lines: string[] = [];
    for (const line of block.split(/\r?\n/)) {
      if (/^\s*\|.*\|\s*$/.test(line) || /^\s*(?:-{3,}|\*{3,}|_{3,})\s*$/.test(line)) continue;
      let rest = line.replace(/^\s*(?:#{1,6}\s+|>\s?|[-*+]\s+|\d+[.)]\s+)/, "");
      if (LIST_ITEM.test(line) && !/[\s.!?:;,]$/.test(rest)) rest = rest.trimEnd() + ".";
      lines.push(rest);
    }
    const joined = lines
      .join(" ")
      .replace(/(^|[\s(])_{1,2}([^_\s][^_]*?)_{1,2}(?=[\s).,;:!?]|$)/g, "$1$2")
      .replace(/[*`~]+/g, "")
      .replace(/\s+/g, " ")
      .replace(/\s+([.,;:!?)])/g, "$1")
      .trim();
    if (joined !== "") out.push(joined);
  }
  return out;
}

export interface RecapIo {
  sentences(text: string): Promise<string[]>;
  speak(text: string, voice: string, speed: number): Promise<Float32Array>;
}

const nativeIo: RecapIo = {
  sentences: voiceSentences,
  speak: async (text, voice, speed) => new Float32Array(await invoke<ArrayBuffer>("voice_speak", { text, voice, speed })),
};

export class RenderStopped extends Error {
  constructor() {
    super("Stopped");
    this.name = "RenderStopped";
  }
}

export function wavFile(pieces: readonly Int16Array[]): Uint8Array {
  const samples = pieces.reduce((n, p) => n + p.length, 0);
  const data = samples * 2;
  const bytes = new Uint8Array(WAV_HEADER + data);
  const view = new DataView(bytes.buffer);
  const text = (at: number, s: string) => [...s].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  text(0, "RIFF");
  view.setUint32(4, 36 + data, true);
  text(8, "WAVE");
  text(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, RECAP_RATE, true);
  view.setUint32(28, RECAP_RATE * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, data, true);
  // The samples go in as one block copy per piece where the machine stores numbers little-endian, as
  // WAV does.
  if (LITTLE_ENDIAN) {
    const out = new Int16Array(bytes.buffer, WAV_HEADER, samples);
    let at = 0;
    for (const piece of pieces) {
      out.set(piece, at);
      at += piece.length;
    }
  } else {
    let at = WAV_HEADER;
    for (const piece of pieces) {
      for (const s of piece) {
        view.setInt16(at, s, true);
        at += 2;
      }
    }
  }
  return bytes;
}

const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

const silence = (seconds: number) => new Int16Array(Math.round(seconds * RECAP_RATE));

function toPcm(samples: Float32Array): Int16Array {
  const out = new Int16Array(samples.length);
  for (let i = 0; i < samples.length; i++) {
    const v = samples[i];
    // Within range the usual case (rounded to the nearest, as Math.round does, but twice as fast
    // over millions of samples); beyond it clamped; NaN and the infinities count as silence.
    if (v > -1 && v < 1) out[i] = Math.floor(v * 32767 + 0.5);
    else if (v >= 1) out[i] = v === Infinity ? 0 : 32767;
    else if (v <= -1) out[i] = v === -Infinity ? 0 : -32767;
  }
  return out;
}

export interface RenderOptions {
  paragraphs: readonly string[];
  voice: string;
  speed: number;
  io?: RecapIo;
  signal?: AbortSignal;
  onProgress?: (done: number, total: number) => void;
}

export async function renderRecap({ paragraphs, voice, speed, io = nativeIo, signal, onProgress }: RenderOptions) {
  const check = () => {
    if (signal?.aborted) throw new RenderStopped();
  };
  const kept: string[][] = [];
  for (const paragraph of paragraphs) {
    check();
    const list = (await io.sentences(paragraph)).map((s) => s.trim()).filter((s) => s !== "");
    if (list.length > 0) kept.push(list);
  }
  const total = kept.reduce((n, p) => n + p.length, 0);
  if (total === 0) throw new Error(NOTHING_TO_SAY);
  onProgress?.(0, total);
  const pieces: Int16Array[] = [];
  let done = 0;
  for (const list of kept) {
    for (let i = 0; i < list.length; i++) {
      check();
      let samples: Float32Array;
      try {
        samples = await io.speak(list[i], voice, speed);
      } catch {
        check();
        samples = await io.speak(list[i], voice, speed);
      }
      check();
      if (samples.length > 0) {
        pieces.push(toPcm(samples), silence(i === list.length - 1 ? PARAGRAPH_PAUSE_S : SENTENCE_PAUSE_S));
      }
      done++;
      onProgress?.(done, total);
    }
  }
  pieces.push(silence(END_PAUSE_S));
  const count = pieces.reduce((n, p) => n + p.length, 0);
  if (count <= Math.round(END_PAUSE_S * RECAP_RATE)) throw new Error(NO_SOUND);
  return { wav: wavFile(pieces), seconds: count / RECAP_RATE, sentences: total };
}

// The render state of each audio path, and who listens to it.
export type RecapRenderState =
  | { phase: "idle" }
  | { phase: "working"; done: number; total: number }
  | { phase: "failed"; message: string };

export interface RecapEntry {
  state: RecapRenderState;
  version: number;
}

const IDLE: RecapEntry = { state: { phase: "idle" }, version: 0 };
const entries = new Map<string, RecapEntry>();
const listeners = new Set<() => void>();
const running = new Map<string, AbortController>();

function change(path: string, part: Partial<RecapEntry>): void {
  entries.set(path, { ...(entries.get(path) ?? IDLE), ...part });
  for (const l of [...listeners]) l();
}

export const recapEntry = (audioPath: string): RecapEntry => entries.get(audioPath) ?? IDLE;

export function useRecapAudio(scriptPath: string): RecapEntry {
  const path = recapAudioPath(scriptPath) ?? "";
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => recapEntry(path),
  );
}

export interface MakeRecapOptions {
  write?: (path: string, bytes: Uint8Array) => Promise<unknown>;
  remove?: (path: string) => Promise<unknown>;
  render?: typeof renderRecap;
  prefs?: () => VoicePrefs;
  io?: RecapIo;
  encode?: (wav: Uint8Array) => Promise<Uint8Array | ArrayBuffer | null | undefined>;
}

const nativeEncode = async (wav: Uint8Array) => new Uint8Array(await invoke<ArrayBuffer>("audio_wav_to_m4a", wav));

function failureText(e: unknown): string {
  const raw = typeof e === "string" ? e : e instanceof Error ? e.message : "";
  const message = raw.trim().replace(/\.$/, "");
  return `The audio could not be made: ${message === "" ? "Something went wrong" : message}.`;
}

export async function makeRecapAudio(
  { scriptPath, text }: { scriptPath: string; text: string },
  { write = writeNotesAudio, remove = removeNotesAudio, render = renderRecap, prefs = readVoicePrefs, io, encode = nativeEncode }: MakeRecapOptions = {},
): Promise<boolean> {
  const audio = recapAudioPath(scriptPath);
  const wavPath = recapWavPath(scriptPath);
  if (!audio || !wavPath || running.has(audio)) return false;
  const paragraphs = recapParagraphs(text);
  if (paragraphs.length === 0) {
    change(audio, { state: { phase: "failed", message: NOTHING_TO_SAY } });
    return false;
  }
  const controller = new AbortController();
  const signal = controller.signal;
  running.set(audio, controller);
  change(audio, { state: { phase: "working", done: 0, total: 0 }, version: recapEntry(audio).version + 1 });
  try {
    await remove(audio);
    await remove(wavPath);
    const { voice, speed } = prefs();
    const { wav } = await render({
      paragraphs,
      voice,
      speed,
      io,
      signal,
      onProgress: (done, total) => change(audio, { state: { phase: "working", done, total } }),
    });
    if (signal.aborted) throw new RenderStopped();
    let bytes: Uint8Array = wav;
    let target = wavPath;
    try {
      const encoded = await encode(wav);
      const aac = encoded instanceof ArrayBuffer ? new Uint8Array(encoded) : encoded;
      if (aac && aac.length > 0) {
        bytes = aac;
        target = audio;
      }
    } catch {
      // An uncompressed sound plays just the same; it is only larger.
    }
    if (signal.aborted) throw new RenderStopped();
    await write(target, bytes);
    change(audio, { state: { phase: "idle" }, version: recapEntry(audio).version + 1 });
    return true;
  } catch (e) {
    if (signal.aborted || (e instanceof Error && e.name === "RenderStopped")) change(audio, { state: { phase: "idle" } });
    else change(audio, { state: { phase: "failed", message: failureText(e) } });
    return false;
  } finally {
    running.delete(audio);
    if (running.size === 0) void unloadVoice();
  }
}

export function stopRecapAudio(scriptPath: string): void {
  const audio = recapAudioPath(scriptPath);
  if (audio) running.get(audio)?.abort();
}

export function recapProgressText(state: { done: number; total: number }): string {
  return state.total > 0
    ? `Wemi is reading the recap out loud, sentence ${Math.min(state.done + 1, state.total)} of ${state.total}.`
    : "Getting the recap ready to read out.";
}

export function recapVoiceNotice(state: VoiceState): { text: string; settings: boolean } | null {
  switch (state.state) {
    case "ready":
      return null;
    case "downloading":
      return { text: `Wemi's voice is still downloading (${Math.round(state.progress * 100)}% of 340 MB).`, settings: true };
    case "error":
      return { text: `Wemi's voice isn't downloaded yet. The download failed (${state.message}).`, settings: true };
    case "missing":
      return state.reason === "browser"
        ? { text: platformWording("Listen needs the Tuvora app on a Mac. Wemi's voice runs there."), settings: false }
        : { text: "Wemi's voice isn't downloaded yet.", settings: true };
    default:
      return { text: platformWording("Checking whether Wemi's voice is on this Mac."), settings: false };
  }
}

// The recap pieces under the names the study screens use.
export const voiceReadiness = recapVoiceNotice;
export const recapAudio = {
  make: makeRecapAudio,
  stop: stopRecapAudio,
  phase: (scriptPath: string) => recapEntry(recapAudioPath(scriptPath) ?? "").state.phase,
  use: useRecapAudio,
};
