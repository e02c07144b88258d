// The pictures of the app that the README and the AppStream metainfo show, made in the real
// window of the real-CLI world (the real gh, Vercel CLI and git against the simulated GitHub and
// Vercel, the fake Velarto server): each picture is a state the app reached by itself.
// Run by scripts/screenshots.sh, never by ./test.
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterAll, expect, it } from "vitest";
import { makeWorld, startApp, waitFor, type App, type World } from "../harness/app";
import { startFakeServer, type FakeServer } from "../harness/fake-server";
import { repoRoot } from "../harness/paths";
import * as wd from "../harness/webdriver";
import {
  clickButton,
  clickWhenEnabled,
  openDialogs,
  publishFromCard,
  saveSettings,
  screenshotWhenStill,
  waitForPublication,
  waitForText,
} from "../fixtures/ready-world";
import { startRealCliWorld, type RealCliWorld } from "../services/world";

const IMAGES = path.join(repoRoot, "docs/images");

let app: App | undefined;
let server: FakeServer | undefined;
let services: RealCliWorld | undefined;

afterAll(async () => {
  await app?.stop();
  await server?.close();
  await services?.stop();
});

/** Takes the picture once the window is still and files it under docs/images. */
async function picture(name: string): Promise<void> {
  mkdirSync(IMAGES, { recursive: true });
  copyFileSync(await screenshotWhenStill(app!, `readme-${name}`), path.join(IMAGES, `${name}.png`));
}

/** The computer as the real-CLI world has it, signed out of GitHub when asked. */
function start(world: World, signedOutOfGitHub = false): Promise<App> {
  return startApp({
    world,
    tools: ["node", "claude", "x-terminal-emulator"],
    realCli: {
      install(target: World) {
        services!.install(target);
        if (signedOutOfGitHub) rmSync(path.join(target.home, ".config/gh/hosts.yml"));
      },
    },
  });
}

async function startCreation(name: string): Promise<void> {
  await clickButton(app!, "Criar Novo Aplicativo");
  const field = await waitFor("the name field", () =>
    wd.find(app!.session, { css: "input[placeholder='vistoria-imoveis']" }),
  );
  await wd.typeInto(app!.session, field, name);
  await clickWhenEnabled(app!, "Criar e Publicar");
}

async function createApp(name: string): Promise<void> {
  await startCreation(name);
  await waitForPublication(app!, name, "Publicado agora", 240_000);
  await waitFor(
    "the creation dialog to close",
    async () => ((await openDialogs(app!)).length === 0 ? true : undefined),
    60_000,
  );
}

/** Everything the window shows as text. */
function pageText(): Promise<string> {
  return wd.execute<string>(app!.session, "return document.body.innerText");
}

it("pictures the main view, the setup panel, a creation and a failed publication", async () => {
  services = await startRealCliWorld();
  server = await startFakeServer();
  const world = makeWorld();

  // A computer whose GitHub account is not connected yet: the setup panel says what is left
  // and offers to do it.
  app = await start(world, true);
  await waitForText(app, "Atenção: dependências faltando", 90_000);
  await waitForText(app, "Conectar Conta do GitHub");
  await picture("setup");
  await app.stop();

  // Signed in: the computer is ready and the settings are saved.
  app = await start(world);
  await waitForText(app, "Pronto para criar", 90_000);
  await saveSettings(app, server.url);

  // A creation while Vercel builds the app: a slow build keeps the live log on screen.
  services.vercel.buildMilliseconds = 45_000;
  await startCreation("loja-de-bolos");
  await waitFor(
    "the build log under the Vercel step",
    async () => (await pageText()).includes("Creating an optimized production build") || undefined,
    180_000,
  );
  await picture("creation");
  services.vercel.buildMilliseconds = 1500;
  await waitForPublication(app, "loja-de-bolos", "Publicado agora", 240_000);
  await waitFor(
    "the creation dialog to close",
    async () => ((await openDialogs(app!)).length === 0 ? true : undefined),
    60_000,
  );

  // Two more apps, and an edit of the newest one as Claude Code would make it.
  await createApp("agenda-salao");
  await createApp("vistoria-imoveis");
  const page = path.join(world.projects, "vistoria-imoveis", "app", "page.tsx");
  writeFileSync(page, `${readFileSync(page, "utf8")}\n// fotos por cômodo\n`);
  await waitForPublication(app, "vistoria-imoveis", "Alterações não publicadas");
  await picture("main-view");

  // Publishing that edit after the Vercel login was revoked: the sentence and its remedy.
  services.vercel.tokenRevoked = true;
  await publishFromCard(app, "vistoria-imoveis");
  await waitForText(app, "A conta da Vercel não está conectada.", 180_000);
  await waitForText(app, "Conectar Conta da Vercel");
  await picture("publish-error");

  // Every call the real tools made was one the simulated services know.
  expect(services.unknownRequests()).toEqual([]);
});
