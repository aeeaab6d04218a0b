// The durable copy of the theme and atmosphere: the store file theme.json. Every reader shares one
// open; an open that fails is forgotten so that the next use tries again. Saving is explicit, so a
// write is one set and one save.
import { Store } from "../../shell";
import { THEME_STORE_FILE } from "./values";

let opening: Promise<Store> | null = null;

function open(): Promise<Store> {
  if (!opening) {
    const attempt = Store.load(THEME_STORE_FILE, { autoSave: false });
    opening = attempt;
    attempt.catch(() => {
      if (opening === attempt) opening = null;
    });
  }
  return opening;
}

// Drops the shared open, so the next use opens the file afresh (a new page's bridge, a test).
export function forgetThemeStore(): void {
  opening = null;
}

export async function readThemeStore(key: string): Promise<unknown> {
  const store = await open();
  return store.get<unknown>(key);
}

export async function writeThemeStore(key: string, value: string): Promise<void> {
  const store = await open();
  await store.set(key, value);
  await store.save();
}
