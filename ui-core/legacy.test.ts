import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  baseName,
  importLegacyFiles,
  LEGACY_FOLDER,
  mergeSelections,
  MIGRATION_PROMPT,
  pickLegacyFiles,
  pickLegacyFolder,
  summarizeImport,
} from "./legacy";
import { installFakeHost, type FakeHost } from "./testing/fake-host";

const MB = 1048576;

describe("summarizeImport", () => {
  it.each([
    [1, 500 * 1024, "1 arquivo copiado para _legacy_reference."],
    [1, 3000, "1 arquivo copiado para _legacy_reference."],
    [0, 0, "0 arquivos copiados para _legacy_reference."],
    [3, MB, "3 arquivos copiados (1,0 MB) para _legacy_reference."],
    [2, MB - 1, "2 arquivos copiados para _legacy_reference."],
    [12, 2621440, "12 arquivos copiados (2,5 MB) para _legacy_reference."],
    // Exactly on a half: rounds up.
    [4, 2.25 * MB, "4 arquivos copiados (2,3 MB) para _legacy_reference."],
    [4, 1.25 * MB, "4 arquivos copiados (1,3 MB) para _legacy_reference."],
    [4, 1.75 * MB - 1, "4 arquivos copiados (1,7 MB) para _legacy_reference."],
    [5, 1.04 * MB, "5 arquivos copiados (1,0 MB) para _legacy_reference."],
    [7, 9.96 * MB, "7 arquivos copiados (10,0 MB) para _legacy_reference."],
    [20000, 1073741824, "20000 arquivos copiados (1024,0 MB) para _legacy_reference."],
  ])("%i files, %i bytes", (files, bytes, expected) => {
    expect(summarizeImport({ files, bytes: Math.round(bytes) })).toBe(expected);
  });
});

describe("summarizeImport names the linked project files left alone", () => {
  it.each([
    [[], "2 arquivos copiados para _legacy_reference."],
    [
      [".gitignore"],
      "2 arquivos copiados para _legacy_reference. O arquivo .gitignore é um link para outro lugar e não foi alterado.",
    ],
    [
      [".gitignore", ".vercelignore", "tsconfig.json"],
      "2 arquivos copiados para _legacy_reference. Os arquivos .gitignore, .vercelignore e tsconfig.json são links para outro lugar e não foram alterados.",
    ],
  ])("%j", (untouched, expected) => {
    expect(summarizeImport({ files: 2, bytes: 10, untouched })).toBe(expected);
  });
});

describe("mergeSelections", () => {
  it.each([
    ["adds new paths after the current ones", ["/a"], ["/b", "/c"], ["/a", "/b", "/c"]],
    [
      "drops a path already chosen in another letter case",
      ["C:\\Apps\\Old"],
      ["c:\\apps\\old"],
      ["C:\\Apps\\Old"],
    ],
    [
      "keeps same-named files of different folders",
      ["/x/index.html"],
      ["/y/index.html"],
      ["/x/index.html", "/y/index.html"],
    ],
    [
      "does not compare paths of one batch with each other",
      [],
      ["/a", "/A", "/a"],
      ["/a", "/A", "/a"],
    ],
    ["an empty pick changes nothing", ["/a"], [], ["/a"]],
  ])("%s", (_label, current, picked, expected) => {
    expect(mergeSelections(current, picked)).toEqual(expected);
  });

  it("leaves the current list untouched", () => {
    const current = ["/a"];
    mergeSelections(current, ["/b"]);
    expect(current).toEqual(["/a"]);
  });
});

describe("baseName", () => {
  it.each([
    ["C:\\Users\\ana\\meu-app", "meu-app"],
    ["C:\\Users\\ana\\meu-app\\", "meu-app"],
    ["C:\\Users\\ana\\meu-app\\\\/", "meu-app"],
    ["/home/ana/site/index.html", "index.html"],
    ["C:\\", "C:"],
    ["/", "/"],
    ["script.js", "script.js"],
    ["", ""],
  ])("%s", (path, expected) => {
    expect(baseName(path)).toBe(expected);
  });
});

describe("host calls", () => {
  let fake: FakeHost;
  beforeEach(() => {
    fake = installFakeHost();
  });
  afterEach(() => fake.uninstall());

  it("imports the selection unchanged and in order", async () => {
    const summary = { files: 2, bytes: 10, skipped: 0, destination: "/d/_legacy_reference" };
    fake.handle("import_legacy_files", () => summary);
    const result = await importLegacyFiles("/docs/VelartoProjects/app", ["/b", "/a"]);
    expect(result).toEqual(summary);
    expect(fake.calls).toEqual([
      {
        cmd: "import_legacy_files",
        args: { projectDir: "/docs/VelartoProjects/app", sources: ["/b", "/a"] },
      },
    ]);
  });

  it("passes the command's error text on", async () => {
    const text = "Escolha uma pasta fora da pasta deste projeto.";
    fake.handle("import_legacy_files", () => {
      throw new Error(text);
    });
    await expect(importLegacyFiles("/p", ["/p"])).rejects.toThrow(text);
  });

  it.each([
    ["one folder", "/old/app", ["/old/app"]],
    ["cancelled", null, null],
    ["a list is not a folder answer", ["/old/app"], null],
    ["an empty path", "", null],
  ])("folder picker: %s", async (_label, answer, expected) => {
    fake.handle("dialog.open", () => answer);
    expect(await pickLegacyFolder()).toEqual(expected);
    expect(fake.calls[0]).toEqual({
      cmd: "dialog.open",
      args: {
        title: "Escolha a pasta do app antigo",
        directory: true,
        multiple: false,
        filters: [],
      },
    });
  });

  it.each([
    ["several files", ["/old/a.html", "/old/b.js"], ["/old/a.html", "/old/b.js"]],
    ["a single path is a list of one", "/old/a.html", ["/old/a.html"]],
    ["an empty list", [], null],
    ["cancelled", null, null],
  ])("files picker: %s", async (_label, answer, expected) => {
    fake.handle("dialog.open", () => answer);
    expect(await pickLegacyFiles()).toEqual(expected);
    expect(fake.calls[0]).toEqual({
      cmd: "dialog.open",
      args: {
        title: "Escolha os arquivos do app antigo",
        directory: false,
        multiple: true,
        filters: [
          {
            name: "Arquivos do app (HTML, JS, CSS)",
            extensions: ["html", "htm", "js", "mjs", "jsx", "ts", "tsx", "css", "json"],
          },
          { name: "Todos os arquivos", extensions: ["*"] },
        ],
      },
    });
  });

  it("a failing picker rejects so the chooser can word it", async () => {
    fake.handle("dialog.open", () => {
      throw new Error("portal indisponível");
    });
    await expect(pickLegacyFiles()).rejects.toThrow("portal indisponível");
  });
});

it("the migration request names the reference folder", () => {
  expect(LEGACY_FOLDER).toBe("_legacy_reference");
  expect(
    MIGRATION_PROMPT.startsWith("Detectei arquivos legados em _legacy_reference/. Migre"),
  ).toBe(true);
});
