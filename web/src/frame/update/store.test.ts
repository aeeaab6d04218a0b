import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "../../shell";
import { resetInstallLocation } from "./location";
import { AUTO_CHECK_DELAY, INSTALLED_KEY, SEEN_KEY, UpdateStore } from "./store";

const handle = { rid: 7, version: "2.0.0", currentVersion: "1.9.0", body: "  Faster sync.\n" };

// Lets the store's awaited calls run to their end.
const settle = async () => {
  for (let i = 0; i < 30; i++) await Promise.resolve();
};

function desktop(): FakeBridge {
  const fake = new FakeBridge();
  window.__TUVORA_IPC__ = fake;
  fake.on("plugin:resources|close", () => null);
  fake.on("install_location", () => ({ kind: "applications", canSelfUpdate: true }));
  return fake;
}

async function available(fake: FakeBridge): Promise<UpdateStore> {
  fake.on("plugin:updater|check", () => handle);
  const store = new UpdateStore();
  await store.check(true);
  expect(store.getState().phase).toBe("available");
  return store;
}

describe("the update store", () => {
  beforeEach(() => {
    window.localStorage.clear();
    resetInstallLocation();
  });
  afterEach(() => {
    delete window.__TUVORA_IPC__;
    vi.useRealTimers();
  });

  it("outside the desktop program a check fails as unsupported", async () => {
    const store = new UpdateStore();
    await store.check();
    expect(store.getState()).toMatchObject({ phase: "failed", failure: "unsupported", error: null, manual: true });
  });

  it("a check finds a release with trimmed notes and asks with the manual time limit", async () => {
    const fake = desktop();
    const store = await available(fake);
    expect(store.getState().release).toEqual({ version: "2.0.0", currentVersion: "1.9.0", notes: "Faster sync." });
    expect(fake.calls.find((c) => c.cmd === "plugin:updater|check")?.args).toEqual({ timeout: 20000 });
  });

  it("a check that finds nothing is up to date, and a failure is classified", async () => {
    const fake = desktop();
    fake.on("plugin:updater|check", () => null);
    const store = new UpdateStore();
    await store.check(false);
    expect(store.getState().phase).toBe("up-to-date");
    fake.on("plugin:updater|check", () => {
      throw "could not fetch the update manifest: timed out";
    });
    await store.check(false);
    expect(store.getState()).toMatchObject({
      phase: "failed",
      failure: "unreachable",
      error: "could not fetch the update manifest: timed out",
      manual: false,
    });
  });

  it("a second check closes the first release's handle", async () => {
    const fake = desktop();
    const store = await available(fake);
    await store.check(true);
    expect(fake.calls.filter((c) => c.cmd === "plugin:resources|close").map((c) => c.args)).toEqual([{ rid: 7 }]);
  });

  it("one check at a time", async () => {
    const fake = desktop();
    let answer: (v: unknown) => void = () => {};
    fake.on("plugin:updater|check", () => new Promise((r) => (answer = r)));
    const store = new UpdateStore();
    const first = store.check(true);
    await store.check(true);
    expect(fake.calls.filter((c) => c.cmd === "plugin:updater|check")).toHaveLength(1);
    answer(null);
    await first;
    expect(store.getState().phase).toBe("up-to-date");
  });

  it("a download reports its progress, keeps the release for the next start and is ready", async () => {
    const fake = desktop();
    const store = await available(fake);
    const seen: number[] = [];
    store.subscribe(() => seen.push(store.getState().received));
    fake.on("plugin:updater|download_and_install", (args, ctx) => {
      const { rid, onEvent } = args as { rid: number; onEvent: unknown };
      expect(rid).toBe(7);
      ctx.send(onEvent, { event: "Started", data: { contentLength: 300 } });
      ctx.send(onEvent, { event: "Progress", data: { chunkLength: 100 } });
      ctx.send(onEvent, { event: "Progress", data: { chunkLength: 200 } });
      ctx.send(onEvent, { event: "Finished" });
      return null;
    });
    await store.download();
    expect(store.getState()).toMatchObject({ phase: "ready", received: 300, total: 300, manual: true });
    expect(seen).toContain(100);
    expect(JSON.parse(window.localStorage.getItem(INSTALLED_KEY)!)).toEqual({ version: "2.0.0", notes: "Faster sync." });
  });

  it.each([
    ["a stop after some bytes is interrupted", true, false, "could not fetch the update archive: timed out", "interrupted"],
    ["a stop before any byte keeps its class", false, false, "could not fetch the update archive: timed out", "unreachable"],
    ["a finished download that fails to install", true, true, "could not extract the update archive: it ends early", "install"],
    ["a signature failure stays one", true, true, "signature verification failed", "signature"],
    ["an unknown failure after the download finished", true, true, "odd", "unknown"],
  ])("%s", async (_name, bytes, finished, message, failure) => {
    const fake = desktop();
    const store = await available(fake);
    fake.on("plugin:updater|download_and_install", (args, ctx) => {
      const { onEvent } = args as { onEvent: unknown };
      ctx.send(onEvent, { event: "Started", data: { contentLength: null } });
      if (bytes) ctx.send(onEvent, { event: "Progress", data: { chunkLength: 10 } });
      if (finished) ctx.send(onEvent, { event: "Finished" });
      throw message;
    });
    await store.download();
    expect(store.getState()).toMatchObject({ phase: "failed", failure, error: message });
    expect(window.localStorage.getItem(INSTALLED_KEY)).toBeNull();
  });

  it("a copy that cannot update itself fails with the location before downloading", async () => {
    const fake = desktop();
    fake.on("install_location", () => ({ kind: "disk_image", canSelfUpdate: false }));
    const store = await available(fake);
    await store.download();
    expect(store.getState()).toMatchObject({ phase: "failed", failure: "location", error: null });
    expect(fake.calls.some((c) => c.cmd === "plugin:updater|download_and_install")).toBe(false);
  });

  it("a failed restart is an install failure", async () => {
    const fake = desktop();
    const store = await available(fake);
    fake.on("plugin:updater|download_and_install", () => null);
    await store.download();
    fake.on("update_restart", () => {
      throw "no relaunch";
    });
    await store.restart();
    expect(store.getState()).toMatchObject({ phase: "failed", failure: "install", error: "no relaunch" });
  });

  it("the automatic check runs once, four seconds after the first use", async () => {
    vi.useFakeTimers();
    const fake = desktop();
    fake.on("plugin:app|version", () => "1.9.0");
    fake.on("plugin:updater|check", () => null);
    const store = new UpdateStore();
    store.start();
    store.start();
    await vi.advanceTimersByTimeAsync(AUTO_CHECK_DELAY - 1);
    expect(fake.calls.some((c) => c.cmd === "plugin:updater|check")).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(fake.calls.filter((c) => c.cmd === "plugin:updater|check").map((c) => c.args)).toEqual([{ timeout: 10000 }]);
    expect(store.getState()).toMatchObject({ phase: "up-to-date", manual: false });
  });
});

describe("the running version record", () => {
  beforeEach(() => window.localStorage.clear());
  afterEach(() => {
    delete window.__TUVORA_IPC__;
  });

  it.each<[string, string | null, unknown, { version: string; notes: string | null } | null]>([
    ["the first run ever shows nothing", null, undefined, null],
    ["the same version shows nothing", "2.0.0", undefined, null],
    ["a new version with the notes stored before the restart", "1.9.0", { version: "2.0.0", notes: "Faster." }, { version: "2.0.0", notes: "Faster." }],
    ["notes of another version are ignored", "1.9.0", { version: "1.9.5", notes: "Other." }, { version: "2.0.0", notes: null }],
    ["a record without text notes", "1.9.0", { version: "2.0.0", notes: 3 }, { version: "2.0.0", notes: null }],
    ["an update installed by other means", "1.9.0", "not json {", { version: "2.0.0", notes: null }],
  ])("%s", async (_name, seen, installed, updated) => {
    const fake = new FakeBridge();
    window.__TUVORA_IPC__ = fake;
    fake.on("plugin:app|version", () => "2.0.0");
    if (seen !== null) window.localStorage.setItem(SEEN_KEY, seen);
    if (installed !== undefined)
      window.localStorage.setItem(INSTALLED_KEY, typeof installed === "string" ? installed : JSON.stringify(installed));
    const store = new UpdateStore();
    await store.recordRunningVersion();
    expect(store.getState().updated).toEqual(updated);
    expect(window.localStorage.getItem(SEEN_KEY)).toBe("2.0.0");
    if (updated) expect(window.localStorage.getItem(INSTALLED_KEY)).toBeNull();
    await store.recordRunningVersion();
    expect(fake.calls.filter((c) => c.cmd === "plugin:app|version")).toHaveLength(1);
  });

  it("a failed version query is asked again on the next use", async () => {
    const fake = new FakeBridge();
    window.__TUVORA_IPC__ = fake;
    const store = new UpdateStore();
    await store.recordRunningVersion();
    fake.on("plugin:app|version", () => "2.0.0");
    await store.recordRunningVersion();
    expect(window.localStorage.getItem(SEEN_KEY)).toBe("2.0.0");
  });
});
