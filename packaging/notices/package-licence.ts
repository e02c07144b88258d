// What an npm package says about its licence: the SPDX expression of its package.json and the
// text of its licence files. A bundled package without both cannot be credited, so it is an error.
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";

/** How a package reaches the page: its code, a style sheet it brings, a file it ships (a font). */
export type BundledAs = "script" | "style" | "file";

export interface LicenceFile {
  readonly name: string;
  readonly text: string;
}

export interface PackageLicence {
  readonly name: string;
  readonly version: string;
  readonly license: string;
  readonly homepage: string;
  readonly files: readonly LicenceFile[];
}

export interface BundledPackage extends PackageLicence {
  readonly bundledAs: readonly BundledAs[];
}

/** LICENSE, LICENCE, COPYING, NOTICE and OFL, with or without an extension or a suffix. */
const LICENCE_FILE = /^(?:licen[cs]e|copying|notice|ofl)(?:[.-].*)?$/i;

interface PackageJson {
  name?: unknown;
  version?: unknown;
  license?: unknown;
  licenses?: unknown;
  homepage?: unknown;
  repository?: unknown;
}

/** npm's own field, or the older object and array forms some packages still publish. */
function licenseOf(json: PackageJson): string | undefined {
  const typeOf = (value: unknown) =>
    typeof value === "string"
      ? value
      : value && typeof value === "object" && "type" in value && typeof value.type === "string"
        ? value.type
        : undefined;
  const single = typeOf(json.license);
  if (single) return single;
  if (Array.isArray(json.licenses)) {
    const types = json.licenses.map(typeOf).filter((type) => type !== undefined);
    if (types.length > 0) return types.length === 1 ? types[0] : `(${types.join(" OR ")})`;
  }
  return undefined;
}

function homepageOf(json: PackageJson): string {
  if (typeof json.homepage === "string") return json.homepage;
  const repository = json.repository;
  const url =
    typeof repository === "string"
      ? repository
      : repository && typeof repository === "object" && "url" in repository
        ? repository.url
        : undefined;
  return typeof url === "string" ? url.replace(/^git\+/, "").replace(/\.git$/, "") : "";
}

/** Reads the package in `root` (the folder holding its package.json); throws what is missing. */
export function readPackageLicence(root: string): PackageLicence {
  const json = JSON.parse(readFileSync(path.join(root, "package.json"), "utf8")) as PackageJson;
  const name = typeof json.name === "string" ? json.name : path.basename(root);
  const version = typeof json.version === "string" ? json.version : "";
  const license = licenseOf(json);
  // UNLICENSED is npm's word for "no one may use this": nothing we could ship.
  if (!license || /^UNLICENSED$/i.test(license))
    throw new Error(`${name} ${version} (${root}) names no licence in its package.json`);
  // npm's form for a licence of the package's own: "SEE LICENSE IN <file>".
  const named = /^SEE LICEN[CS]E IN (.+)$/i.exec(license)?.[1];
  const names = readdirSync(root, { withFileTypes: true })
    .filter((entry) => entry.isFile() && LICENCE_FILE.test(entry.name))
    .map((entry) => entry.name);
  if (named && !names.includes(named)) names.push(named);
  const files = names
    .sort()
    .map((file) => ({ name: file, text: readFileSync(path.join(root, file), "utf8") }));
  if (files.length === 0)
    throw new Error(`${name} ${version} (${root}) ships no licence file (LICENSE, COPYING, ...)`);
  return { name, version, license, homepage: homepageOf(json), files };
}
