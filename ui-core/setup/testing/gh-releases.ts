// The texts of named gh releases, shared with the end-to-end fake gh (and checked
// against the real Debian release by the contract tests), scripted into ScriptedTools.
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { succeeded, type ScriptedTools } from "./scripted-tools";

export type GhRelease = "2.23.0" | "2.83.0";

// The test runner works from the project root (the page's tests run in a browser-like
// environment, where module addresses are not file paths).
export const GH_RELEASES_DIR = path.resolve("tests/e2e/fakes/releases");

/** A text of `release`; a command without its own help has the flags it had in 2.23.0. */
export function ghReleaseText(release: GhRelease, file: string): string {
  const own = path.join(GH_RELEASES_DIR, `gh-${release}`, file);
  return readFileSync(
    existsSync(own) ? own : path.join(GH_RELEASES_DIR, "gh-2.23.0", file),
    "utf8",
  );
}

/** Makes the auth help texts answer like `release`. */
export function scriptGhHelp(tools: ScriptedTools, release: GhRelease = "2.83.0"): ScriptedTools {
  return tools
    .on("gh auth login --help", succeeded(ghReleaseText(release, "auth-login.help")))
    .on("gh auth logout --help", succeeded(ghReleaseText(release, "auth-logout.help")));
}

/** Makes `gh --version` and the auth help texts answer like `release`. */
export function scriptGhRelease(
  tools: ScriptedTools,
  release: GhRelease = "2.83.0",
): ScriptedTools {
  return scriptGhHelp(tools, release).on(
    "gh --version",
    succeeded(ghReleaseText(release, "version")),
  );
}

/** The command lines that learnt the release's flags, left out where a test follows the actions. */
export const isGhProbe = (line: string) =>
  line === "gh --version" || (line.startsWith("gh auth ") && line.endsWith(" --help"));
