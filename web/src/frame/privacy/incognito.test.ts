import { afterEach, describe, expect, it, vi } from "vitest";
import {
  INCOGNITO_DEFAULT_KEY,
  applyIncognitoDefaultOnce,
  readIncognitoDefault,
  resetIncognitoDefaultApplied,
  setIncognitoDefault,
  subscribeIncognitoDefault,
} from "./incognito";

afterEach(() => resetIncognitoDefaultApplied());

describe("incognito default", () => {
  it.each([
    ["on", true],
    ["ON", false],
    ["On", false],
    [" on", false],
    ["true", false],
    [null, false],
  ])("a stored %s reads as %s", (stored, expected) => {
    if (stored !== null) localStorage.setItem(INCOGNITO_DEFAULT_KEY, stored);
    expect(readIncognitoDefault()).toBe(expected);
  });

  it("set writes on or removes the key, and tells subscribers", () => {
    const heard = vi.fn(() => readIncognitoDefault());
    const stop = subscribeIncognitoDefault(heard);
    setIncognitoDefault(true);
    expect(localStorage.getItem(INCOGNITO_DEFAULT_KEY)).toBe("on");
    setIncognitoDefault(false);
    expect(localStorage.getItem(INCOGNITO_DEFAULT_KEY)).toBeNull();
    expect(heard.mock.results.map((r) => r.value)).toEqual([true, false]);
    stop();
    setIncognitoDefault(true);
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it("follows a change made in another window through the storage event", () => {
    const heard = vi.fn(() => readIncognitoDefault());
    const stop = subscribeIncognitoDefault(heard);
    // Another window wrote the key: this window sees the storage change and its event.
    localStorage.setItem(INCOGNITO_DEFAULT_KEY, "on");
    window.dispatchEvent(new StorageEvent("storage", { key: INCOGNITO_DEFAULT_KEY, newValue: "on" }));
    window.dispatchEvent(new StorageEvent("storage", { key: "tuvora-theme", newValue: "dark" }));
    expect(heard.mock.results.map((r) => r.value)).toEqual([true]);
    stop();
  });

  it.each([
    ["on", [true]],
    ["ON", []],
    [null, []],
  ])("when the assistant starts with %s stored, incognito is switched on %j, once per page", (stored, calls) => {
    if (stored !== null) localStorage.setItem(INCOGNITO_DEFAULT_KEY, stored);
    const setIncognito = vi.fn();
    applyIncognitoDefaultOnce(setIncognito);
    applyIncognitoDefaultOnce(setIncognito);
    expect(setIncognito.mock.calls.map((c) => c[0])).toEqual(calls);
  });
});
