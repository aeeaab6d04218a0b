import { afterEach, describe, expect, it, vi } from "vitest";
import {
  notchStatus,
  notify,
  onChat,
  onDock,
  onDrag,
  onSaid,
  orbDrag,
  popoverToggle,
  seedNotifications,
  sendQuestion,
  sendSaid,
  takeDroppedFile,
} from "./bridge";
import { companionPage } from "./testing";

let page: ReturnType<typeof companionPage> | null = null;
afterEach(() => {
  page?.done();
  page = null;
  vi.restoreAllMocks();
});

describe("outside the desktop shell", () => {
  it("listeners register nothing, senders send nothing and the wrappers give their fallbacks", async () => {
    const handler = vi.fn();
    const stop = onChat(handler);
    expect(stop).toBeTypeOf("function");
    stop();
    sendQuestion({ text: "hi" });
    popoverToggle();
    expect(await notchStatus()).toBeNull();
    expect(await notify("a", "t", "b", 0)).toBe(false);
    expect(await seedNotifications(["a"])).toBe("seen");
    await expect(takeDroppedFile("t")).rejects.toThrow("Dropping a file needs the Tuvora desktop app");
    expect(handler).not.toHaveBeenCalled();
  });
});

describe("inside the desktop shell", () => {
  it("sends events to every window and stops listening when asked", () => {
    page = companionPage();
    const heard: unknown[] = [];
    const stop = onSaid((s) => heard.push(s));
    sendSaid({ text: "Kept.", bad: false });
    stop();
    sendSaid({ text: "again", bad: false });
    expect(heard).toEqual([{ text: "Kept.", bad: false }]);
  });

  it.each([
    ["file", "file"],
    ["ask", "ask"],
    [null, null],
    ["other", null],
    [3, null],
  ])("a drag payload %j reaches the handler as %j", (payload, expected) => {
    page = companionPage();
    const heard: unknown[] = [];
    onDrag((k) => heard.push(k));
    page.fake.emit("wemi://drag", payload);
    expect(heard).toEqual([expected]);
  });

  it.each([
    [true, true],
    [false, false],
    ["true", false],
    [1, false],
    [null, false],
  ])("a dock payload %j reaches the handler as %j", (payload, expected) => {
    page = companionPage();
    const heard: unknown[] = [];
    onDock((d) => heard.push(d));
    page.fake.emit("wemi://dock", payload);
    expect(heard).toEqual([expected]);
  });

  it("fire-and-forget wrappers call their command and only warn on a failure", async () => {
    page = companionPage();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    page.fake.on("wemi_orb_drag", () => null);
    orbDrag(5, -3);
    popoverToggle();
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith("wemi_popover_toggle failed", expect.anything()));
    expect(page.fake.calls.map((c) => [c.cmd, c.args])).toEqual([
      ["wemi_orb_drag", { dx: 5, dy: -3 }],
      ["wemi_popover_toggle", undefined],
    ]);
  });

  it.each([
    [(): boolean => true, "seeded"],
    [(): boolean => false, "seen"],
    [(): boolean => {
      throw new Error("disk full");
    }, "failed"],
  ] as const)("seeding tells a first seeding, an earlier one and a failure apart (%#)", async (answer, expected) => {
    page = companionPage();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    page.fake.on("wemi_notify_seed", answer);
    expect(await seedNotifications(["class:1"])).toBe(expected);
    expect(page.fake.calls[0]?.args).toEqual({ ids: ["class:1"] });
  });

  it("the notch status is null on a failure, notify false, and a failed take passes the error on", async () => {
    page = companionPage();
    page.fake.on("wemi_notify", () => {
      throw new Error("no server");
    });
    page.fake.on("wemi_notch_drop_take", () => {
      throw new Error("That file is no longer held");
    });
    expect(await notchStatus()).toBeNull();
    expect(await notify("a", "t", "b", 526)).toBe(false);
    await expect(takeDroppedFile("tok")).rejects.toThrow("That file is no longer held");
    page.fake.on("wemi_notch_status", () => ({ home: "orb", placement: "orb", notch: false, offer: false, docked: false }));
    expect(await notchStatus()).toMatchObject({ placement: "orb" });
  });
});
