import { describe, expect, it } from "vitest";
import { pickSurface } from "./surface";

describe("pickSurface", () => {
  it.each([
    ["orb", "?surface=orb", "orb"],
    ["popover", "?surface=popover", "popover"],
    ["point", "?surface=point", "point"],
    ["capitalised name is the main app", "?surface=Popover", null],
    ["empty value is the main app", "?surface=", null],
    ["unknown name is the main app", "?surface=tray", null],
    ["no query is the main app", "", null],
    ["other parameters are ignored", "?theme=dark&surface=orb", "orb"],
  ])("%s", (_name, search, expected) => {
    expect(pickSurface(search)).toBe(expected);
  });
});
