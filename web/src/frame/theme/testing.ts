// Test helpers for the theme's providers: a controllable media query list and a fake store file.
import { act } from "@testing-library/react";
import { FakeBridge } from "../../shell";
import { forgetThemeStore } from "./themeStore";

// window.matchMedia answering from a set of queries that currently match; `set` changes the answer
// and tells the listeners.
export function fakeMedia(initial: string[] = []) {
  const matching = new Set(initial);
  const listeners = new Map<string, Set<() => void>>();
  const matchMedia = (query: string) => ({
    get matches() {
      return matching.has(query);
    },
    media: query,
    addEventListener: (_: string, fn: () => void) => {
      if (!listeners.has(query)) listeners.set(query, new Set());
      listeners.get(query)!.add(fn);
    },
    removeEventListener: (_: string, fn: () => void) => listeners.get(query)?.delete(fn),
  });
  Object.defineProperty(window, "matchMedia", { value: matchMedia, configurable: true, writable: true });
  return {
    set(query: string, on: boolean) {
      if (on) matching.add(query);
      else matching.delete(query);
      for (const fn of listeners.get(query) ?? []) fn();
    },
  };
}

export function removeMedia(): void {
  delete (window as { matchMedia?: unknown }).matchMedia;
}

export type StoreAnswer = { value: unknown } | "missing" | "load fails" | "get fails";

// Puts a fake bridge in place of the native one, as the desktop program would, whose theme.json
// holds the given keys. Writes land in `data`.
export function desktopWithStore(answers: Record<string, StoreAnswer> = {}) {
  forgetThemeStore();
  const data = new Map<string, unknown>();
  const fake = new FakeBridge();
  fake.on("plugin:store|load", (args) => {
    const { path } = args as { path: string };
    if (path !== "theme.json") throw new Error(`unexpected store ${path}`);
    if (Object.values(answers).includes("load fails")) throw new Error("store unavailable");
    return 5;
  });
  fake.on("plugin:store|get", (args) => {
    const { key } = args as { key: string };
    const a = answers[key] ?? "missing";
    if (a === "get fails") throw new Error("unreadable");
    if (data.has(key)) return [data.get(key), true];
    return typeof a === "object" ? [a.value, true] : [null, false];
  });
  fake.on("plugin:store|set", (args) => {
    const { key, value } = args as { key: string; value: unknown };
    data.set(key, value);
    return null;
  });
  fake.on("plugin:store|save", () => null);
  window.__TUVORA_IPC__ = fake;
  return { fake, data };
}

export function leaveDesktop(): void {
  delete window.__TUVORA_IPC__;
  forgetThemeStore();
}

// Lets pending promise chains (the store's answers) run to the end.
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  });
}
