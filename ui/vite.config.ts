import { defineConfig } from "vite";

// One script and one stylesheet under /assets/, embedded into the program at build time.
export default defineConfig({
  base: "/",
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rollupOptions: { output: { inlineDynamicImports: true } },
  },
  server: { port: 1420, strictPort: true },
  // The tests run on fake timers, so their limit bounds only how long drawing takes: seconds on a busy machine.
  test: {
    environment: "jsdom",
    globals: true,
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
