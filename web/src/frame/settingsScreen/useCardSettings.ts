import { useEffect, useRef, useState } from "react";
import type { Confirm } from "./confirm";
import { loadSettings, setSetting, type SettingKey, type Settings } from "../settingsStore";

// A card's own copy of the settings it edits: read once when it mounts (a failed read shows the
// card's built-in defaults), changed here first and written after. Failed writes are ignored, and
// the shown value stays.
export function useCardSettings<T>(pick: (s: Settings) => T, defaults: T) {
  const [value, setValue] = useState<T | null>(null);
  const first = useRef({ pick, defaults });
  useEffect(() => {
    let live = true;
    loadSettings()
      .then((s) => live && setValue(first.current.pick(s)))
      .catch(() => live && setValue(first.current.defaults));
    return () => {
      live = false;
    };
  }, []);
  return [value, setValue] as const;
}

// Applies a new value and confirms it with an undo that applies the value it replaced; a value
// equal to the current one, or a change before the card has loaded, does nothing.
export function confirmedChange<T>(confirm: Confirm, current: T | null, next: T, apply: (value: T) => void, message: string): void {
  if (current === null || JSON.stringify(current) === JSON.stringify(next)) return;
  const before = current;
  apply(next);
  confirm(message, () => apply(before));
}

// Writes the keys one after another; a failure stops nothing the student sees.
export async function writeSettings(entries: ReadonlyArray<readonly [SettingKey, string]>): Promise<void> {
  try {
    for (const [key, value] of entries) await setSetting(key, value);
  } catch {
    // The card keeps showing what was chosen.
  }
}
