import type { ReactNode } from "react";
import { MemoryRouter, Route, Routes } from "react-router";
import { AppDataProvider, emptyAppData } from "../data";
import { installFakeBridge, restoreBridge, type FakeBridge } from "../../shell";
import { forgetSettingsMemos, SETTING_KEYS } from "../settingsStore";
import { AtmosphereProvider, ThemeProvider, forgetThemeStore } from "../theme";
import { SettingsPage } from "./SettingsPage";

// The store plug-in's files as the desktop program keeps them, one map per file, with every write.
export class FakeStores {
  readonly files = new Map<string, Map<string, unknown>>();
  readonly writes: { file: string; key: string; value: unknown }[] = [];
  private byRid = new Map<number, string>();

  constructor(readonly fake: FakeBridge) {
    const file = (args: unknown) => this.files.get(this.byRid.get((args as { rid: number }).rid)!)!;
    fake.on("settings_defaults", () => Object.fromEntries(SETTING_KEYS.map((k) => [k, k === "wemiNotify" || k === "macWidgets" ? "on" : ""])));
    fake.on("plugin:store|load", (args) => {
      const { path } = args as { path: string };
      if (!this.files.has(path)) this.files.set(path, new Map());
      const rid = this.byRid.size + 1;
      this.byRid.set(rid, path);
      return rid;
    });
    fake.on("plugin:store|get", (args) => {
      const { key } = args as { key: string };
      const f = file(args);
      return f.has(key) ? [f.get(key), true] : [null, false];
    });
    fake.on("plugin:store|set", (args) => {
      const { key, value } = args as { key: string; value: unknown };
      file(args).set(key, value);
      this.writes.push({ file: this.byRid.get((args as { rid: number }).rid)!, key, value });
      return null;
    });
    fake.on("plugin:store|delete", (args) => {
      const { key } = args as { key: string };
      this.writes.push({ file: this.byRid.get((args as { rid: number }).rid)!, key, value: undefined });
      return file(args).delete(key);
    });
    fake.on("plugin:store|save", () => null);
  }

  setting(key: string): unknown {
    return this.files.get("settings.json")?.get(key);
  }

  preset(file: string, entries: Record<string, unknown>) {
    this.files.set(file, new Map(Object.entries(entries)));
  }
}

// A desktop page with a fresh fake bridge; answers the stores and a function that tears it down.
export function desktopPage(): { stores: FakeStores; fake: FakeBridge; done: () => void } {
  forgetSettingsMemos();
  forgetThemeStore();
  const fake = installFakeBridge();
  window.__TUVORA_IPC__ = fake;
  const stores = new FakeStores(fake);
  return {
    fake,
    stores,
    done: () => {
      delete window.__TUVORA_IPC__;
      restoreBridge();
      forgetSettingsMemos();
      forgetThemeStore();
    },
  };
}

export function SettingsHarness({ path, children }: { path: string; children?: ReactNode }) {
  return (
    <ThemeProvider>
      <AtmosphereProvider>
        <AppDataProvider data={emptyAppData(new Date(), window.__TUVORA_IPC__ !== undefined)}>
          <MemoryRouter initialEntries={[path]}>
            <Routes>
              <Route path="/settings/:section" element={<SettingsPage />} />
            </Routes>
            {children}
          </MemoryRouter>
        </AppDataProvider>
      </AtmosphereProvider>
    </ThemeProvider>
  );
}
