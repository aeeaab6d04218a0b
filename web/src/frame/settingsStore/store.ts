import { invoke, isDesktop, Store } from "../../shell";
import { cleanSetting } from "./clean";
import { SETTING_KEYS, isSettingKey, type SettingKey, type Settings } from "./keys";

// The interface's one way to the student's settings in settings.json. Reads fill every key the
// file lacks from the native defaults; writes go one key at a time and save the file at once, so
// native code, which re-reads the file on every use, sees them straight away.

export const DESKTOP_ONLY = "Settings is only available in the Tuvora desktop app";

// The window events that writers of these keys dispatch once the file is saved, for the readers
// that follow them.
export const CANVAS_BASE_EVENT = "tuvora-canvas-base";
export const MAC_WIDGETS_EVENT = "tuvora:mac-widgets";

// The open store and the defaults, each asked for once per page. A request that fails is
// forgotten, so the next call asks again.
let storeMemo: Promise<Store> | null = null;
let defaultsMemo: Promise<Settings> | null = null;

function remember<T>(make: () => Promise<T>, get: () => Promise<T> | null, set: (p: Promise<T> | null) => void): Promise<T> {
  const held = get();
  if (held) return held;
  const pending = make();
  set(pending);
  pending.catch(() => {
    if (get() === pending) set(null);
  });
  return pending;
}

function openStore(): Promise<Store> {
  return remember(
    () => Store.load("settings.json", { autoSave: false }),
    () => storeMemo,
    (p) => (storeMemo = p),
  );
}

// The native default record, with every key present whatever the answer held.
async function fetchDefaults(): Promise<Settings> {
  const answer = await invoke<Record<string, unknown>>("settings_defaults");
  const record = {} as Record<SettingKey, string | null>;
  for (const key of SETTING_KEYS) {
    const value = answer?.[key];
    record[key] = typeof value === "string" ? value : key === "vaultPath" ? null : "";
  }
  return record as Settings;
}

function defaults(): Promise<Settings> {
  return remember(
    fetchDefaults,
    () => defaultsMemo,
    (p) => (defaultsMemo = p),
  );
}

function requireDesktop(): void {
  if (!isDesktop()) throw new Error(DESKTOP_ONLY);
}

export function loadSettings(): Promise<Settings> {
  return loadSettingsOf(SETTING_KEYS);
}

// Only the settings named, for readers that ask on every use: one store read per key.
export async function loadSettingsOf<K extends SettingKey>(keys: readonly K[]): Promise<Pick<Settings, K>> {
  requireDesktop();
  const [base, store] = await Promise.all([defaults(), openStore()]);
  const stored = await Promise.all(keys.map((key) => store.get<unknown>(key)));
  const record = {} as Record<K, string | null>;
  keys.forEach((key, i) => {
    record[key] = cleanSetting(stored[i]) ?? base[key];
  });
  return record as Pick<Settings, K>;
}

// Writes one setting and saves the file. A value that is empty after cleaning, or absent, removes
// the key so that the native default applies again. An unknown key is refused before the store is
// touched.
export async function setSetting(key: string, value?: string | null): Promise<void> {
  requireDesktop();
  if (!isSettingKey(key)) throw new Error(`Unknown setting ${key}`);
  const store = await openStore();
  const cleaned = cleanSetting(value);
  if (cleaned === null) await store.delete(key);
  else await store.set(key, cleaned);
  await store.save();
}

// Drops both memos; for tests, which each start from a fresh page.
export function forgetSettingsMemos(): void {
  storeMemo = null;
  defaultsMemo = null;
}
