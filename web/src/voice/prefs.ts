// The student's voice choice and speed, the state of the voice pack, and the native voice commands with
// their browser fallbacks.
import { useSyncExternalStore } from "react";
import { isDesktopShell, readLocal, removeLocal, subscribers, writeLocal } from "../frame";
import { Channel, invoke } from "../shell";

export interface VoiceInfo {
  id: string;
  name: string;
  british: boolean;
}

export interface VoiceStatus {
  ready: boolean;
  bytes: number;
  voices: VoiceInfo[];
  sampleRate: number;
}

export const voiceList: VoiceInfo[] = [
  { id: "wemi", name: "Wemi", british: true },
  { id: "af_heart", name: "Heart (American)", british: false },
  { id: "bf_emma", name: "Emma (British)", british: true },
  { id: "bf_isabella", name: "Isabella (British)", british: true },
  { id: "bm_george", name: "George (British)", british: true },
  { id: "am_michael", name: "Michael (American)", british: false },
];

export interface VoicePrefs {
  voice: string;
  speed: number;
}

const PREFS_KEY = "tuvora-voice";
const REMOVED_KEY = "tuvora-voice-removed";
export const VOICE_CHANGED = "tuvora:voice-changed";
const FORMAT = 2;
const DEFAULTS: VoicePrefs = { voice: "wemi", speed: 1 };

const changed = () => window.dispatchEvent(new Event(VOICE_CHANGED));

// "bf_emma" stored before the current format was the old default and now means Wemi.
export function readVoicePrefs(): VoicePrefs {
  try {
    const raw = readLocal(PREFS_KEY);
    const stored = raw == null ? null : (JSON.parse(raw) as Record<string, unknown> | null);
    if (stored == null || typeof stored !== "object") return { ...DEFAULTS };
    const known = voiceList.some((v) => v.id === stored.voice);
    const voice = known && (stored.v === FORMAT || stored.voice !== "bf_emma") ? (stored.voice as string) : DEFAULTS.voice;
    const speed = typeof stored.speed === "number" && stored.speed >= 0.7 && stored.speed <= 1.4 ? stored.speed : DEFAULTS.speed;
    return { voice, speed };
  } catch {
    return { ...DEFAULTS };
  }
}

export function saveVoicePrefs(prefs: VoicePrefs): void {
  writeLocal(PREFS_KEY, JSON.stringify({ voice: prefs.voice, speed: prefs.speed, v: FORMAT }));
  changed();
}

export type VoiceState =
  | { state: "unknown" }
  | { state: "ready" }
  | { state: "missing"; reason: "browser" | "removed" | "waiting" }
  | { state: "downloading"; progress: number }
  | { state: "error"; message: string };

let current: VoiceState = { state: "unknown" };
const listeners = subscribers();

export const voiceState = (): VoiceState => current;

function setState(next: VoiceState): void {
  current = next;
  listeners.notify();
}

export function useVoiceState(): VoiceState {
  return useSyncExternalStore(listeners.subscribe, voiceState, voiceState);
}

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export async function voiceStatus(): Promise<VoiceStatus> {
  if (!isDesktopShell()) return { ready: false, bytes: 340_000_000, voices: voiceList, sampleRate: 24_000 };
  return invoke<VoiceStatus>("voice_status");
}

export async function voiceSentences(text: string): Promise<string[]> {
  if (isDesktopShell()) return invoke<string[]>("voice_sentences", { text });
  return text
    .replace(/[*_`#>]/g, "")
    .split(/(?<=[.!?])\s+/)
    .map((s) => s.trim())
    .filter((s) => s !== "");
}

export async function unloadVoice(): Promise<void> {
  if (!isDesktopShell()) return;
  try {
    await invoke("voice_unload");
  } catch {
    // The engine is dropped with the next unload or with the program; nothing waits on it.
  }
}

export function cleanForVoice(text: string): string {
  return text
    .replace(/```[\s\S]*?```/g, " ")
    .replace(/^[ \t]*\|.*\|[ \t]*$/gm, " ")
    .replace(/!\[[^\]]*\]\([^)]*\)/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}

let running: Promise<void> | null = null;

// One run at a time: a second call while one runs gets that run.
export function ensureVoice(force = false): Promise<void> {
  running ??= runEnsure(force).finally(() => {
    running = null;
  });
  return running;
}

async function runEnsure(force: boolean): Promise<void> {
  if (!isDesktopShell()) return setState({ state: "missing", reason: "browser" });
  try {
    if ((await voiceStatus()).ready) return setState({ state: "ready" });
  } catch (e) {
    return setState({ state: "error", message: messageOf(e) });
  }
  if (readLocal(REMOVED_KEY) != null && !force) return setState({ state: "missing", reason: "removed" });
  removeLocal(REMOVED_KEY);
  setState({ state: "downloading", progress: 0 });
  const channel = new Channel<{ kind?: string; received?: number; total?: number }>((m) => {
    if (m?.kind !== "progress") return;
    const total = Number(m.total) || 0;
    setState({ state: "downloading", progress: total === 0 ? 0 : Number(m.received) / total });
  });
  try {
    await invoke("voice_download", { onEvent: channel });
    setState({ state: "ready" });
    changed();
  } catch (e) {
    setState({ state: "error", message: messageOf(e) });
  } finally {
    channel.close();
  }
}

export async function refreshVoice(): Promise<void> {
  if (!isDesktopShell()) return setState({ state: "missing", reason: "browser" });
  try {
    setState((await voiceStatus()).ready ? { state: "ready" } : { state: "missing", reason: "waiting" });
  } catch (e) {
    setState({ state: "error", message: messageOf(e) });
  }
}

// A failed removal reaches the caller and changes nothing here.
export async function removeVoice(): Promise<void> {
  await invoke("voice_remove");
  writeLocal(REMOVED_KEY, "1");
  setState({ state: "missing", reason: "removed" });
  changed();
}
