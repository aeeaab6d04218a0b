// The due count and its minutes for the navigation badge and Today, kept in memory and refreshed
// when the store or the sets change; after the first read it costs no file reading.
import { useSyncExternalStore } from "react";
import { subscribers } from "../frame";
import { dueFigures } from "./deck";
import { onSourcesChange } from "./filing";
import { onStoreChange } from "./store";

type Figures = { due: number; minutes: number } | null;

const changes = subscribers();
let figures: Figures = null;
let watching: (() => void)[] = [];
let users = 0;
let run = 0;

function refresh(): void {
  const mine = ++run;
  dueFigures()
    .then((f) => {
      if (mine !== run) return;
      figures = f;
      changes.notify();
    })
    .catch(() => {});
}

function subscribe(fn: () => void): () => void {
  const off = changes.subscribe(fn);
  if (users++ === 0) {
    watching = [onStoreChange(refresh), onSourcesChange(refresh)];
    refresh();
  }
  return () => {
    off();
    if (--users === 0) {
      for (const stop of watching) stop();
      watching = [];
    }
  };
}

export const useDueFigures = (): Figures => useSyncExternalStore(subscribe, () => figures);

export const useCardsDueBadge = (): number | null => useDueFigures()?.due ?? null;

// The cards due today as a plain count, for the desktop widget.
export const useCardsDueCount = (): number => useDueFigures()?.due ?? 0;
