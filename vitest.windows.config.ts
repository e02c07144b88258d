import { defineConfig } from "vitest/config";

// Run by scripts/windows-tests.sh once the host is cross-built and Wine is up.
export default defineConfig({
  test: {
    environment: "node",
    include: ["tests/windows/**/*.windows.ts"],
    fileParallelism: false,
    testTimeout: 300_000,
    hookTimeout: 120_000,
  },
});
