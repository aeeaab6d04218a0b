// @vitest-environment node
import { join } from "node:path";
import { ESLint } from "eslint";
import { describe, expect, it } from "vitest";

// The interface's own lint rules, run through the project's real configuration on code placed where
// it would live, so that a folder's index is told apart from a plain file by what is on disk.

const web = join(__dirname, "..");
const eslint = new ESLint({ cwd: web });

async function problems(code: string, file: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath: join(web, file) });
  return result.messages.map((m) => m.ruleId ?? m.message);
}

describe("a folder's index is never loaded lazily", () => {
  it.each([
    ["another folder's index", `void import("../courses");`, "src/classes/probe.ts", ["tuvora/index-not-lazy"]],
    ["a folder's index from the page's entry", `void import("./speech");`, "src/probe.tsx", ["tuvora/index-not-lazy"]],
    ["a sibling folder's index inside a folder", `void import("../settingsStore");`, "src/frame/data/probe.ts", ["tuvora/index-not-lazy"]],
    ["a plain file beside the importer", `void import("./sample");`, "src/frame/data/probe.ts", []],
    ["a window's first file by path from the entry", `void import("./courses/install");`, "src/main.tsx", []],
    ["a package", `void import("pdfjs-dist");`, "src/notes/probe.ts", []],
  ])("%s", async (_what, code, file, expected) => {
    expect(await problems(code, file)).toEqual(expected);
  });
});
