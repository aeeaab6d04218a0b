import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, restoreBridge, type FakeBridge } from "../../shell";
import { cleanSetting, isOn } from "./clean";
import { SETTING_KEYS } from "./keys";
import cleaningTable from "../../../../tests/fixtures/settings/clean.json";
import { DESKTOP_ONLY, forgetSettingsMemos, loadSettings, setSetting } from "./store";

// The native reader's own table of stored values and what they read as.
const CLEANING = cleaningTable as Array<{ name: string; stored: unknown; expected: string | null }>;

const DEFAULTS: Record<string, string | null> = Object.fromEntries(SETTING_KEYS.map((k) => [k, `default-${k}`]));
DEFAULTS.vaultPath = "/home/student/Documents/Tuvora";
DEFAULTS.wemiNotify = "on";

// settings.json as the store plug-in holds it, with what was saved to disk beside it.
class FakeSettingsFile {
  values = new Map<string, unknown>();
  saved: Record<string, unknown> | null = null;
  loads = 0;
  failLoads = 0;
  failDefaults = 0;
  defaultsCalls = 0;

  constructor(readonly fake: FakeBridge) {
    fake.on("settings_defaults", () => {
      this.defaultsCalls++;
      if (this.failDefaults > 0) {
        this.failDefaults--;
        throw "defaults unavailable";
      }
      return DEFAULTS;
    });
    fake.on("plugin:store|load", (args) => {
      this.loads++;
      expect(args).toEqual({ path: "settings.json", options: { autoSave: false } });
      if (this.failLoads > 0) {
        this.failLoads--;
        throw "store failed to open";
      }
      return 4;
    });
    fake.on("plugin:store|get", (args) => {
      const { key } = args as { key: string };
      return this.values.has(key) ? [this.values.get(key), true] : [null, false];
    });
    fake.on("plugin:store|set", (args) => {
      const { key, value } = args as { key: string; value: unknown };
      this.values.set(key, value);
      return null;
    });
    fake.on("plugin:store|delete", (args) => this.values.delete((args as { key: string }).key));
    fake.on("plugin:store|save", () => {
      this.saved = Object.fromEntries(this.values);
      return null;
    });
  }

  writes() {
    return this.fake.calls.filter((c) => ["plugin:store|set", "plugin:store|delete", "plugin:store|save"].includes(c.cmd));
  }
}

describe("cleaning a stored value", () => {
  it.each(CLEANING)("$name", ({ stored, expected }) => {
    expect(cleanSetting(stored)).toBe(expected);
  });

  it.each([
    ["on", true],
    ["off", false],
    ["On", false],
    ["", false],
    [null, false],
  ] as const)("%s reads as switched on: %s", (value, on) => {
    expect(isOn(value)).toBe(on);
  });
});

describe("settings store", () => {
  let fake: FakeBridge;
  let file: FakeSettingsFile;

  beforeEach(() => {
    forgetSettingsMemos();
    fake = installFakeBridge();
    window.__TUVORA_IPC__ = fake;
    file = new FakeSettingsFile(fake);
  });
  afterEach(() => {
    delete window.__TUVORA_IPC__;
    restoreBridge();
  });

  it("reads every key in order, cleaning stored values and filling the rest from the defaults", async () => {
    file.values.set("wemiLook", "  'dark'  ");
    file.values.set("wemiAccent", '""');
    file.values.set("recordingAudioDays", 7);
    file.values.set("wemiPointActions", ["quiz"]);
    file.values.set("colour", "blue");
    const settings = await loadSettings();
    expect(Object.keys(settings)).toEqual([...SETTING_KEYS]);
    expect(settings.wemiLook).toBe("dark");
    expect(settings.wemiAccent).toBe(DEFAULTS.wemiAccent);
    expect(settings.recordingAudioDays).toBe(DEFAULTS.recordingAudioDays);
    expect(settings.wemiPointActions).toBe(DEFAULTS.wemiPointActions);
    expect(settings.vaultPath).toBe(DEFAULTS.vaultPath);
    expect(settings).not.toHaveProperty("colour");
  });

  it.each(CLEANING)("a stored value $name reads back as the native reader reads it", async ({ stored, expected }) => {
    file.values.set("wemiQuietFrom", stored);
    expect((await loadSettings()).wemiQuietFrom).toBe(expected ?? DEFAULTS.wemiQuietFrom);
  });

  it("asks for the defaults and opens the store once per page", async () => {
    await loadSettings();
    await loadSettings();
    await setSetting("wemiPeek", "click");
    expect(file.defaultsCalls).toBe(1);
    expect(file.loads).toBe(1);
  });

  it.each([
    { name: "blanks around", value: "  on  ", stored: "on" },
    { name: "one pair of quotes", value: "'22:30'", stored: "22:30" },
    { name: "a list as text", value: ' ["explain"] ', stored: '["explain"]' },
  ])("writes a cleaned value and saves: $name", async ({ value, stored }) => {
    await setSetting("wemiNotify", value);
    expect(file.saved).toEqual({ wemiNotify: stored });
    expect(file.writes().map((c) => c.cmd)).toEqual(["plugin:store|set", "plugin:store|save"]);
  });

  it.each([
    { name: "empty", value: "" },
    { name: "blank", value: "   " },
    { name: "quotes around nothing", value: "''" },
    { name: "absent", value: undefined },
    { name: "null", value: null },
  ])("an $name value deletes the key, and the default reads again", async ({ value }) => {
    await setSetting("wemiNotify", "off");
    expect((await loadSettings()).wemiNotify).toBe("off");
    await setSetting("wemiNotify", value);
    expect(file.saved).toEqual({});
    expect(file.writes().at(-2)?.cmd).toBe("plugin:store|delete");
    expect((await loadSettings()).wemiNotify).toBe("on");
  });

  it("refuses an unknown key before the store is touched", async () => {
    await expect(setSetting("colour", "blue")).rejects.toThrow("Unknown setting colour");
    expect(fake.calls.filter((c) => c.cmd.startsWith("plugin:store|"))).toEqual([]);
    expect(file.saved).toBeNull();
  });

  it("a failed first open is forgotten, so the next call opens the store again", async () => {
    file.failLoads = 1;
    await expect(loadSettings()).rejects.toThrow("store failed to open");
    file.values.set("wemiHome", "notch");
    expect((await loadSettings()).wemiHome).toBe("notch");
    expect(file.loads).toBe(2);
  });

  it("failed defaults are forgotten too, and no partial record comes back", async () => {
    file.failDefaults = 1;
    await expect(loadSettings()).rejects.toThrow("defaults unavailable");
    expect((await loadSettings()).wemiNotify).toBe("on");
    expect(file.defaultsCalls).toBe(2);
    expect(file.loads).toBe(1);
  });

  it("both operations refuse outside the desktop program", async () => {
    delete window.__TUVORA_IPC__;
    await expect(loadSettings()).rejects.toThrow(DESKTOP_ONLY);
    await expect(setSetting("wemiNotify", "on")).rejects.toThrow(DESKTOP_ONLY);
    expect(fake.calls).toEqual([]);
  });
});
