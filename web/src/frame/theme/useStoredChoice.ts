// One stored choice of the interface's look (the theme or the atmosphere). It starts from local
// storage, which answers at once, and then takes the store file's answer in the desktop program:
// store first, then local storage, then the default. Storage problems never surface.
import { useCallback, useEffect, useRef, useState } from "react";
import { isDesktopShell } from "../platform";
import { readLocal, writeLocal } from "../storage";
import { readThemeStore, writeThemeStore } from "./themeStore";

export interface ChoiceKeys<T extends string> {
  local: string;
  store: string;
  valid: (v: unknown) => v is T;
  fallback: T;
}

export function readLocalChoice<T extends string>(keys: ChoiceKeys<T>): T {
  const v = readLocal(keys.local);
  return keys.valid(v) ? v : keys.fallback;
}

// The stored choice at mount: outside the desktop program local storage alone; inside it the store
// file when it holds a valid value, else local storage (also when the store cannot be read).
export async function loadChoice<T extends string>(keys: ChoiceKeys<T>): Promise<T | null> {
  const local = () => {
    const v = readLocal(keys.local);
    return keys.valid(v) ? v : null;
  };
  if (!isDesktopShell()) return local();
  try {
    const stored = await readThemeStore(keys.store);
    if (keys.valid(stored)) {
      // The quick copy follows the durable one, so the next start paints this choice from its
      // first frame even when local storage was lost or never written.
      if (readLocal(keys.local) !== stored) writeLocal(keys.local, stored);
      return stored;
    }
  } catch {
    // Fall back to the quick copy.
  }
  return local();
}

export async function saveChoice<T extends string>(keys: ChoiceKeys<T>, value: T): Promise<void> {
  writeLocal(keys.local, value);
  if (!isDesktopShell()) return;
  try {
    await writeThemeStore(keys.store, value);
  } catch {
    // Best effort: local storage already holds the choice for this machine.
  }
}

export function useStoredChoice<T extends string>(keys: ChoiceKeys<T>, onChange?: (value: T) => void) {
  const [value, setValue] = useState<T>(() => readLocalChoice(keys));
  // A choice made while the store is still being read wins over the older stored answer.
  const chosen = useRef(false);
  const changed = useRef(onChange);
  changed.current = onChange;

  useEffect(() => {
    let live = true;
    void loadChoice(keys).then((stored) => {
      if (live && stored !== null && !chosen.current) setValue(stored);
    });
    return () => {
      live = false;
    };
  }, [keys]);

  const choose = useCallback(
    (next: T) => {
      if (!keys.valid(next)) return;
      chosen.current = true;
      setValue(next);
      changed.current?.(next);
      void saveChoice(keys, next);
    },
    [keys],
  );

  return [value, choose] as const;
}
