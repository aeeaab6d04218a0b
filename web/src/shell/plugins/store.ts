// The key-value store files of the interface, in the application data folder.
import { invoke } from "../invoke";

export type StoreFile = "settings.json" | "theme.json" | "dashboard.json" | "onboarding.json";

export class Store {
  private constructor(readonly rid: number) {}

  static async load(path: StoreFile, options?: { autoSave?: boolean; defaults?: Record<string, unknown> }) {
    return new Store(await invoke<number>("plugin:store|load", { path, options }));
  }

  async get<T>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[T, boolean]>("plugin:store|get", { rid: this.rid, key });
    return exists ? value : undefined;
  }
  set(key: string, value: unknown) { return invoke<null>("plugin:store|set", { rid: this.rid, key, value }); }
  delete(key: string) { return invoke<boolean>("plugin:store|delete", { rid: this.rid, key }); }
  has(key: string) { return invoke<boolean>("plugin:store|has", { rid: this.rid, key }); }
  keys() { return invoke<string[]>("plugin:store|keys", { rid: this.rid }); }
  values<T = unknown>() { return invoke<T[]>("plugin:store|values", { rid: this.rid }); }
  entries<T = unknown>() { return invoke<[string, T][]>("plugin:store|entries", { rid: this.rid }); }
  length() { return invoke<number>("plugin:store|length", { rid: this.rid }); }
  clear() { return invoke<null>("plugin:store|clear", { rid: this.rid }); }
  reset() { return invoke<null>("plugin:store|reset", { rid: this.rid }); }
  reload() { return invoke<null>("plugin:store|reload", { rid: this.rid }); }
  save() { return invoke<null>("plugin:store|save", { rid: this.rid }); }
}
