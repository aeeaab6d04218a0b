// Point actions in the interface: the stored list of actions with their key chords, read exactly as
// the native engine reads it (both read tests/fixtures/point/actions.json), the chord grammar with
// its problem messages, how a chord is shown on this platform, and the question sent for an action.

export type Speak = "auto" | "always" | "never";

export interface PointAction {
  id: string;
  name: string;
  keys: string;
  prompt: string;
  speak: Speak;
}

export const DEFAULT_ACTIONS: readonly PointAction[] = Object.freeze([
  { id: "ask", name: "Ask", keys: "opt+cmd", prompt: "", speak: "auto" },
  { id: "explain", name: "Explain this", keys: "ctrl+opt", prompt: "Explain this simply, as if I'm seeing it for the first time.", speak: "auto" },
  { id: "quiz", name: "Quiz me", keys: "", prompt: "Quiz me on this. Ask me one short question about it, then wait for my answer.", speak: "auto" },
  { id: "terms", name: "Define the terms", keys: "", prompt: "Point at each technical term here and define it in one short sentence.", speak: "auto" },
] as const);

export const MOST_ACTIONS = 8;

export type ChordKey = "fn" | "ctrl" | "opt" | "shift" | "cmd" | "middle" | "back" | "forward";

// The chord words in canonical order. A chord's words keep the names the stored list has always
// used; on this platform "opt" is the Alt key and "cmd" the Super key.
const ORDER: readonly ChordKey[] = ["fn", "ctrl", "opt", "shift", "cmd", "middle", "back", "forward"];
const MODIFIERS: ReadonlySet<ChordKey> = new Set(["ctrl", "opt", "shift", "cmd"]);
const BUTTONS: ReadonlySet<ChordKey> = new Set(["middle", "back", "forward"]);
const ALIASES: Record<string, ChordKey> = {
  option: "opt",
  alt: "opt",
  command: "cmd",
  control: "ctrl",
  globe: "fn",
  mouse3: "middle",
  mouse4: "back",
  mouse5: "forward",
};

// How each key is shown on a Linux keyboard: `glyph` in a shortcut, `word` in a sentence. These are
// the keys' own names here, so they never pass through the Mac-to-PC wording table (which would turn
// the Command sign into Ctrl, while a chord's cmd is the Super key).
export const KEY_NAMES: Readonly<Record<ChordKey, { glyph: string; word: string }>> = {
  fn: { glyph: "fn", word: "fn" },
  ctrl: { glyph: "Ctrl", word: "Ctrl" },
  opt: { glyph: "Alt", word: "Alt" },
  shift: { glyph: "Shift", word: "Shift" },
  cmd: { glyph: "Super", word: "Super" },
  middle: { glyph: "Middle button", word: "the middle mouse button" },
  back: { glyph: "Back button", word: "the mouse's back button" },
  forward: { glyph: "Forward button", word: "the mouse's forward button" },
};

export const CHORD_MESSAGES = {
  notKeys: "Use Ctrl, Alt, Shift, Super or a mouse button.",
  buttons: "Use one mouse button at most.",
  fewer: "Use at least two keys, so one finger can't start it by accident.",
  used: (name: string) => `${name} already uses these keys.`,
} as const;

export function parseChord(text: string): ChordKey[] | null {
  const seen = new Set<ChordKey>();
  for (const raw of text.toLowerCase().split("+")) {
    const word = raw.trim();
    if (!word) continue;
    const key = ALIASES[word] ?? ((ORDER as readonly string[]).includes(word) ? (word as ChordKey) : null);
    if (!key) return null;
    seen.add(key);
  }
  return ORDER.filter((k) => seen.has(k));
}

export function chordText(text: string): string {
  return parseChord(text)?.join("+") ?? "";
}

export function chordProblem(text: string, others: readonly PointAction[]): string | null {
  if (!text.trim()) return null;
  const keys = parseChord(text);
  if (!keys || keys.length === 0) return CHORD_MESSAGES.notKeys;
  const buttons = keys.filter((k) => BUTTONS.has(k)).length;
  if (buttons > 1) return CHORD_MESSAGES.buttons;
  const modifiers = keys.filter((k) => MODIFIERS.has(k)).length;
  if (buttons === 0 && !keys.includes("fn") && modifiers < 2) return CHORD_MESSAGES.fewer;
  const canonical = keys.join("+");
  const clash = others.find((a) => a.keys.trim() && chordText(a.keys) === canonical);
  return clash ? CHORD_MESSAGES.used(clash.name) : null;
}

// "Ctrl+Alt", "fn Ctrl+Super", "Alt+Super Middle button".
export function chordGlyphs(text: string): string {
  const words: string[] = [];
  let run: string[] = [];
  for (const key of parseChord(text) ?? []) {
    if (MODIFIERS.has(key)) {
      run.push(KEY_NAMES[key].glyph);
      continue;
    }
    if (run.length) words.push(run.join("+"));
    run = [];
    words.push(KEY_NAMES[key].glyph);
  }
  if (run.length) words.push(run.join("+"));
  return words.join(" ");
}

// "Alt and Super", "Ctrl, Alt and Super".
export function chordWords(text: string): string {
  const words = (parseChord(text) ?? []).map((k) => KEY_NAMES[k].word);
  if (words.length < 2) return words[0] ?? "";
  return `${words.slice(0, -1).join(", ")} and ${words[words.length - 1]}`;
}

export function chordHasButton(text: string): boolean {
  return (parseChord(text) ?? []).some((k) => BUTTONS.has(k));
}

export function speakOf(value: unknown): Speak {
  return value === "always" || value === "never" ? value : "auto";
}

// The white space the native reader collapses (Unicode's White_Space), not the wider `\s` of
// JavaScript, so that both read a stored list to the same ids and names.
const SPACE = /[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+/g;

// White space collapsed and trimmed, cut to n characters. Characters are counted as the native reader
// counts them, one per Unicode scalar value, so an emoji in an id is one character on both sides.
export function clipText(value: unknown, n: number): string {
  if (typeof value !== "string") return "";
  const collapsed = value.replace(SPACE, " ");
  const trimmed = collapsed.replace(/^ /, "").replace(/ $/, "");
  return Array.from(trimmed).slice(0, n).join("");
}

function defaults(): PointAction[] {
  return DEFAULT_ACTIONS.map((a) => ({ ...a }));
}

export function readActions(stored: string | null | undefined, chord: string | null | undefined): PointAction[] {
  let parsed: unknown = null;
  try {
    parsed = stored ? JSON.parse(stored) : null;
  } catch {
    parsed = null;
  }
  let list: PointAction[];
  if (Array.isArray(parsed)) {
    list = [];
    for (const item of parsed) {
      if (!item || typeof item !== "object" || Array.isArray(item)) continue;
      const o = item as Record<string, unknown>;
      const id = clipText(o.id, 40);
      const name = clipText(o.name, 30);
      if (!id || !name) continue;
      const prompt = id === "ask" ? "" : clipText(o.prompt, 400);
      if (id !== "ask" && !prompt) continue;
      list.push({ id, name, keys: typeof o.keys === "string" ? chordText(o.keys) : "", prompt, speak: speakOf(o.speak) });
    }
  } else {
    list = defaults();
    if (chord === "ctrl-opt") {
      list[0]!.keys = "ctrl+opt";
      list[1]!.keys = "";
    }
  }
  const ask = list.find((a) => a.id === "ask") ?? { ...DEFAULT_ACTIONS[0]! };
  const seen = new Set(["ask"]);
  const result = [ask];
  for (const a of list) {
    if (seen.has(a.id)) continue;
    seen.add(a.id);
    result.push(a);
  }
  const kept = result.slice(0, MOST_ACTIONS);
  kept.forEach((a, i) => {
    if (chordProblem(a.keys, kept.slice(0, i)) !== null) a.keys = "";
  });
  return kept;
}

export function writeActions(list: readonly PointAction[]): string {
  return JSON.stringify(list.map(({ id, name, keys, prompt, speak }) => ({ id, name, keys, prompt, speak })));
}

export function actionById(list: readonly PointAction[], id: string): PointAction {
  return list.find((a) => a.id === id) ?? list.find((a) => a.id === "ask") ?? { ...DEFAULT_ACTIONS[0]! };
}

export function newActionId(list: readonly PointAction[], now = Date.now()): string {
  const taken = new Set(list.map((a) => a.id));
  let n = now % 46656;
  while (taken.has(`a-${n.toString(36)}`)) n++;
  return `a-${n.toString(36)}`;
}

export function promptFor(action: PointAction, typed: string): string {
  const said = typed.trim();
  if (action.id === "ask" || !action.prompt) return said;
  if (!said) return action.prompt;
  return `${action.prompt} ${said.charAt(0).toUpperCase()}${said.slice(1)}`;
}

// What a failed or cancelled recording shows: nothing for a cancel, the recorder's own sentence for a
// key that cannot be part of a chord.
export function recordError(error: unknown): string | null {
  const text = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  if (text === "cancelled") return null;
  if (text === "timed out") return "No keys were pressed. Try again.";
  if (text.startsWith("Use only")) return text;
  return "Recording a shortcut needs the Tuvora app.";
}
