import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { shortDate, timeZone, timeZoneCity } from "./dates";
import { normalisePath } from "./paths";
import { readLocal, readLocalJson, removeLocal, writeLocal, writeLocalJson } from "./storage";
import { loadFailure, useLoader } from "./useLoader";

describe("shortDate", () => {
  it.each([
    ["a Monday", new Date(2025, 2, 3), "Mon 3 Mar"],
    ["a Sunday at the year's end", new Date(2024, 11, 29, 23, 59), "Sun 29 Dec"],
  ])("%s", (_name, date, expected) => {
    expect(shortDate(date)).toBe(expected);
  });
});

describe("timeZone", () => {
  it.each([
    ["a valid zone", "Europe/Berlin", "Europe/Berlin"],
    ["an unknown zone", "Mars/Olympus", "Australia/Sydney"],
    ["nothing reported", null, "Australia/Sydney"],
    ["an empty zone", "", "Australia/Sydney"],
  ])("%s", (_name, reported, expected) => {
    expect(timeZone(reported)).toBe(expected);
  });

  it.each([
    ["Australia/Lord_Howe", "Lord Howe"],
    ["America/Argentina/Buenos_Aires", "Buenos Aires"],
    ["UTC", "UTC"],
  ])("city of %s", (zone, expected) => {
    expect(timeZoneCity(zone)).toBe(expected);
  });
});

describe("normalisePath", () => {
  it.each([
    ["already clean", "/units/COMP2123", "/units/COMP2123"],
    ["repeated slashes", "//units///COMP2123", "/units/COMP2123"],
    ["dot segments", "/units/./COMP2123/weeks/../notes", "/units/COMP2123/notes"],
    ["cannot climb above the root", "/../../today", "/today"],
    ["query kept as it is", "/study/../revise?unit=a//b", "/revise?unit=a//b"],
    ["trailing slash dropped", "/calendar/", "/calendar"],
    ["empty is the root", "", "/"],
  ])("%s", (_name, path, expected) => {
    expect(normalisePath(path)).toBe(expected);
  });
});

describe("local storage helpers", () => {
  afterEach(() => localStorage.clear());

  it("reads, writes and removes text and JSON", () => {
    expect(readLocal("tuvora-x")).toBeNull();
    expect(writeLocal("tuvora-x", "1")).toBe(true);
    expect(readLocal("tuvora-x")).toBe("1");
    removeLocal("tuvora-x");
    expect(readLocal("tuvora-x")).toBeNull();
    expect(writeLocalJson("tuvora-j", { a: [1] })).toBe(true);
    expect(readLocalJson("tuvora-j")).toEqual({ a: [1] });
    localStorage.setItem("tuvora-j", "{not json");
    expect(readLocalJson("tuvora-j")).toBeUndefined();
  });

  it("never throws when storage refuses", () => {
    const original = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw new Error("QuotaExceededError");
    };
    try {
      expect(writeLocal("tuvora-x", "1")).toBe(false);
      const cyclic: Record<string, unknown> = {};
      cyclic.self = cyclic;
      expect(writeLocalJson("tuvora-x", cyclic)).toBe(false);
    } finally {
      Storage.prototype.setItem = original;
    }
  });
});

describe("useLoader", () => {
  it.each([
    ["an Error's message", new Error("Canvas said no"), "Canvas said no"],
    ["a bare string", "busy", "busy"],
    ["nothing useful", {}, "Could not load"],
  ])("failure wording: %s", (_name, e, expected) => {
    expect(loadFailure(e)).toBe(expected);
  });

  it("drops an answer that arrives for an earlier key", async () => {
    const pending: Record<string, (v: string) => void> = {};
    const load = (key: string) => () => new Promise<string>((resolve) => (pending[key] = resolve));
    const { result, rerender } = renderHook(({ k }) => useLoader(k, load(k)), { initialProps: { k: "a" } });
    rerender({ k: "b" });
    await act(async () => pending.b("answer for b"));
    await act(async () => pending.a("late answer for a"));
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.data).toBe("answer for b");
    expect(result.current.error).toBeNull();
  });
});
