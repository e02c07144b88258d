import { fileURLToPath } from "node:url";
import path from "node:path";

export const repoRoot = fileURLToPath(new URL("../../..", import.meta.url));
export const fakesDir = path.join(repoRoot, "tests/e2e/fakes");
export const artifactsDir = path.join(repoRoot, "tests/e2e/artifacts");

export function hostBinary(): string {
  return process.env.VELARTO_HOST_BIN ?? path.join(repoRoot, "build/velarto-hub");
}
