// Records which npm packages end up in the page, with their licences, as the build makes it: the
// modules of the script chunks, the packages the style sheets import (Tailwind's base styles, the
// fonts' @font-face rules) and the packages whose files are emitted (the fonts). The host build
// turns the record into THIRD-PARTY-NOTICES; a package without a licence stops the page build.
import { existsSync } from "node:fs";
import path from "node:path";
import type { Plugin } from "vite";
import { readPackageLicence, type BundledAs, type BundledPackage } from "./package-licence.ts";

/** Beside Vite's own build metadata (.vite/manifest.json); the host never serves this folder. */
export const PAGE_PACKAGES_FILE = ".vite/third-party.json";

const NODE_MODULES = "/node_modules/";

/** The folder of the package a bundled file belongs to, or undefined for the page's own files. */
export function packageRootOf(file: string): string | undefined {
  const at = file.lastIndexOf(NODE_MODULES);
  if (at < 0) return undefined;
  const start = at + NODE_MODULES.length;
  const parts = file.slice(start).split("/");
  const name = parts[0].startsWith("@") ? parts.slice(0, 2).join("/") : parts[0];
  return file.slice(0, start) + name;
}

/** The package a bare import specifier names ("@scope/name/file.css" → "@scope/name"). */
function packageNameOf(specifier: string): string | undefined {
  if (/^(?:[./]|[a-z][a-z0-9+.-]*:)/i.test(specifier)) return undefined;
  const parts = specifier.split("/");
  return parts[0].startsWith("@") ? parts.slice(0, 2).join("/") : parts[0];
}

/** Node's lookup: node_modules/<name> in the importer's folder or the nearest one above it. */
function findPackage(name: string, importer: string): string | undefined {
  for (let dir = path.dirname(importer); ; dir = path.dirname(dir)) {
    const candidate = path.join(dir, "node_modules", ...name.split("/"));
    if (existsSync(path.join(candidate, "package.json"))) return candidate;
    if (path.dirname(dir) === dir) return undefined;
  }
}

const BUNDLED_AS_ORDER: readonly BundledAs[] = ["script", "style", "file"];

const CSS_IMPORT = /@import\s+(?:url\(\s*)?["']([^"']+)["']/g;
const CSS_FILE = /\.css(?:\?.*)?$/;

export function pagePackages(): Plugin {
  let root = process.cwd();
  const found = new Map<string, Set<BundledAs>>();
  const note = (packageRoot: string | undefined, as: BundledAs) => {
    if (packageRoot === undefined) return;
    const kinds = found.get(packageRoot) ?? new Set<BundledAs>();
    kinds.add(as);
    found.set(packageRoot, kinds);
  };
  return {
    name: "velarto:page-packages",
    apply: "build",
    // Before Tailwind's own transform, which inlines the imports and leaves no trace of them.
    enforce: "pre",
    configResolved(config) {
      root = config.root;
    },
    buildStart() {
      found.clear();
    },
    transform(code, id) {
      if (!CSS_FILE.test(id)) return null;
      const importer = id.replace(/\?.*$/, "");
      for (const match of code.matchAll(CSS_IMPORT)) {
        const name = packageNameOf(match[1]);
        if (name === undefined) continue;
        const packageRoot = findPackage(name, importer);
        if (packageRoot === undefined)
          this.error(`${importer} imports ${match[1]}, which is not installed`);
        note(packageRoot, "style");
      }
      return null;
    },
    generateBundle(_options, bundle) {
      for (const item of Object.values(bundle)) {
        if (item.type === "chunk") {
          for (const id of item.moduleIds) note(packageRootOf(id.replace(/\?.*$/, "")), "script");
        } else {
          for (const file of item.originalFileNames)
            note(packageRootOf(path.resolve(root, file)), "file");
        }
      }
      const packages: BundledPackage[] = [];
      for (const [packageRoot, kinds] of found) {
        try {
          const bundledAs = BUNDLED_AS_ORDER.filter((kind) => kinds.has(kind));
          packages.push({ ...readPackageLicence(packageRoot), bundledAs });
        } catch (error) {
          this.error(`The page bundles ${packageRoot}: ${(error as Error).message}`);
        }
      }
      packages.sort((a, b) => a.name.localeCompare(b.name) || a.version.localeCompare(b.version));
      this.emitFile({
        type: "asset",
        fileName: PAGE_PACKAGES_FILE,
        source: `${JSON.stringify({ packages }, null, 2)}\n`,
      });
    },
  };
}
