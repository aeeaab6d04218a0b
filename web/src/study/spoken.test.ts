import { describe, expect, it } from "vitest";
import { numberSpellings, sameWord, speechWords } from "./spoken";

describe("speechWords", () => {
  it.each([
    ["Hello, World!", ["hello", "world"]],
    ["1,000 people & 50% of them", ["1000", "people", "and", "50", "percent", "of", "them"]],
    ["well-known — and\u2013so on", ["well", "known", "and", "so", "on"]],
    ["The U.S.A. and e.g. this", ["the", "usa", "and", "eg", "this"]],
    ["don\u2019t \u201Cquote\u201D", ["don't", "quote"]],
    ["  --  ...  ", []],
    ["& %", ["and", "percent"]],
  ])("%j", (text, words) => expect(speechWords(text)).toEqual(words));
});

describe("numberSpellings", () => {
  const said = (word: string) => numberSpellings(word).map((w) => w.join(" "));
  it.each([
    ["0", ["zero"]],
    ["7", ["seven"]],
    ["21", ["twenty one"]],
    ["300", ["three hundred"]],
    ["1984", ["one thousand nine hundred and eighty four", "one thousand nine hundred eighty four", "nineteen eighty four"]],
    ["2005", ["two thousand and five", "two thousand five", "twenty oh five"]],
    ["1905", ["one thousand nine hundred and five", "one thousand nine hundred five", "nineteen oh five"]],
    ["1900", ["one thousand nine hundred", "nineteen hundred"]],
    ["2000", ["two thousand"]],
    ["1050", ["one thousand and fifty", "one thousand fifty"]],
    ["007", []],
    ["12345", []],
    ["1.5", []],
    ["ten", []],
  ])("%s", (word, forms) => expect(said(word)).toEqual(forms));
});

describe("sameWord", () => {
  it.each([
    ["colour", "color", true],
    ["colours", "colors", true],
    ["favourite", "favorite", true],
    ["organise", "organize", true],
    ["organisation", "organization", true],
    ["analysed", "analyzed", true],
    ["centre", "center", true],
    ["metres", "meters", true],
    ["Don't", "dont", true],
    ["cat", "cut", false],
    ["word", "ward", true],
    ["memorise", "memorize", true],
    ["students", "student", true],
    ["tomorrow", "borrow", false],
    ["1984", "1985", false],
    ["1984", "1984", true],
    ["hour", "hor", false],
  ])("%s / %s", (a, b, same) => {
    expect(sameWord(a, b)).toBe(same);
    expect(sameWord(b, a)).toBe(same);
  });
});
