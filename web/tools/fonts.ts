// Serves the three font families from the program itself. The page's policy allows fonts only from
// its own origin, so the files come out of the @fontsource packages at build time and land at
// /fonts/, with /fonts.css declaring their faces and the licence texts beside them.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import type { Plugin } from "vite";

const require = createRequire(import.meta.url);

interface Family {
  name: string;
  pkg: string;
  weights: string[];
  file: (subset: string, weight: string) => string;
  licence: string;
}

const FAMILIES: Family[] = [
  {
    name: "Geist",
    pkg: "@fontsource-variable/geist",
    weights: ["100 900"],
    file: (subset) => `geist-${subset}-wght-normal.woff2`,
    licence: "LICENSE-geist.txt",
  },
  {
    name: "Source Serif 4",
    pkg: "@fontsource-variable/source-serif-4",
    weights: ["200 900"],
    file: (subset) => `source-serif-4-${subset}-opsz-normal.woff2`,
    licence: "LICENSE-source-serif-4.txt",
  },
  {
    name: "IBM Plex Mono",
    pkg: "@fontsource/ibm-plex-mono",
    weights: ["400", "500"],
    file: (subset, weight) => `ibm-plex-mono-${subset}-${weight}-normal.woff2`,
    licence: "LICENSE-ibm-plex-mono.txt",
  },
];

const SUBSETS = ["latin-ext", "latin"];

const packageDir = (pkg: string) => dirname(require.resolve(`${pkg}/package.json`));

interface Output {
  path: string;
  source: () => Buffer | string;
}

function outputs(): Output[] {
  const out: Output[] = [];
  const faces: string[] = [];
  for (const f of FAMILIES) {
    const dir = packageDir(f.pkg);
    const ranges = JSON.parse(readFileSync(join(dir, "unicode.json"), "utf8")) as Record<string, string>;
    for (const weight of f.weights) {
      for (const subset of SUBSETS) {
        const file = f.file(subset, weight);
        out.push({ path: `fonts/${file}`, source: () => readFileSync(join(dir, "files", file)) });
        faces.push(
          [
            "@font-face {",
            `  font-family: "${f.name}";`,
            "  font-style: normal;",
            "  font-display: swap;",
            `  font-weight: ${weight};`,
            `  src: url("/fonts/${file}") format("woff2");`,
            `  unicode-range: ${ranges[subset]};`,
            "}",
          ].join("\n"),
        );
      }
    }
    out.push({ path: `fonts/${f.licence}`, source: () => readFileSync(join(dir, "LICENSE")) });
  }
  out.push({ path: "fonts.css", source: () => faces.join("\n\n") + "\n" });
  return out;
}

export function fonts(): Plugin {
  return {
    name: "tuvora-fonts",
    generateBundle() {
      for (const o of outputs()) this.emitFile({ type: "asset", fileName: o.path, source: o.source() });
    },
    configureServer(server) {
      const byPath = new Map(outputs().map((o) => [`/${o.path}`, o]));
      server.middlewares.use((req, res, next) => {
        const o = byPath.get((req.url ?? "").split("?")[0]);
        if (!o) return next();
        res.setHeader("Content-Type", o.path.endsWith(".css") ? "text/css" : o.path.endsWith(".txt") ? "text/plain" : "font/woff2");
        res.end(o.source());
      });
    },
  };
}
