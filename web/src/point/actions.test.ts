import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { describe, expect, it } from "vitest";
import {
  actionById,
  chordGlyphs,
  chordProblem,
  chordText,
  chordWords,
  clipText,
  DEFAULT_ACTIONS,
  newActionId,
  parseChord,
  promptFor,
  readActions,
  recordError,
  writeActions,
  type PointAction,
} from "./actions";

// The table the native reader is tested against too: both sides must read every chord and list alike.
const shared = JSON.parse(nodeFs.readFileSync(nodePath.resolve(__dirname, "../../../tests/fixtures/point/actions.json"), "utf8")) as {
  keys: { text: string; others: string[]; canonical: string | null; problem: string | null }[];
  lists: { actions: string; chord: string; expect: [string, string][] }[];
};

// The native problem codes and the sentences the settings show for them.
const SAID: Record<string, string> = {
  "not keys": "Use Ctrl, Alt, Shift, Super or a mouse button.",
  "more than one mouse button": "Use one mouse button at most.",
  "fewer than two keys": "Use at least two keys, so one finger can't start it by accident.",
  "already used": "Other already uses these keys.",
};

const action = (id: string, keys: string, name = id): PointAction => ({ id, name, keys, prompt: "p", speak: "auto" });

describe("the shared chord and list table", () => {
  it.each(shared.keys.map((c) => [c.text, c] as const))("chord %j", (_, c) => {
    expect(parseChord(c.text)?.join("+") ?? null).toBe(c.canonical);
    const others = c.others.map((k) => action("o", k, "Other"));
    expect(chordProblem(c.text, others)).toBe(c.problem === null ? null : SAID[c.problem]);
  });

  it.each(shared.lists.map((c) => [c.actions, c.chord, c] as const))("list %j with chord %j", (_, __, c) => {
    expect(readActions(c.actions, c.chord).map((a) => [a.id, a.keys])).toEqual(c.expect);
  });
});

describe("clipText", () => {
  it.each([
    [" a \t b\n c ", 3, "a b"],
    [5, 3, ""],
    [null, 3, ""],
    // Characters are counted whole: an emoji is one, never half of a pair.
    ["ab😀c", 3, "ab😀"],
    ["😀😀😀", 2, "😀😀"],
    // U+00A0 is white space to the native reader; U+FEFF is not.
    ["a\u00a0\u00a0b", 10, "a b"],
    ["\ufeff", 10, "\ufeff"],
  ])("clipText(%j, %i) = %j", (value, n, want) => expect(clipText(value, n)).toBe(want));
});

describe("showing chords on this platform", () => {
  it.each([
    ["ctrl+opt", "Ctrl+Alt", "Ctrl and Alt"],
    ["opt+cmd", "Alt+Super", "Alt and Super"],
    ["ctrl+opt+cmd", "Ctrl+Alt+Super", "Ctrl, Alt and Super"],
    ["fn+ctrl+cmd", "fn Ctrl+Super", "fn, Ctrl and Super"],
    ["opt+cmd+middle", "Alt+Super Middle button", "Alt, Super and the middle mouse button"],
    ["ctrl+opt+middle", "Ctrl+Alt Middle button", "Ctrl, Alt and the middle mouse button"],
    ["shift", "Shift", "Shift"],
    ["forward", "Forward button", "the mouse's forward button"],
    ["", "", ""],
  ])("%s is shown as %j and said as %j", (keys, glyphs, words) => {
    expect(chordGlyphs(keys)).toBe(glyphs);
    expect(chordWords(keys)).toBe(words);
  });
});

describe("the action model", () => {
  it("names the action that already holds a chord, first one first", () => {
    const others = [action("a", ""), action("b", "alt+ctrl", "Explain this"), action("c", "ctrl+opt", "Later")];
    expect(chordProblem("ctrl+opt", others)).toBe("Explain this already uses these keys.");
    expect(chordText("Control + Alt")).toBe("ctrl+opt");
  });

  it("drops a later action's keys that clash with an earlier one, as the engine binds them", () => {
    const stored = writeActions([{ ...DEFAULT_ACTIONS[0]!, keys: "ctrl+opt" }, { ...DEFAULT_ACTIONS[1]!, keys: "ctrl+opt" }]);
    expect(readActions(stored, "").map((a) => a.keys)).toEqual(["ctrl+opt", ""]);
  });

  it("writes exactly the five fields in order and reads them back", () => {
    const text = writeActions([{ speak: "never", prompt: "Say it", keys: "shift+cmd", name: "Mine", id: "a-1", extra: 1 } as PointAction]);
    expect(text).toBe('[{"id":"a-1","name":"Mine","keys":"shift+cmd","prompt":"Say it","speak":"never"}]');
    expect(readActions(text, "")).toEqual([{ ...DEFAULT_ACTIONS[0] }, { id: "a-1", name: "Mine", keys: "shift+cmd", prompt: "Say it", speak: "never" }]);
    expect(readActions('[{"id":"ask","name":"Ask","prompt":"ignored","speak":"loud"}]', "")).toEqual([{ id: "ask", name: "Ask", keys: "", prompt: "", speak: "auto" }]);
  });

  it("finds an action by id and falls back to ask", () => {
    const list = readActions("", "");
    expect(actionById(list, "quiz").name).toBe("Quiz me");
    expect(actionById(list, "gone").id).toBe("ask");
    expect(actionById([], "gone")).toEqual(DEFAULT_ACTIONS[0]);
  });

  it.each([
    [[], 1_700_000_000_000, "a-v28"],
    [[action("a-v28", "")], 1_700_000_000_000, "a-v29"],
    [[action("a-v28", ""), action("a-v29", "")], 1_700_000_000_000, "a-v2a"],
    [[], 46656 * 3 + 35, "a-z"],
  ])("newActionId of %j at %i is %s", (list, now, id) => expect(newActionId(list, now)).toBe(id));

  it.each([
    ["explain", "what is this", "Explain this simply, as if I'm seeing it for the first time. What is this"],
    ["explain", "  ", "Explain this simply, as if I'm seeing it for the first time."],
    ["ask", "  what is this ", "what is this"],
    ["quiz", "", "Quiz me on this. Ask me one short question about it, then wait for my answer."],
  ])("promptFor(%s, %j)", (id, typed, want) => expect(promptFor(actionById(readActions("", ""), id), typed)).toBe(want));

  it("an action without a prompt asks only what was typed", () => {
    expect(promptFor({ ...action("x", ""), prompt: "" }, " why ")).toBe("why");
  });

  it.each([
    ["cancelled", null],
    ["timed out", "No keys were pressed. Try again."],
    ["Use only Ctrl, Alt, Shift, Super or a mouse button.", "Use only Ctrl, Alt, Shift, Super or a mouse button."],
    ["Point and ask is not running", "Recording a shortcut needs the Tuvora app."],
    ["", "Recording a shortcut needs the Tuvora app."],
  ])("a recording that answers %j shows %j", (text, want) => {
    expect(recordError(new Error(text))).toBe(want);
    expect(recordError(text)).toBe(want);
  });
  it("a recording with no answer at all shows the fallback", () => expect(recordError(null)).toBe("Recording a shortcut needs the Tuvora app."));
});
