import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, Store, fs, installFakeBridge, restoreBridge } from "..";

describe("plug-in wrappers", () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge();
  });
  afterEach(() => restoreBridge());

  it("store get answers undefined for a missing key and the value otherwise", async () => {
    const data = new Map<string, unknown>([["theme", "dark"]]);
    fake.on("plugin:store|load", () => 7);
    fake.on("plugin:store|get", (args) => {
      const { rid, key } = args as { rid: number; key: string };
      expect(rid).toBe(7);
      return data.has(key) ? [data.get(key), true] : [null, false];
    });
    const store = await Store.load("theme.json");
    expect(await store.get("theme")).toBe("dark");
    expect(await store.get("atmosphere")).toBeUndefined();
  });

  it("writes bytes as the raw payload with the path beside it", async () => {
    let seen: { args: unknown; meta?: Record<string, unknown> } | undefined;
    fake.on("plugin:fs|write_file", (args, ctx) => {
      seen = { args, meta: ctx.meta };
      return null;
    });
    const bytes = new Uint8Array([1, 2]);
    await fs.writeFile("/notes/a.bin", bytes);
    expect(seen?.args).toBe(bytes);
    expect(seen?.meta).toEqual({ path: "/notes/a.bin", options: undefined });
  });

  it("watch delivers events and stops with unwatch", async () => {
    fake.on("plugin:fs|watch", (args, ctx) => {
      ctx.send((args as { onEvent: unknown }).onEvent, { type: "create", paths: ["/n/a.md"] });
      return 3;
    });
    fake.on("plugin:fs|unwatch", () => null);
    const events: unknown[] = [];
    const stop = await fs.watch("/n", (e) => events.push(e));
    expect(events).toEqual([{ type: "create", paths: ["/n/a.md"] }]);
    await stop();
    expect(fake.calls.at(-1)).toEqual({ cmd: "plugin:fs|unwatch", args: { rid: 3 } });
  });
});
