import { defineConfig } from "vitest/config";
import preact from "@preact/preset-vite";

export default defineConfig({
  plugins: [preact()],
  test: {
    environment: "happy-dom",
    include: [
      "ui-core/**/*.test.ts",
      "ui-core/**/*.test.tsx",
      "ui-views/**/*.test.tsx",
      "ui-views/**/*.test.ts",
      "packaging/**/*.test.ts",
      "tests/docs/**/*.test.ts",
    ],
    restoreMocks: true,
  },
});
