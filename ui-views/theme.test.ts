// @vitest-environment node
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const sheet = readFileSync(
  fileURLToPath(new URL("../ui-assets/style.css", import.meta.url)),
  "utf8",
);

const COLOR_TOKENS = {
  "zinc-50": "oklch(98.5% 0 none)",
  "zinc-100": "oklch(96.7% .001 286.375)",
  "zinc-200": "oklch(92% .004 286.32)",
  "zinc-300": "oklch(87.1% .006 286.286)",
  "zinc-400": "oklch(70.5% .015 286.067)",
  "zinc-500": "oklch(55.2% .016 285.938)",
  "zinc-600": "oklch(44.2% .017 285.786)",
  "zinc-700": "oklch(37% .013 285.805)",
  "zinc-800": "oklch(27.4% .006 286.033)",
  "zinc-900": "oklch(21% .006 285.885)",
  "zinc-950": "oklch(14.1% .005 285.823)",
  "brand-400": "oklch(78% .15 162)",
  "brand-500": "oklch(70% .16 162)",
  "brand-600": "oklch(60% .15 162)",
  "emerald-200": "oklch(90.5% .093 164.15)",
  "emerald-300": "oklch(84.5% .143 164.978)",
  "emerald-400": "oklch(76.5% .177 163.223)",
  "emerald-500": "oklch(69.6% .17 162.48)",
  "amber-100": "oklch(96.2% .059 95.617)",
  "amber-200": "oklch(92.4% .12 95.746)",
  "amber-300": "oklch(87.9% .169 91.605)",
  "amber-400": "oklch(82.8% .189 84.429)",
  "amber-500": "oklch(76.9% .188 70.08)",
  "red-200": "oklch(88.5% .062 18.334)",
  "red-300": "oklch(80.8% .114 19.571)",
  "red-400": "oklch(70.4% .191 22.216)",
  "red-500": "oklch(63.7% .237 25.331)",
  black: "#000",
  white: "#fff",
} as const;

describe("style sheet", () => {
  it("defines exactly the colour tokens with their values", () => {
    const defined = Object.fromEntries(
      [...sheet.matchAll(/--color-([a-z0-9-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]),
    );
    expect(defined).toEqual(COLOR_TOKENS);
  });

  it("defines only the three named animations", () => {
    const names = [...sheet.matchAll(/@keyframes\s+([a-z-]+)/g)].map((m) => m[1]);
    expect(names).toEqual(["spin", "fade-in", "pop-in"]);
    expect(sheet).toContain("--animate-spin: spin 1s linear infinite;");
    expect(sheet).toContain("--animate-fade-in: fade-in 0.15s ease-out;");
    expect(sheet).toContain("--animate-pop-in: pop-in 0.18s cubic-bezier(0.16, 1, 0.3, 1);");
  });

  it.each([
    [
      '--font-sans: "Geist Variable", ui-sans-serif, system-ui, -apple-system, "Segoe UI", sans-serif;',
    ],
    ['--font-mono: "Geist Mono Variable", ui-monospace, "Cascadia Code", Consolas, monospace;'],
    ["color-scheme: dark;"],
    ["animation-duration: 1ms !important;"],
    ["transition-duration: 1ms !important;"],
  ])("holds %s", (rule) => {
    expect(sheet).toContain(rule);
  });
});
