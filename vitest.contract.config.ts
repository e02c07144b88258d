import { defineConfig } from "vitest/config";

// The app's parsers and the end-to-end fakes against the real gh and Vercel CLI,
// installed privately by scripts/contract-tools.sh and run offline.
export default defineConfig({
  test: {
    environment: "node",
    include: ["tests/contract/**/*.contract.ts"],
    testTimeout: 180_000,
    hookTimeout: 180_000,
  },
});
