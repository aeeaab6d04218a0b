import { describe, expect, it } from "vitest";
import { platformWording } from "../platform";
import { frameShortcut, type KeyLike } from "./shortcuts";

const key = (k: string, mods: Partial<KeyLike> = {}): KeyLike => ({ key: k, metaKey: false, ctrlKey: true, altKey: false, ...mods });

describe("frame shortcuts", () => {
  it.each<[string, KeyLike, ReturnType<typeof frameShortcut>]>([
    ["Ctrl+K opens Find", key("k"), { kind: "find" }],
    ["⌘K too", key("K", { ctrlKey: false, metaKey: true }), { kind: "find" }],
    ["Ctrl+J the assistant", key("j"), { kind: "assistant" }],
    ["Ctrl+T a new tab", key("t"), { kind: "new-tab" }],
    ["Ctrl+Shift+T still a new tab", key("T", { shiftKey: true }), { kind: "new-tab" }],
    ["Ctrl+1 the first tab", key("1"), { kind: "tab", index: 0 }],
    ["Ctrl+9 the ninth tab", key("9"), { kind: "tab", index: 8 }],
    ["the digit row by place", { ...key("&"), code: "Digit1" }, { kind: "tab", index: 0 }],
    ["Ctrl+0 is nothing", key("0"), null],
    ["Alt held is nothing", key("t", { altKey: true }), null],
    ["no modifier is nothing", key("t", { ctrlKey: false }), null],
    ["another letter is nothing", key("x"), null],
  ])("%s", (_name, e, expected) => {
    expect(frameShortcut(e)).toEqual(expected);
  });

  it.each([
    ["⌘K", "Ctrl+K"],
    ["⌘J", "Ctrl+J"],
    ["⌘T", "Ctrl+T"],
    ["⌘1", "Ctrl+1"],
  ])("%s reads %s here", (mac, linux) => {
    expect(platformWording(mac)).toBe(linux);
  });
});
