// Words as they are said: a text cut into lower-case spoken words, the ways a number can be said, and
// whether a heard word is the written one (spelling variants and small slips of the recogniser pass).

const DASHES = /[\s\-\u2010\u2011\u2012\u2013\u2014\u2015]+/;
const APOSTROPHES = /[\u2018\u2019\u201A\u201B\u02BC\u02B9\u2032\u0060\u00B4\uFF07]/g;
const EDGES = /^[^\p{L}\p{N}]+|[^\p{L}\p{N}]+$/gu;
const INITIALISM = /^\p{L}(\.\p{L})+\.?$/u;

// One word as it is said: lower case, straight apostrophes, no punctuation at its ends, a lone "&" or
// "%" said out, and an initialism without its dots.
export function spokenWord(piece: string): string {
  const lower = piece.toLowerCase().replace(APOSTROPHES, "'");
  if (lower === "&") return "and";
  if (lower === "%") return "percent";
  const bare = lower.replace(EDGES, "");
  return INITIALISM.test(bare) ? bare.replace(/\./g, "") : bare;
}

// The text's spoken words: "1,000" is 1000, "%" and "&" are said, dashes part words, and "U.S." is "us".
export function speechWords(text: string): string[] {
  const said = text
    .replace(/(?<=\d),(?=\d)/g, "")
    .replace(/%/g, " percent ")
    .replace(/&/g, " and ");
  return said
    .split(DASHES)
    .map(spokenWord)
    .filter((w) => w !== "");
}

const ONES = [
  "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
  "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen",
];
const TENS = ["", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"];

const belowHundred = (n: number): string[] => (n < 20 ? [ONES[n]] : n % 10 === 0 ? [TENS[n / 10]] : [TENS[Math.floor(n / 10)], ONES[n % 10]]);

// The ways to say "0" or a whole number of one to four digits without a leading zero, as word lists:
// the full form with "and", the same without it, and from 1100 up (not whole thousands) the year form.
// Nothing for any other word.
export function numberSpellings(word: string): string[][] {
  if (!/^(0|[1-9]\d{0,3})$/.test(word)) return [];
  const n = Number(word);
  if (n === 0) return [["zero"]];
  const thousands = Math.floor(n / 1000);
  const hundreds = Math.floor((n % 1000) / 100);
  const rest = n % 100;
  const head: string[] = [];
  if (thousands) head.push(ONES[thousands], "thousand");
  if (hundreds) head.push(ONES[hundreds], "hundred");
  const forms: string[][] = [];
  if (rest === 0) forms.push(head);
  else if (head.length > 0) forms.push([...head, "and", ...belowHundred(rest)], [...head, ...belowHundred(rest)]);
  else forms.push(belowHundred(rest));
  if (n >= 1100 && n % 1000 !== 0) {
    const high = Math.floor(n / 100);
    const low = n % 100;
    forms.push([...belowHundred(high), ...(low === 0 ? ["hundred"] : low < 10 ? ["oh", ONES[low]] : belowHundred(low))]);
  }
  return forms;
}

// British endings written the American way, so "colour" and "color" are one word.
function american(word: string): string {
  return word
    .replace(/^([a-z]{3,})our(s|ed|ing|ful|able|ite|ites|ist|ists|y)?$/, "$1or$2")
    .replace(/^([a-z]{3,})is(e|es|ed|ing|er|ers|ation|ations)$/, "$1iz$2")
    .replace(/^([a-z]{3,})ys(e|es|ed|ing)$/, "$1yz$2")
    .replace(/^([a-z]{2,})tre(s?)$/, "$1ter$2");
}

function editDistance(a: string, b: string): number {
  let prev = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const row = [i];
    for (let j = 1; j <= b.length; j++) row[j] = Math.min(prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    prev = row;
  }
  return prev[b.length];
}

// A word worked out once for matching many times: lower case without apostrophes, the same spelt the
// American way, and whether it holds a digit.
export interface WordKey {
  plain: string;
  usual: string;
  digits: boolean;
}

export function wordKey(word: string): WordKey {
  const plain = word.toLowerCase().replace(/'/g, "");
  return { plain, usual: american(plain), digits: /\d/.test(plain) };
}

// Whether a heard word is the written one: equal, equal once spelt the American way, or (both of four
// letters or more, no digits) a few letters apart. Lengths far apart skip the edit distance.
export function keysMatch(x: WordKey, y: WordKey): boolean {
  if (x.plain === y.plain) return true;
  if (x.digits || y.digits) return false;
  if (x.usual === y.usual) return true;
  const a = x.plain.length;
  const b = y.plain.length;
  if (a < 4 || b < 4) return false;
  const allowed = Math.max(1, Math.floor(Math.max(a, b) / 5));
  return Math.abs(a - b) <= allowed && editDistance(x.plain, y.plain) <= allowed;
}

export const sameWord = (a: string, b: string): boolean => keysMatch(wordKey(a), wordKey(b));
