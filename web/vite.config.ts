import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { fonts } from "./tools/fonts.ts";

const INDEX_FILE = /\/src\/(.+\/)?index\.ts$/;

export default defineConfig({
  plugins: [react(), fonts()],
  base: "/",
  build: {
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
    // The page is served from inside the program; no inline scripts are allowed by its policy.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    // A folder's index.ts only names what the folder offers (the lint keeps it so). Built as free of
    // side effects, importing one name through an index brings that name's module alone, so each
    // window and screen loads only the code and styles it uses.
    rolldownOptions: {
      treeshake: { moduleSideEffects: (id: string) => !INDEX_FILE.test(id) },
    },
  },
  // The extraction worker loads its readers on demand, which needs a module worker.
  worker: { format: "es" },
  test: {
    // Tests run under Node, which takes the PDF library's build for older runtimes.
    alias: [
      { find: /^pdfjs-dist$/, replacement: "pdfjs-dist/legacy/build/pdf.mjs" },
      { find: /^pdfjs-dist\/build\/(.*)$/, replacement: "pdfjs-dist/legacy/build/$1" },
    ],
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test-setup.ts"],
  },
});
