// @vitest-environment node
// Real Vite builds of a small page over a node_modules of made-up packages: what the record lists
// is what the page really carries, and a package that cannot be credited stops the build.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { build } from "vite";
import { afterEach, describe, expect, it } from "vitest";
import type { BundledPackage } from "./package-licence";
import { PAGE_PACKAGES_FILE, pagePackages } from "./page-packages-plugin";

let root: string | undefined;
afterEach(() => {
  if (root) rmSync(root, { recursive: true, force: true });
  root = undefined;
});

type Files = Record<string, string>;

function write(base: string, files: Files) {
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(path.dirname(path.join(base, name)), { recursive: true });
    writeFileSync(path.join(base, name), text);
  }
}

const MIT_TEXT = "MIT License\n\nCopyright (c) 2024 Someone\n";

/** A page with a script and a style sheet, over packages that each reach it another way. */
function page(): string {
  root = mkdtempSync(path.join(tmpdir(), "velarto-page-packages-"));
  write(root, {
    "index.html":
      '<!doctype html><link rel="stylesheet" href="./style.css"><script type="module" src="./main.js"></script>',
    "main.js": 'import { greet } from "@acme/greet";\ndocument.title = greet();\n',
    "style.css": '@import "plain-css/theme.css";\n@import "webfont";\nbody { color: red; }\n',
    "node_modules/@acme/greet/package.json": JSON.stringify({
      name: "@acme/greet",
      version: "2.1.0",
      license: "MIT",
      type: "module",
      main: "index.js",
      repository: { type: "git", url: "git+https://github.com/acme/greet.git" },
    }),
    "node_modules/@acme/greet/index.js": 'export const greet = () => "olá";\n',
    "node_modules/@acme/greet/LICENSE": MIT_TEXT,
    "node_modules/plain-css/package.json": JSON.stringify({
      name: "plain-css",
      version: "1.0.0",
      licenses: [{ type: "MIT" }],
    }),
    "node_modules/plain-css/theme.css": "html { margin: 0; }\n",
    "node_modules/plain-css/LICENCE.md": MIT_TEXT,
    "node_modules/webfont/package.json": JSON.stringify({
      name: "webfont",
      version: "5.0.0",
      license: "OFL-1.1",
      style: "index.css",
      homepage: "https://fonts.example",
    }),
    "node_modules/webfont/index.css":
      '@font-face { font-family: W; src: url(./files/w.woff2) format("woff2"); }\n',
    "node_modules/webfont/files/w.woff2": "not really a font",
    "node_modules/webfont/LICENSE": "SIL Open Font License, Version 1.1\n",
    // Installed, never imported: not part of the page.
    "node_modules/unused/package.json": JSON.stringify({ name: "unused", version: "9.9.9" }),
    "node_modules/unused/index.js": "export default 1;\n",
  });
  return root;
}

async function buildPage(dir: string): Promise<BundledPackage[]> {
  await build({
    root: dir,
    configFile: false,
    logLevel: "silent",
    plugins: [pagePackages()],
    build: { outDir: path.join(dir, "dist"), assetsInlineLimit: 0 },
  });
  const record = JSON.parse(readFileSync(path.join(dir, "dist", PAGE_PACKAGES_FILE), "utf8")) as {
    packages: BundledPackage[];
  };
  return record.packages;
}

describe("the page build's record of its npm packages", () => {
  it("lists each package the script, the style sheet or an emitted file brings, with its licence", async () => {
    const packages = await buildPage(page());
    expect(
      packages.map(({ name, version, license, homepage, bundledAs }) => ({
        name,
        version,
        license,
        homepage,
        bundledAs,
      })),
    ).toEqual([
      {
        name: "@acme/greet",
        version: "2.1.0",
        license: "MIT",
        homepage: "https://github.com/acme/greet",
        bundledAs: ["script"],
      },
      {
        name: "plain-css",
        version: "1.0.0",
        license: "MIT",
        homepage: "",
        bundledAs: ["style"],
      },
      {
        name: "webfont",
        version: "5.0.0",
        license: "OFL-1.1",
        homepage: "https://fonts.example",
        bundledAs: ["style", "file"],
      },
    ]);
    expect(packages.map((p) => p.files)).toEqual([
      [{ name: "LICENSE", text: MIT_TEXT }],
      [{ name: "LICENCE.md", text: MIT_TEXT }],
      [{ name: "LICENSE", text: "SIL Open Font License, Version 1.1\n" }],
    ]);
  });

  it.each([
    {
      what: "ships no licence file",
      problem: "ships no licence file",
      change: (dir: string) => rmSync(path.join(dir, "node_modules/@acme/greet/LICENSE")),
    },
    {
      what: "has no licence field",
      problem: "names no licence",
      change: (dir: string) =>
        write(dir, {
          "node_modules/plain-css/package.json": JSON.stringify({
            name: "plain-css",
            version: "1.0.0",
          }),
        }),
    },
    {
      what: "is UNLICENSED",
      problem: "names no licence",
      change: (dir: string) =>
        write(dir, {
          "node_modules/webfont/package.json": JSON.stringify({
            name: "webfont",
            version: "5.0.0",
            license: "UNLICENSED",
            style: "index.css",
          }),
        }),
    },
  ])("stops the build when a bundled package $what", async ({ problem, change }) => {
    const dir = page();
    change(dir);
    await expect(buildPage(dir)).rejects.toThrow(problem);
  });
});
