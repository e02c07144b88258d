// @vitest-environment node
// The host and the page each define the shared constants once; they must agree.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { BRIDGE_CHANNEL, DEFAULT_API_URL, PRODUCT_NAME, PROJECTS_FOLDER_NAME } from "./constants";
import { FAILURE_FILE, FIX_BUILD_PROMPT } from "./build-fix";
import { LEGACY_FOLDER, MIGRATION_PROMPT } from "./legacy";

const config = readFileSync(new URL("../src/core/config.h", import.meta.url), "utf8");
const viteConfig = readFileSync(new URL("../vite.config.ts", import.meta.url), "utf8");

/** The value of a `std::string_view` constant, adjacent literals joined. */
function hostConstant(name: string): string {
  const match = new RegExp(`${name}\\s*=\\s*((?:\\s*"(?:[^"\\\\]|\\\\.)*")+)\\s*;`).exec(config);
  if (!match) throw new Error(`${name} not found in config.h`);
  return [...match[1].matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]).join("");
}

describe("constants shared with the host", () => {
  it.each([
    ["kDefaultApiUrl", DEFAULT_API_URL],
    ["kProductName", PRODUCT_NAME],
    ["kMigrationPrompt", MIGRATION_PROMPT],
    ["kFixBuildPrompt", FIX_BUILD_PROMPT],
    ["kProjectsFolderName", PROJECTS_FOLDER_NAME],
    ["kLegacyFolderName", LEGACY_FOLDER],
    ["kBridgeChannel", BRIDGE_CHANNEL],
  ])("%s", (name, value) => {
    expect(hostConstant(name)).toBe(value);
  });

  it("asks Claude Code to read the file the failure is written to", () => {
    expect(FIX_BUILD_PROMPT).toContain(` ${FAILURE_FILE.join("/")}.`);
  });

  it("asks Claude Code to migrate the folder the import fills", () => {
    expect(MIGRATION_PROMPT).toContain(` em ${LEGACY_FOLDER}/.`);
  });

  it("serves the development page where the host looks for it", () => {
    const server = /server:\s*\{\s*host:\s*"([^"]+)",\s*port:\s*(\d+)/.exec(viteConfig);
    expect(server).not.toBeNull();
    expect(hostConstant("kDevServerUrl")).toBe(`http://${server![1]}:${server![2]}/`);
  });

  it("keeps the default server under a domain of its own", () => {
    const host = new URL(DEFAULT_API_URL).hostname;
    expect(new URL(DEFAULT_API_URL).protocol).toBe("https:");
    expect(host.split(".").length).toBeGreaterThanOrEqual(3);
  });
});
