// Memorise: a script cut into short lines, what the student said lined up against a line, the run
// of lines being learnt (how much help each line shows, which line comes next) and where the run is
// kept between visits.
import { keysMatch, numberSpellings, speechWords, wordKey, type WordKey } from "./spoken";

export interface Line {
  id: string;
  text: string;
  words: string[];
}

// How much of a line is shown: 0 the whole line, 1 first letters, 2 the first word, 3 nothing.
export type Cue = 0 | 1 | 2 | 3;

export interface LineState {
  id: string;
  cue: Cue;
  best: number;
  tries: number;
  mastered: boolean;
}

export interface Run {
  lines: LineState[];
  queue: string[];
}

export const MAX_LINE_WORDS = 18;
const CLOSERS = /["'\u2019\u201D\u00BB)\]}]+$/;
const ABBREVIATIONS = new Set(["e.g", "i.e", "dr", "mr", "mrs", "ms", "prof", "vs", "cf", "st", "jr", "sr", "mt", "approx", "fig", "vol", "inc", "ltd", "viz"]);

function endsSentence(word: string, next: string | undefined): boolean {
  const bare = word.replace(CLOSERS, "");
  if (!/[.!?;]$/.test(bare)) return false;
  if (bare.endsWith(".") && !bare.endsWith("..")) {
    const stem = bare.slice(0, -1).replace(/^[^\p{L}\p{N}]+/u, "").toLowerCase();
    if (ABBREVIATIONS.has(stem) || /^\p{L}(\.\p{L})+$/u.test(stem)) return false;
    if (stem === "etc" || stem === "al") return next === undefined || /^[^\p{L}]*\p{Lu}/u.test(next);
  }
  return true;
}

const spokenCount = (tokens: readonly string[]) => tokens.reduce((n, t) => n + speechWords(t).length, 0);

// Halves a sentence that is too long to say in one breath: at the comma nearest the middle that leaves
// three spoken words or more on each side, else at the word nearest the middle.
function halve(tokens: string[]): string[][] {
  const total = spokenCount(tokens);
  if (total <= MAX_LINE_WORDS) return [tokens];
  const before: number[] = [];
  let sum = 0;
  for (const t of tokens) before.push((sum += speechWords(t).length));
  let cut = -1;
  let bestGap = Infinity;
  tokens.forEach((t, i) => {
    if (i === tokens.length - 1 || !/,["'\u2019\u201D\u00BB)\]}]*$/.test(t)) return;
    if (before[i] < 3 || total - before[i] < 3) return;
    const gap = Math.abs(before[i] - total / 2);
    if (gap < bestGap) [cut, bestGap] = [i, gap];
  });
  if (cut < 0)
    tokens.forEach((_, i) => {
      if (i === tokens.length - 1 || before[i] === 0 || before[i] === total) return;
      const gap = Math.abs(before[i] - total / 2);
      if (gap < bestGap) [cut, bestGap] = [i, gap];
    });
  if (cut < 0) return [tokens];
  return [...halve(tokens.slice(0, cut + 1)), ...halve(tokens.slice(cut + 1))];
}

// The script as lines to learn: sentences, long ones halved, numbered l0, l1, …
export function scriptLines(text: string): Line[] {
  const pieces: string[][] = [];
  for (const row of text.split(/\r?\n/)) {
    const tokens = row.split(/\s+/).filter((t) => t !== "");
    let sentence: string[] = [];
    tokens.forEach((t, i) => {
      sentence.push(t);
      if (endsSentence(t, tokens[i + 1])) {
        pieces.push(...halve(sentence));
        sentence = [];
      }
    });
    if (sentence.length > 0) pieces.push(...halve(sentence));
  }
  return pieces
    .map((tokens) => ({ text: tokens.join(" "), words: speechWords(tokens.join(" ")) }))
    .filter((p) => p.words.length > 0)
    .map((p, i) => ({ id: `l${i}`, ...p }));
}

export const FILLERS: ReadonlySet<string> = new Set(["um", "uh", "er", "erm", "ah", "like"]);

export type AlignOp =
  | { kind: "match"; at: number; line: string; said: string }
  | { kind: "swap"; at: number; line: string; said: string }
  | { kind: "miss"; at: number; line: string }
  // `at`: the line word the extra came after (0 before the first).
  | { kind: "extra"; at: number; said: string };

const MATCH = -1;
const WRONG = 1024;

// Lines up the line's words with the heard words (both spoken words) at the lowest cost: a match
// earns one, a missed, swapped or extra word costs much more, an extra filler costs nothing. Numbers
// may be said in words or heard as digits.
export function alignWords(line: readonly string[], heard: readonly string[]): AlignOp[] {
  const n = line.length;
  const m = heard.length;
  const lineKeys = line.map(wordKey);
  const heardKeys = heard.map(wordKey);
  const lineSpellings = line.map(numberSpellings);
  const heardSpellings = heard.map(numberSpellings);
  const heardFiller = heardKeys.map((k) => FILLERS.has(k.plain));
  // Word pairs are compared once: the line's and the heard words are numbered by their plain form and
  // each pair's answer is kept (-1 not asked yet, 0 different, 1 the same).
  const number = (keys: WordKey[]) => {
    const seen = new Map<string, number>();
    const firsts: WordKey[] = [];
    const idsOf = keys.map((k) => {
      let id = seen.get(k.plain);
      if (id === undefined) {
        seen.set(k.plain, (id = firsts.length));
        firsts.push(k);
      }
      return id;
    });
    return { idsOf, firsts };
  };
  const lined = number(lineKeys);
  const said = number(heardKeys);
  const across = said.firsts.length;
  const known = new Int8Array(lined.firsts.length * across).fill(-1);
  const same = (i: number, j: number) => {
    const pair = lined.idsOf[i] * across + said.idsOf[j];
    if (known[pair] < 0) known[pair] = keysMatch(lined.firsts[lined.idsOf[i]], said.firsts[said.idsOf[j]]) ? 1 : 0;
    return known[pair] === 1;
  };
  const width = m + 1;
  const cost = new Float64Array((n + 1) * width).fill(Infinity);
  // How each cell was reached: the step kind and the cell it came from.
  const step = new Uint8Array((n + 1) * width);
  const from = new Int32Array((n + 1) * width);
  const S_MATCH = 1, S_SWAP = 2, S_MISS = 3, S_EXTRA = 4, S_SAID_NUMBER = 5, S_HEARD_NUMBER = 6;
  const relax = (here: number, to: number, value: number, kind: number) => {
    if (value < cost[to]) {
      cost[to] = value;
      step[to] = kind;
      from[to] = here;
    }
  };
  cost[0] = 0;
  for (let i = 0; i <= n; i++) {
    for (let j = 0; j <= m; j++) {
      const cell = i * width + j;
      const here = cost[cell];
      if (here === Infinity) continue;
      if (i < n && j < m) {
        if (same(i, j)) relax(cell, cell + width + 1, here + MATCH, S_MATCH);
        else if (!heardFiller[j]) relax(cell, cell + width + 1, here + WRONG, S_SWAP);
        for (const words of lineSpellings[i]) {
          if (j + words.length <= m && words.every((w, k) => heardKeys[j + k].plain === w)) relax(cell, cell + width + words.length, here + MATCH, S_SAID_NUMBER);
        }
        for (const meant of heardSpellings[j]) {
          if (i + meant.length <= n && meant.every((w, k) => lineKeys[i + k].plain === w)) relax(cell, cell + meant.length * width + 1, here + MATCH * meant.length, S_HEARD_NUMBER);
        }
      }
      if (i < n) relax(cell, cell + width, here + WRONG, S_MISS);
      if (j < m) relax(cell, cell + 1, here + (heardFiller[j] ? 0 : WRONG), S_EXTRA);
    }
  }
  const ops: AlignOp[] = [];
  let at = n * width + m;
  while (at !== 0) {
    const i = Math.floor(from[at] / width);
    const j = from[at] % width;
    const toI = Math.floor(at / width);
    const toJ = at % width;
    switch (step[at]) {
      case S_MATCH:
        ops.push({ kind: "match", at: i, line: line[i], said: heard[j] });
        break;
      case S_SWAP:
        ops.push({ kind: "swap", at: i, line: line[i], said: heard[j] });
        break;
      case S_MISS:
        ops.push({ kind: "miss", at: i, line: line[i] });
        break;
      case S_EXTRA:
        ops.push({ kind: "extra", at: Math.max(0, i - 1), said: heard[j] });
        break;
      case S_SAID_NUMBER:
        ops.push({ kind: "match", at: i, line: line[i], said: heard.slice(j, toJ).join(" ") });
        break;
      case S_HEARD_NUMBER:
        for (let k = toI - 1; k >= i; k--) ops.push({ kind: "match", at: k, line: line[k], said: heard[j] });
        break;
    }
    at = from[at];
  }
  return ops.reverse();
}

const counted = (op: AlignOp) => !(op.kind === "extra" && FILLERS.has(op.said.toLowerCase()));

// The share of counted operations that are matches; 1 when nothing counts.
export function alignScore(ops: readonly AlignOp[]): number {
  const counting = ops.filter(counted);
  if (counting.length === 0) return 1;
  return counting.filter((o) => o.kind === "match").length / counting.length;
}

// Words wrong in an answer: missed, swapped and (fillers aside) extra.
export const wordsOff = (ops: readonly AlignOp[]) => ops.filter((o) => o.kind !== "match" && counted(o)).length;

export const CUE_LABELS = ["Whole line", "First letters", "First word", "From memory"] as const;
export const FROM_MEMORY = "Say the line from memory.";

const letters = (word: string) => word.replace(/^[^\p{L}\p{N}]+|[^\p{L}\p{N}]+$/gu, "");
const blanks = (word: string) => "_".repeat([...word].filter((c) => /[\p{L}\p{N}]/u.test(c)).length);

// What the screen shows of a line at a cue.
export function cueHelp(text: string, cue: Cue): string {
  if (cue === 0) return text;
  if (cue === 3) return FROM_MEMORY;
  const words = text
    .split(/\s+/)
    .map(letters)
    .filter((w) => w !== "");
  if (cue === 1) return words.map((w) => [...w][0] + blanks([...w].slice(1).join(""))).join(" ");
  return words.map((w, i) => (i === 0 ? w : blanks(w))).join(" ");
}

export const newRun = (lines: readonly Line[]): Run => ({
  lines: lines.map((l) => ({ id: l.id, cue: 0, best: 0, tries: 0, mastered: false })),
  queue: lines.map((l) => l.id),
});

export const PERFECT = 0.95;
const CLOSE = 0.7;
const AGAIN_SOON = 0.9;

export const ALL_KNOWN_SAID = "You know every line. Try the whole thing from memory.";
export const allKnownShown = (n: number) => `You know all ${n} lines. Try the whole thing from memory.`;

export function answerReply(ops: readonly AlignOp[]): string {
  const score = alignScore(ops);
  const off = wordsOff(ops);
  if (score >= PERFECT) return "Perfect.";
  if (off === 1) return "One word off.";
  if (score >= CLOSE) return `${off} words off.`;
  return "Let's try that one again.";
}

// The run after an answer to the first line of the queue: its cue, best and tries move, a line known
// from memory leaves for good, any other goes back: third for a weak answer, last for a good one.
export function afterAnswer(run: Run, id: string, score: number): Run {
  const state = run.lines.find((l) => l.id === id);
  if (!state) return run;
  const mastered = state.mastered || (state.cue === 3 && score >= PERFECT);
  const cue = (score >= PERFECT ? Math.min(3, state.cue + 1) : score < CLOSE ? Math.max(0, state.cue - 1) : state.cue) as Cue;
  const next: LineState = { ...state, cue: mastered ? 3 : cue, best: Math.max(state.best, score), tries: state.tries + 1, mastered };
  const queue = run.queue.filter((q) => q !== id);
  if (!mastered) {
    if (score < AGAIN_SOON) queue.splice(Math.min(2, queue.length), 0, id);
    else queue.push(id);
  }
  return { lines: run.lines.map((l) => (l.id === id ? next : l)), queue };
}

export interface WholeLine {
  id: string;
  score: number;
  missed: string[];
}

export interface WholeResult {
  ops: AlignOp[];
  lines: WholeLine[];
  // For each line, where its words start in the whole text's words.
  starts: number[];
}

// The whole script said in one go: each line scored on its own share of the alignment.
export function wholeThing(lines: readonly Line[], heard: readonly string[]): WholeResult {
  const starts: number[] = [];
  const all: string[] = [];
  for (const l of lines) {
    starts.push(all.length);
    all.push(...l.words);
  }
  const ops = alignWords(all, heard);
  const lineOf = (at: number) => {
    let k = 0;
    while (k + 1 < starts.length && starts[k + 1] <= at) k++;
    return k;
  };
  const per = lines.map(() => [] as AlignOp[]);
  for (const op of ops) if (lines.length > 0) per[lineOf(op.at)].push(op);
  return {
    ops,
    starts,
    lines: lines.map((l, k) => ({
      id: l.id,
      score: alignScore(per[k]),
      missed: per[k].filter((o) => o.kind === "miss" || o.kind === "swap").map((o) => (o as { line: string }).line),
    })),
  };
}

// Where runs are kept: unit code to {text, run}.
export const MEMORISE_KEY = "tuvora-memorise";

export interface Kept {
  text: string;
  run: Run;
}

const isCue = (v: unknown): v is Cue => v === 0 || v === 1 || v === 2 || v === 3;

function readRun(value: unknown): Run | null {
  if (typeof value !== "object" || value === null) return null;
  const { lines, queue } = value as { lines?: unknown; queue?: unknown };
  if (!Array.isArray(lines)) return null;
  const states: LineState[] = lines.flatMap((l) => {
    const s = l as Partial<LineState> | null;
    if (!s || typeof s.id !== "string" || !isCue(s.cue)) return [];
    const best = typeof s.best === "number" && s.best >= 0 && s.best <= 1 ? s.best : 0;
    const tries = typeof s.tries === "number" && Number.isInteger(s.tries) && s.tries >= 0 ? s.tries : 0;
    return [{ id: s.id, cue: s.cue, best, tries, mastered: s.mastered === true }];
  });
  const ids = new Set(states.map((s) => s.id));
  const order = Array.isArray(queue) ? queue.filter((q): q is string => typeof q === "string" && ids.has(q)) : [];
  return { lines: states, queue: [...new Set(order)] };
}

function readAll(storage: Storage): Record<string, unknown> {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(MEMORISE_KEY) ?? "{}");
    return typeof parsed === "object" && parsed !== null && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export function readKept(unit: string, storage: Storage = localStorage): Kept | null {
  try {
    const entry = readAll(storage)[unit] as { text?: unknown; run?: unknown } | undefined;
    if (!entry || typeof entry.text !== "string") return null;
    const run = readRun(entry.run);
    return run ? { text: entry.text, run } : null;
  } catch {
    return null;
  }
}

// Keeps the unit's script and run; a blank script or no run removes the entry.
export function writeKept(unit: string, kept: Kept | null, storage: Storage = localStorage): void {
  try {
    const all = readAll(storage);
    if (!kept || kept.text.trim() === "") delete all[unit];
    else all[unit] = kept;
    storage.setItem(MEMORISE_KEY, JSON.stringify(all));
  } catch {
    // A full or refused storage leaves the run unsaved; the screen goes on.
  }
}
