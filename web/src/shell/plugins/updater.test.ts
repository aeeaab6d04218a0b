import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, installFakeBridge, restoreBridge, updater, type DownloadEvent } from "..";

describe("updater wrappers", () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge();
  });
  afterEach(() => restoreBridge());

  it("check answers null or a handle with text fields", async () => {
    fake.on("plugin:updater|check", () => null);
    expect(await updater.check({ timeout: 10000 })).toBeNull();
    fake.on("plugin:updater|check", () => ({ rid: 4, version: "2.0.0", currentVersion: "1.9.0" }));
    expect(await updater.check({ timeout: 10000 })).toEqual({ rid: 4, version: "2.0.0", currentVersion: "1.9.0", body: "" });
    expect(fake.calls.at(-1)).toEqual({ cmd: "plugin:updater|check", args: { timeout: 10000 } });
  });

  it("download and install passes its events on in order and closes its channel", async () => {
    fake.on("plugin:updater|download_and_install", (args, ctx) => {
      const { rid, onEvent } = args as { rid: number; onEvent: unknown };
      expect(rid).toBe(4);
      ctx.send(onEvent, { event: "Started", data: {} });
      ctx.send(onEvent, { event: "Progress", data: { chunkLength: 64 } });
      ctx.send(onEvent, { event: "Something", data: {} });
      ctx.send(onEvent, { event: "Finished" });
      return null;
    });
    const events: DownloadEvent[] = [];
    await updater.downloadAndInstall(4, (e) => events.push(e));
    expect(events).toEqual([
      { event: "Started", data: { contentLength: null } },
      { event: "Progress", data: { chunkLength: 64 } },
      { event: "Finished" },
    ]);
    expect(fake.openChannels()).toBe(0);
  });

  it("a failed install rejects with the updater's message and still closes the channel", async () => {
    fake.on("plugin:updater|download_and_install", () => {
      throw "signature verification failed";
    });
    await expect(updater.downloadAndInstall(4, () => {})).rejects.toThrow("signature verification failed");
    expect(fake.openChannels()).toBe(0);
  });
});
