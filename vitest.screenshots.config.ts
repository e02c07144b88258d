import { defineConfig } from "vitest/config";

// The pictures of the app in docs/images, made in the real window of the end-to-end world.
// Run by scripts/screenshots.sh only: ./test does not make them.
export default defineConfig({
  test: {
    environment: "node",
    include: ["tests/e2e/screenshots/**/*.shots.ts"],
    testTimeout: 900_000,
    hookTimeout: 120_000,
    globalSetup: ["tests/e2e/harness/global-setup.ts"],
  },
});
