import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, installFakeBridge, restoreBridge } from "./fake";
import { POINT_DESKTOP_ONLY, pointBridge, pointEvents } from "./point";

describe("the point bridge", () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge();
  });
  afterEach(() => {
    delete window.__TUVORA_IPC__;
    restoreBridge();
  });

  const near = { x: 1, y: 2, w: 3, h: 4 };
  const calls: [string, () => Promise<unknown>, Record<string, unknown> | undefined][] = [
    ["point_status", () => pointBridge.status(), undefined],
    ["point_apply", () => pointBridge.apply(), undefined],
    ["point_capture", () => pointBridge.capture(), undefined],
    ["point_marks", () => pointBridge.marks([], true), { marks: [], dim: true }],
    ["point_clear", () => pointBridge.clear(), undefined],
    ["point_face", () => pointBridge.face("speaking", 0.5), { state: "speaking", level: 0.5 }],
    ["point_face_near", () => pointBridge.faceNear(near), { near }],
    ["point_end", () => pointBridge.end(), undefined],
    ["point_card", () => pointBridge.card(near, 380, 220, false), { near, w: 380, h: 220, focus: false }],
    ["wemi_screen_request", () => pointBridge.screenRequest(), undefined],
    ["point_caption", () => pointBridge.caption("Hi"), { text: "Hi", tone: "said" }],
    ["point_record", () => pointBridge.record(), undefined],
    ["point_trace", () => pointBridge.trace("x"), { line: "x" }],
  ];

  it.each(calls)("sends %s inside the app", async (cmd, run, args) => {
    window.__TUVORA_IPC__ = fake;
    fake.on(cmd, () => null);
    await run();
    expect(fake.calls).toEqual([{ cmd, args }]);
  });

  it.each(calls)("refuses %s outside the app", async (_, run) => {
    await expect(run()).rejects.toThrow(POINT_DESKTOP_ONLY);
    expect(fake.calls).toEqual([]);
  });

  it("subscribes to nothing outside the app", async () => {
    const seen: unknown[] = [];
    const stop = await pointEvents.hover((p) => seen.push(p));
    fake.emit("point://hover", "word");
    stop();
    expect(seen).toEqual([]);
  });

  it("hands event payloads to the handler inside the app until unsubscribed", async () => {
    window.__TUVORA_IPC__ = fake;
    const seen: unknown[] = [];
    const stop = await pointEvents.latch((p) => seen.push(p));
    fake.emit("point://latch", true);
    stop();
    fake.emit("point://latch", false);
    expect(seen).toEqual([true]);
  });
});
