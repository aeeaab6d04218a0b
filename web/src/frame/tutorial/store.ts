// The tutorial video in this window: loaded when the first viewer mounts, an object URL while any
// viewer is there, and let go (the URL revoked) when the last one leaves.
import { useEffect, useSyncExternalStore } from "react";
import { isDesktopShell } from "../platform";
import { tutorialVideo } from "./api";

export type VideoState =
  | { kind: "idle" }
  | { kind: "loading"; progress: number | null }
  | { kind: "ready"; url: string }
  | { kind: "failed" };

const MIN_VIDEO = 1024;

// The share of the download, or null when it cannot be told.
export function progressFraction(received: unknown, total: unknown): number | null {
  if (typeof received !== "number" || typeof total !== "number" || !Number.isFinite(received) || !Number.isFinite(total) || total <= 0)
    return null;
  return Math.min(1, Math.max(0, received / total));
}

// The answer as bytes, or null when it is not a video.
export function videoBytes(answer: unknown): Uint8Array | null {
  let bytes: Uint8Array | null = null;
  if (answer instanceof ArrayBuffer) bytes = new Uint8Array(answer);
  else if (ArrayBuffer.isView(answer)) bytes = new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength);
  else if (Array.isArray(answer) && answer.every((n) => typeof n === "number")) bytes = Uint8Array.from(answer as number[]);
  return bytes && bytes.byteLength >= MIN_VIDEO ? bytes : null;
}

export class TutorialStore {
  private state: VideoState = { kind: "idle" };
  private listeners = new Set<() => void>();
  private viewers = 0;
  private loading = false;

  constructor(
    private readonly fetchVideo: typeof tutorialVideo = tutorialVideo,
    private readonly urls: { create: (b: Blob) => string; revoke: (u: string) => void } = {
      create: (b) => URL.createObjectURL(b),
      revoke: (u) => URL.revokeObjectURL(u),
    },
  ) {}

  getState = (): VideoState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(next: VideoState): void {
    const old = this.state;
    this.state = next;
    if (old.kind === "ready" && (next.kind !== "ready" || next.url !== old.url)) this.urls.revoke(old.url);
    for (const l of [...this.listeners]) l();
  }

  // One viewer more; answers its release, which counts once however often it is called.
  acquire(): () => void {
    this.viewers += 1;
    if (this.state.kind === "idle") void this.load();
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.viewers -= 1;
      if (this.viewers === 0 && !this.loading) this.set({ kind: "idle" });
    };
  }

  async load(): Promise<void> {
    if (this.loading) return;
    this.loading = true;
    this.set({ kind: "loading", progress: null });
    const settle = (next: VideoState) => {
      this.loading = false;
      this.set(this.viewers === 0 ? { kind: "idle" } : next);
    };
    if (!isDesktopShell()) {
      settle({ kind: "failed" });
      return;
    }
    try {
      const answer = await this.fetchVideo((m) => {
        if (this.state.kind !== "loading") return;
        const progress = progressFraction(m.received, m.total);
        if (progress !== this.state.progress) this.set({ kind: "loading", progress });
      });
      const bytes = videoBytes(answer);
      if (!bytes) throw new Error("not a video");
      if (this.viewers === 0) {
        settle({ kind: "idle" });
        return;
      }
      settle({ kind: "ready", url: this.urls.create(new Blob([bytes as BlobPart], { type: "video/mp4" })) });
    } catch {
      settle({ kind: "failed" });
    }
  }

  retry(): void {
    if (this.state.kind !== "failed") return;
    this.set({ kind: "idle" });
    void this.load();
  }
}

let shared: TutorialStore | null = null;

export function tutorialStore(): TutorialStore {
  shared ??= new TutorialStore();
  return shared;
}

// A fresh store for the next test.
export function resetTutorialStore(store: TutorialStore | null = null): void {
  shared = store;
}

// While mounted (and enabled) the caller is one viewer of the video.
export function useTutorialVideo(enabled = true): { state: VideoState; retry: () => void } {
  const store = tutorialStore();
  const state = useSyncExternalStore(store.subscribe, store.getState, store.getState);
  useEffect(() => (enabled ? store.acquire() : undefined), [store, enabled]);
  return { state, retry: () => store.retry() };
}

// The sheet: open or not, and where it was opened from.
export type TutorialOrigin = "settings" | "find";
type Sheet = { open: boolean; from: TutorialOrigin | null };
let sheet: Sheet = { open: false, from: null };
const sheetListeners = new Set<() => void>();
const setSheet = (next: Sheet) => {
  sheet = next;
  for (const l of [...sheetListeners]) l();
};

export function openTutorial(from: TutorialOrigin): void {
  setSheet({ open: true, from });
}

export function closeTutorial(): void {
  if (sheet.open) setSheet({ open: false, from: sheet.from });
}

export function useTutorialSheet(): Sheet {
  return useSyncExternalStore(
    (l) => {
      sheetListeners.add(l);
      return () => sheetListeners.delete(l);
    },
    () => sheet,
    () => sheet,
  );
}
