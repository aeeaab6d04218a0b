import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { fonts } from "./tools/fonts.ts";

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
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test-setup.ts"],
  },
});
