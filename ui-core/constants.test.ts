// @vitest-environment node
// The host and the page each define the shared constants once; they must agree.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import {
  ARGUMENT_REFUSED_START,
  BRIDGE_CHANNEL,
  DEFAULT_API_URL,
  PRODUCT_NAME,
  PROJECTS_FOLDER_NAME,
} from "./constants";
import { FAILURE_FILE, FIX_BUILD_PROMPT } from "./build-fix";
import { LEGACY_FOLDER, MIGRATION_PROMPT } from "./legacy";

const config = readFileSync(new URL("../src/core/config.h", import.meta.url), "utf8");
const viteConfig = readFileSync(new URL("../vite.config.ts", import.meta.url), "utf8");
const styleSheet = readFileSync(new URL("../ui-assets/style.css", import.meta.url), "utf8");

/** An `oklch(L% C h)` colour of the theme as 8-bit sRGB (CSS Color 4's conversion). */
function oklchToSrgb(text: string): number[] {
  const match = /oklch\(([\d.]+)%\s+([\d.]+)\s+([\d.]+)\)/.exec(text);
  if (!match) throw new Error(`not an oklch colour: ${text}`);
  const [lightness, chroma, hue] = [Number(match[1]) / 100, Number(match[2]), Number(match[3])];
  const a = chroma * Math.cos((hue * Math.PI) / 180);
  const b = chroma * Math.sin((hue * Math.PI) / 180);
  const l = (lightness + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m = (lightness - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s = (lightness - 0.0894841775 * a - 1.291485548 * b) ** 3;
  const linear = [
    4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
    -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
    -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s,
  ];
  const gamma = (x: number) => (x <= 0.0031308 ? 12.92 * x : 1.055 * x ** (1 / 2.4) - 0.055);
  return linear.map((x) => Math.round(Math.min(1, Math.max(0, gamma(x))) * 255));
}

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
    ["kArgumentRefusedStart", ARGUMENT_REFUSED_START],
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

  it("paints the window, before the page's first frame, with the page's own background", () => {
    const body = /\bbody\s*\{[^}]*?background-color:\s*var\((--color-[\w-]+)\)/.exec(styleSheet);
    expect(body).not.toBeNull();
    const token = new RegExp(`${body![1]}:\\s*([^;]+);`).exec(styleSheet);
    expect(token).not.toBeNull();
    const host = /kPageBackgroundRgb\s*=\s*0x([0-9a-fA-F]{6})\s*;/.exec(config);
    expect(host).not.toBeNull();
    const rgb = parseInt(host![1], 16);
    expect(oklchToSrgb(token![1])).toEqual([(rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff]);
  });

  it("keeps the default server under a domain of its own", () => {
    const host = new URL(DEFAULT_API_URL).hostname;
    expect(new URL(DEFAULT_API_URL).protocol).toBe("https:");
    expect(host.split(".").length).toBeGreaterThanOrEqual(3);
  });
});
