// @vitest-environment node
// The README stays true to the tree: what it names exists, the packages it tells users to
// install carry the version the build gives them, the Vercel CLI it names is the one the tests
// run, its benchmark figures are bench/README.md's last ones, and its pictures and the
// metainfo's are the ones scripts/screenshots.sh makes.
import { existsSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const root = fileURLToPath(new URL("../..", import.meta.url));
const read = (file: string) => readFileSync(path.join(root, file), "utf8");
const readme = read("README.md");
const metainfo = read("packaging/linux/com.velarto.hub.metainfo.xml");
const version = /^project\(velarto_hub VERSION ([0-9.]+)/m.exec(read("CMakeLists.txt"))?.[1];

/** Text between a heading-like start and the next "## " heading. */
function section(start: string): string {
  const from = readme.indexOf(start);
  expect(from, `README section starting "${start}"`).toBeGreaterThanOrEqual(0);
  const to = readme.indexOf("\n## ", from + start.length);
  return readme.slice(from, to < 0 ? undefined : to);
}

/** The pictures tests/e2e/screenshots takes, by file name. */
const pictures = [
  ...read("tests/e2e/screenshots/app-pictures.shots.ts").matchAll(/picture\("([\w-]+)"\)/g),
].map((match) => `${match[1]}.png`);

/** Width and height from a PNG's header. */
function pngSize(file: string): [number, number] {
  const data = readFileSync(file);
  return [data.readUInt32BE(16), data.readUInt32BE(20)];
}

describe("the README", () => {
  it("names only files and folders that exist", () => {
    const topLevel = new Set(readdirSync(root));
    const quoted = [...readme.matchAll(/```\w*\n([\s\S]*?)```|`([^`]+)`/g)].map(
      (match) => match[1] ?? match[2],
    );
    const linked = [...readme.matchAll(/\]\(([^)\s]+)\)|src="([^"]+)"/g)].map(
      (match) => match[1] ?? match[2],
    );
    const words = [...quoted.flatMap((text) => text.split(/\s+/)), ...linked].map((word) =>
      word.replace(/^\.\//, ""),
    );
    // Only names in the tree: `~/Documents` or `%LOCALAPPDATA%\…` are the user's computer.
    const inTree = words.filter((word) => topLevel.has(word.split("/")[0]));
    expect(inTree).toEqual(
      expect.arrayContaining(["run", "test", "scripts/screenshots.sh", "docs/images/setup.png"]),
    );
    expect(inTree.filter((name) => !existsSync(path.join(root, name)))).toEqual([]);
  });

  it("installs the version the build makes", () => {
    const installs = [
      ...readme.matchAll(/velarto-hub_([0-9.]+)_amd64\.deb|VelartoHub-Setup-([0-9.]+)\.exe/g),
    ];
    expect(installs.length).toBeGreaterThanOrEqual(2);
    expect(new Set(installs.map((match) => match[1] ?? match[2]))).toEqual(new Set([version]));
  });

  it("names the Vercel CLI release the real-CLI world runs", () => {
    const release = /^VERCEL_RELEASE=([0-9.]+)$/m.exec(read("scripts/contract-tools.sh"))?.[1];
    expect(release).toBeDefined();
    expect([...readme.matchAll(/Vercel CLI (\d+\.\d+\.\d+)/g)].map((match) => match[1])).toEqual([
      release,
    ]);
  });

  it("quotes the benchmarks' last figures from bench/README.md", () => {
    const figures = section("Benchmarks run on demand").match(/\d+\.\d+|\d+ ms/g) ?? [];
    expect(figures.length).toBeGreaterThan(5);
    const results = read("bench/README.md");
    expect(figures.filter((figure) => !results.includes(figure))).toEqual([]);
  });
});

describe("the pictures", () => {
  it("are the ones the screenshot run makes, in the README and in the metainfo", () => {
    const inReadme = [...readme.matchAll(/docs\/images\/([\w-]+\.png)/g)].map((match) => match[1]);
    const inMetainfo = [...metainfo.matchAll(/\/([\w-]+\.png)<\/image>/g)].map((match) => match[1]);
    expect(pictures.length).toBeGreaterThan(0);
    expect(new Set(inReadme)).toEqual(new Set(pictures));
    expect(new Set(inMetainfo)).toEqual(new Set(pictures));
  });

  it("have the size the metainfo gives them", () => {
    for (const match of metainfo.matchAll(/width="(\d+)" height="(\d+)">[^<]*\/([\w-]+\.png)</g)) {
      const file = path.join(root, "docs/images", match[3]);
      expect(pngSize(file), match[3]).toEqual([Number(match[1]), Number(match[2])]);
    }
  });
});
