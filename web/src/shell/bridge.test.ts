import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { Channel, FakeBridge, InvokeError, installFakeBridge, invoke, isDesktop, listen, once, restoreBridge } from ".";

describe("bridge", () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge();
  });
  afterEach(() => restoreBridge());

  it("passes arguments as JSON and returns the answer", async () => {
    fake.on("test_echo", (args) => (args as { value: unknown }).value);
    await expect(invoke("test_echo", { value: { a: [1, "x"], when: new Date(0) } })).resolves.toEqual({
      a: [1, "x"],
      when: "1970-01-01T00:00:00.000Z",
    });
    expect(fake.calls[0].cmd).toBe("test_echo");
  });

  it("rejects with the command's own error string as an InvokeError", async () => {
    fake.on("secret_set", () => {
      throw "Secret is too long";
    });
    const err = (await invoke("secret_set", { key: "k", value: "v" }).catch((e: unknown) => e)) as InvokeError;
    expect(err).toBeInstanceOf(InvokeError);
    expect(err.message).toBe("Secret is too long");
    await expect(invoke("nope")).rejects.toThrow("command nope not found");
  });

  it("passes raw bytes through untouched", async () => {
    fake.on("audio_wav_to_m4a", (args) => args);
    const bytes = new Uint8Array([1, 2, 3]);
    expect(await invoke("audio_wav_to_m4a", bytes)).toBe(bytes);
  });

  it("delivers channel messages in order until the channel is closed", async () => {
    fake.on("test_channel", (args, ctx) => {
      const { count, onEvent } = args as { count: number; onEvent: unknown };
      for (let i = 0; i < count; i++) ctx.send(onEvent, { kind: "n", i });
      return count;
    });
    const seen: number[] = [];
    const ch = new Channel<{ i: number }>((m) => seen.push(m.i));
    expect(await invoke("test_channel", { count: 5, onEvent: ch })).toBe(5);
    expect(seen).toEqual([0, 1, 2, 3, 4]);
    ch.close();
    expect(fake.openChannels()).toBe(0);
  });

  it("listens to events and stops after unlisten", async () => {
    const got: unknown[] = [];
    const stop = listen("wemi://nudge", (p) => got.push(p));
    fake.emit("wemi://nudge", { n: 1 });
    stop();
    fake.emit("wemi://nudge", { n: 2 });
    expect(got).toEqual([{ n: 1 }]);
    const next = once<number>("ai-trial-usage");
    fake.emit("ai-trial-usage", 7);
    expect(await next).toBe(7);
  });

  it("is not the desktop without the native bridge", () => {
    restoreBridge();
    expect(isDesktop()).toBe(false);
    return expect(invoke("test_echo")).rejects.toThrow("the desktop bridge is not available");
  });
});
