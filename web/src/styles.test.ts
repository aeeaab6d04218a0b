import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";

// Every style sheet closes each block it opens. The bundler joins the sheets into one, so a rule left
// open (as a merge of two branches that both add rules at the end can leave one) nests every later
// sheet's rules under it and they stop applying, with no error anywhere.

const src = __dirname;

function sheets(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? sheets(join(dir, e.name)) : e.name.endsWith(".css") ? [join(dir, e.name)] : []));
}

// The depth of the braces at the end of the text, or the line where a block closes that was never
// opened; comments and quoted strings do not count.
function openBlocks(css: string): { depth: number; strayLine: number | null } {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, (c) => c.replace(/[^\n]/g, " ")).replace(/"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'/g, (s) => s.replace(/[^\n]/g, " "));
  let depth = 0;
  let line = 1;
  for (const ch of text) {
    if (ch === "\n") line++;
    else if (ch === "{") depth++;
    else if (ch === "}" && --depth < 0) return { depth, strayLine: line };
  }
  return { depth, strayLine: null };
}

describe("the style sheets", () => {
  it.each([
    [".a { color: red; }", 0],
    [".a { .b { color: red; }", 1],
    ['.a::before { content: "{"; } /* { */', 0],
  ])("counts %j as %i open", (css, depth) => expect(openBlocks(css).depth).toBe(depth));

  it.each(sheets(src).map((f) => [relative(src, f), f]))("%s closes every block it opens", (_name, file) => {
    expect(openBlocks(readFileSync(file, "utf8"))).toEqual({ depth: 0, strayLine: null });
  });
});
