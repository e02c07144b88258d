// Importing an older app's files into an existing project from its card.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { makeWorld, saveScreenshot, startApp, waitFor, type App } from "./harness/app";
import * as wd from "./harness/webdriver";
import {
  answerFilePicker,
  clickButton,
  clickWhenEnabled,
  openDialogs,
  placeOldApp,
  readState,
  seedProjects,
  screenshotWhenStill,
  waitForText,
} from "./fixtures/ready-world";

const MIGRATION_PROMPT =
  "Detectei arquivos legados em _legacy_reference/. Migre a interface, estilos e lógica de JavaScript/localStorage para os componentes Next.js em /app utilizando lib/api.ts para persistência e Tailwind para layout. Ao concluir, atualize o app.";

let app: App | undefined;

afterEach(async (context) => {
  if (app && context.task.result?.state === "fail") {
    await saveScreenshot(app, "legacy-import-failed").catch(() => undefined);
  }
  await app?.stop();
  app = undefined;
});

/** Starts the app with one stored project whose folder exists, and waits for its card. */
async function startWithProject(name: string): Promise<{ folder: string; oldApp: string }> {
  const world = makeWorld();
  const folder = path.join(world.projects, name);
  mkdirSync(folder, { recursive: true });
  writeFileSync(path.join(folder, ".gitignore"), "node_modules/\n");
  const oldApp = placeOldApp(world);
  app = await startApp({ world, tools: ["claude", "x-terminal-emulator"] });
  await seedProjects(app, [
    {
      id: "77",
      name,
      vercelUrl: `https://${name}.vercel.app`,
      localPath: folder,
      apiKey: `pk_test_${name}`,
      createdAt: "2026-12-01T12:00:00.000Z",
    },
  ]);
  return { folder, oldApp };
}

describe("importing an old app from a project card", () => {
  it("keeps a refused selection in the dialog, then imports files and opens Claude Code", async () => {
    const { folder, oldApp } = await startWithProject("vistoria");
    await clickButton(app!, "Importar arquivos de referência");
    await waitForText(
      app!,
      "Copie os arquivos do app antigo para “vistoria”. Eles ficam só neste computador.",
    );
    expect(await openDialogs(app!)).toEqual(["Importar arquivos de referência"]);
    // The dialog is the last element of the document, outside the page's own root.
    expect(
      await wd.execute(
        app!.session,
        "return document.body.lastElementChild.querySelector('[role=dialog]') !== null",
      ),
    ).toBe(true);

    // The project's own folder cannot be its reference: the host refuses and the dialog stays.
    await answerFilePicker(app!, folder);
    await clickButton(app!, "Selecionar pasta");
    await clickWhenEnabled(app!, "Só importar");
    await waitForText(app!, "Escolha uma pasta fora da pasta deste projeto.");
    expect(await openDialogs(app!)).toEqual(["Importar arquivos de referência"]);
    await clickButton(app!, "Limpar");

    const files = ["index.html", "estilo.css", "js/app.js"].map((file) => path.join(oldApp, file));
    await answerFilePicker(app!, files);
    await clickButton(app!, "Selecionar arquivos");
    await waitFor("the chosen files", async () =>
      (await wd.findAll(app!.session, { css: "[role=dialog] li" })).length === 3 ? true : undefined,
    );
    expect(await wd.execute(app!.session, "return window.__pickerTitles")).toEqual([
      "Escolha os arquivos do app antigo",
    ]);
    await screenshotWhenStill(app!, "legacy-import-chosen");

    await clickWhenEnabled(app!, "Importar e abrir o Claude Code");
    await waitForText(app!, "Arquivos importados! Abrindo o Claude Code...");
    await waitForText(app!, "3 arquivos copiados para _legacy_reference.");
    expect(await openDialogs(app!)).toEqual([]);

    for (const file of files) {
      expect(
        readFileSync(path.join(folder, "_legacy_reference", path.basename(file)), "utf8"),
      ).toBe(readFileSync(file, "utf8"));
    }
    expect(readFileSync(path.join(folder, ".gitignore"), "utf8")).toContain("_legacy_reference/");
    const claude = await waitFor(
      "the fake claude",
      async () => readState(app!.world, "claude.log") || undefined,
    );
    expect(claude).toBe(`cwd=${folder}\narg=${MIGRATION_PROMPT}\n`);
  });
});
