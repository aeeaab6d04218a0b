import { existsSync } from "node:fs";
import { dirname, resolve } from "node:path";
import tsParser from "@typescript-eslint/parser";

// Each folder of the interface is entered from outside only through its index.ts, so a folder can
// rearrange its own files without touching another's. A folder's test helpers are its second door
// (testing.ts); style sheets and data files are taken by path. The windows' entries (main.tsx and the
// companion windows' frame/mount.tsx) are the exception: they take each window's first files by path so
// that a window loads only its own chunk, not everything a folder's index names.
const DEEP_IMPORT = {
  regex: "^(\\.\\.?/)+[^./][^/]*/(?!testing$)(?!.*\\.(css|json)$)",
  message: "Import from the folder's index.ts (or its testing.ts), not from a file inside another folder.",
};

// A folder's index loaded with import() is a chunk entry that needs everything the folder offers, so
// the chunks it shares with other windows carry the whole folder and those windows load it all. Take
// the names by a plain import in a module that is itself loaded lazily, as main.tsx does with
// features.ts.
const indexNotLazy = {
  rules: {
    "index-not-lazy": {
      meta: { type: "problem", schema: [] },
      create(context) {
        return {
          ImportExpression(node) {
            const spec = node.source.type === "Literal" ? node.source.value : null;
            if (typeof spec !== "string" || !spec.startsWith(".")) return;
            if (!existsSync(resolve(dirname(context.filename), spec, "index.ts"))) return;
            context.report({ node, message: "Import a folder's index by name, not with import(): loaded lazily, it brings the whole folder into every window that shares a chunk with it." });
          },
        };
      },
    },
  },
};

export default [
  { ignores: ["dist/**", "node_modules/**"] },
  {
    files: ["src/**/*.{ts,tsx}", "tools/**/*.ts", "bench/**/*.ts"],
    languageOptions: { parser: tsParser, ecmaVersion: "latest", sourceType: "module" },
    plugins: { tuvora: indexNotLazy },
    rules: { "no-restricted-imports": ["error", { patterns: [DEEP_IMPORT] }], "tuvora/index-not-lazy": "error" },
  },
  { files: ["src/main.tsx", "src/frame/mount.tsx"], rules: { "no-restricted-imports": "off" } },
  // The build treats index files as free of side effects (see vite.config.ts), so work done when an
  // index loads would be dropped: it belongs in the module that needs it.
  {
    files: ["src/**/index.ts"],
    rules: {
      "no-restricted-syntax": [
        "error",
        { selector: "ImportDeclaration[specifiers.length=0]", message: "An index.ts only names what its folder offers; import for side effects where they are needed." },
        { selector: "Program > ExpressionStatement", message: "An index.ts only names what its folder offers; do work where it is needed." },
      ],
    },
  },
];
