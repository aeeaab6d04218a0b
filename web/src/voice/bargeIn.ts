// Telling the student's own words from the echo of Wemi's voice that a listening screen hears.

const STOP_WORDS = new Set(["stop", "wait", "hold", "hang", "pause", "wemi", "sorry", "actually", "hey", "excuse", "no", "nope"]);
const FILLERS = new Set(["um", "uh", "er", "erm", "mm", "hmm", "ah", "oh"]);

export function speechWords(text: string): string[] {
  return text
    .toLowerCase()
    .normalize("NFKD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^a-z0-9'\s]/g, " ")
    .split(/\s+/)
    .map((w) => w.replace(/^'+|'+$/g, ""))
    .filter((w) => w !== "");
}

// Words whose lengths differ by more than one are far apart whatever their letters.
function distance(a: string, b: string): number {
  if (Math.abs(a.length - b.length) > 1) return 2;
  let prev = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const row = [i];
    for (let j = 1; j <= b.length; j++) row[j] = Math.min(prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    prev = row;
  }
  return prev[b.length];
}

export function sameWord(a: string, b: string): boolean {
  if (a === b) return true;
  const [shorter, longer] = a.length <= b.length ? [a, b] : [b, a];
  if (shorter.length >= 4 && longer.length >= 5 && longer.startsWith(shorter)) return true;
  return shorter.length >= 5 && distance(a, b) <= 1;
}

const ignored = (w: string) => /\d/.test(w) || w.length < 2 || FILLERS.has(w);

export interface BargeIn {
  // The heard text from the student's first own word on.
  mine: string;
  own: number;
  run: number;
  stop: boolean;
}

export function bargeIn(heard: string, spoken: string): BargeIn {
  const spokenWords = [...new Set(speechWords(spoken))];
  const tokens = heard.split(/\s+/).filter((t) => t !== "");
  let own = 0;
  let run = 0;
  let current = 0;
  let first = -1;
  let stop = false;
  tokens.forEach((token, i) => {
    const word = speechWords(token).find((w) => !ignored(w));
    if (word === undefined) return;
    if (spokenWords.some((s) => sameWord(word, s))) {
      current = 0;
      return;
    }
    own++;
    current++;
    run = Math.max(run, current);
    if (first < 0) first = i;
    if (STOP_WORDS.has(word)) stop = true;
  });
  return { mine: first < 0 ? "" : tokens.slice(first).join(" "), own, run, stop };
}

export const isBargeIn = (b: BargeIn): boolean => b.stop || b.run >= 2 || b.own >= 3;
