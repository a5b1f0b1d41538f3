/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// The desktop program embeds dist/ and serves it from its own scheme; during development it
// loads the page from this server on port 1420 instead.
export default defineConfig({
  plugins: [preact()],
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // No inline scripts or styles: the program's Content-Security-Policy allows only files.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
  // Unit tests of the pure modules; the browser tests in tests/ run on node's own runner.
  test: { include: ['src/**/*.test.ts'], environment: 'node' },
});
