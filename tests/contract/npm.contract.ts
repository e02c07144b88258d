// The machine's own npm (11.19 here; the release Node.js brings) against the fake npm
// of the end-to-end tests, for the commands the app runs to move global installs into
// the user's prefix. Both run offline: they only read and write the user's ~/.npmrc.
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { run, runFake, throwawayHome, type Output } from "./harness";

/** The runs the app makes, in order, with the user's prefix inside the throwaway home. */
async function moveToUserPrefix(npm: (args: string[], home: string) => Promise<Output>) {
  const home = throwawayHome();
  const prefix = path.join(home, ".local");
  const set = await npm(["config", "set", "prefix", prefix], home);
  const get = await npm(["config", "get", "prefix"], home);
  const global = await npm(["prefix", "-g"], home);
  return { prefix, set, get, global, npmrc: readFileSync(path.join(home, ".npmrc"), "utf8") };
}

describe("the fake npm keeps the user's prefix as the real npm does", () => {
  it("sets it silently in ~/.npmrc and answers it back as the global prefix", async () => {
    const state = mkdtempSync(path.join(tmpdir(), "velarto-contract-state-"));
    const real = await moveToUserPrefix((args, home) => run("npm", args, { home }));
    const faked = await moveToUserPrefix((args, home) => runFake("npm", args, { home, state }));
    for (const result of [real, faked]) {
      expect(result.set).toEqual({ stdout: "", stderr: "", code: 0 });
      expect(result.get.stdout.trim()).toBe(result.prefix);
      expect(result.global.stdout.trim()).toBe(result.prefix);
      expect(result.npmrc.trim()).toBe(`prefix=${result.prefix}`);
    }
  });
});
