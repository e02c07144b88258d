// Creating an app from the new-project dialog, end to end: the real host, real git
// behind fake gh and vercel, a fake Velarto server, and the terminal that opens Claude Code.
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { waitFor, type App } from "./harness/app";
import {
  json,
  startFakeServer,
  type FakeServer,
  type RecordedRequest,
} from "./harness/fake-server";
import * as wd from "./harness/webdriver";
import {
  ACCESS_KEY,
  answerFilePicker,
  buttonNamed,
  cardNames,
  clickButton,
  clickWhenEnabled,
  connectedWorld,
  keyRead,
  openDialogs,
  placeOldApp,
  readState,
  saveSettings,
  screenshotWhenStill,
  seedProjects,
  startReadyApp,
  TEMPLATE_REPO,
  waitForText,
  endTest,
} from "./fixtures/ready-world";

const MIGRATION_PROMPT =
  "Detectei arquivos legados em _legacy_reference/. Migre a interface, estilos e lógica de JavaScript/localStorage para os componentes Next.js em /app utilizando lib/api.ts para persistência e Tailwind para layout. Ao concluir, atualize o app.";

let app: App | undefined;
let server: FakeServer | undefined;

afterEach(async (context) => {
  await endTest(context, "creation", app, server);
  app = undefined;
  server = undefined;
});

function session() {
  if (!app) throw new Error("app not started");
  return app.session;
}

/** Opens the new-project dialog and types a name into its field; returns the field. */
async function typeProjectName(typed: string): Promise<string> {
  await clickButton(app!, "Criar Novo Aplicativo");
  const field = await waitFor("the name field", () =>
    wd.find(session(), { css: "input[placeholder='vistoria-imoveis']" }),
  );
  await wd.typeInto(session(), field, typed);
  return field;
}

/**
 * Records, in order, every progress heading and notice the dialog shows, so that states
 * that pass quickly (a step, the success before the dialog closes itself) are not missed.
 */
async function recordDialog(): Promise<void> {
  await wd.execute(
    session(),
    `window.__seen = [];
     const note = (text) => { if (window.__seen[window.__seen.length - 1] !== text) window.__seen.push(text); };
     const scan = () => {
       for (const p of document.querySelectorAll('[role="dialog"] p')) {
         const text = p.textContent.trim();
         if (/^Etapa \\d\\/5$/.test(text) || text === 'Projeto criado com sucesso!') note(text);
       }
       for (const n of document.querySelectorAll('[role="dialog"] [data-tone]'))
         note(n.getAttribute('data-tone') + ': ' + n.textContent.trim());
     };
     new MutationObserver(scan).observe(document.body, { childList: true, subtree: true, characterData: true });`,
  );
}

function seen(): Promise<string[]> {
  return wd.execute<string[]>(session(), "return window.__seen");
}

function registrations(): RecordedRequest[] {
  return server!.requests.filter((r) => r.method === "POST" && r.path === "/api/admin/projects");
}

/** How many recorded calls of a fake start with `prefix`. */
function callCount(file: string, prefix: string): number {
  return readState(app!.world, file)
    .split("\n")
    .filter((line) => line.startsWith(prefix)).length;
}

interface EnvCall {
  name: string;
  value: string;
  argv: string;
  cwd: string;
}

function envCalls(): EnvCall[] {
  return readState(app!.world, "vercel-env.log")
    .split("--- env add\n")
    .filter(Boolean)
    .map((block) =>
      Object.fromEntries(
        block
          .trimEnd()
          .split("\n")
          .map((line) => line.split(/=(.*)/s).slice(0, 2)),
      ),
    )
    .map((fields) => fields as unknown as EnvCall);
}

async function firstCardName(): Promise<string> {
  return wd.execute<string>(
    session(),
    "return document.querySelector('article h3')?.textContent ?? ''",
  );
}

async function waitForCard(name: string): Promise<void> {
  await waitFor(
    `the card of ${name}`,
    async () => ((await firstCardName()) === name ? true : undefined),
    90_000,
  );
}

async function waitForFile(file: string): Promise<string> {
  return waitFor(`the file ${file}`, async () =>
    existsSync(file) ? readFileSync(file, "utf8") : undefined,
  );
}

async function activeStepDetail(): Promise<string> {
  return wd.execute<string>(
    session(),
    "return document.querySelector('li[data-state=\"active\"] p')?.textContent ?? ''",
  );
}

async function stepStates(): Promise<string[]> {
  return wd.execute<string[]>(
    session(),
    "return [...document.querySelectorAll('[role=\"dialog\"] ol > li')].map((li) => li.dataset.state)",
  );
}

describe("creating an app", () => {
  it("registers, clones, configures, publishes and opens Claude Code in the new folder", async () => {
    server = await startFakeServer();
    const world = connectedWorld();
    writeFileSync(path.join(world.state, "vercel-deploy-gate"), "");
    app = await startReadyApp(world);
    await seedProjects(app, [
      {
        id: "9",
        name: "app-de-antes",
        vercelUrl: "https://app-de-antes.vercel.app",
        localPath: path.join(world.projects, "app-de-antes"),
        apiKey: "pk_test_app-de-antes",
        createdAt: "2026-01-05T09:00:00.000Z",
      },
    ]);
    await saveSettings(app, server.url);

    const field = await typeProjectName("Meu App Incrível");
    const input = { [wd.ELEMENT]: field };
    expect(await wd.execute(session(), "return arguments[0].value", [input])).toBe(
      "meu-app-incrivel",
    );
    expect(await wd.execute(session(), "return arguments[0].spellcheck", [input])).toBe(false);
    await waitForText(app, "https://meu-app-incrivel.vercel.app");

    await recordDialog();
    await clickWhenEnabled(app, "Criar e Publicar");

    // The deployment waits at the gate: the first three steps are done and step 4 shows the CLI.
    await waitFor("the deployment's progress", async () =>
      (await activeStepDetail()).startsWith("Vercel: ") ? true : undefined,
    );
    expect(await stepStates()).toEqual(["done", "done", "done", "active", "pending"]);
    await waitForText(
      app,
      "Criando “meu-app-incrivel”... Isso leva alguns minutos. Não feche o programa.",
    );
    expect(await wd.findAll(session(), buttonNamed("Cancelar"))).toHaveLength(0);
    await screenshotWhenStill(app, "creation-progress");
    writeFileSync(path.join(world.state, "vercel-deploy-go"), "");

    await waitForCard("meu-app-incrivel");
    expect(await cardNames(app)).toEqual(["meu-app-incrivel", "app-de-antes"]);
    await waitFor("the dialog to close itself", async () =>
      (await openDialogs(app!)).length === 0 ? true : undefined,
    );
    expect(await seen()).toEqual([
      "Etapa 1/5",
      "Etapa 2/5",
      "Etapa 3/5",
      "Etapa 4/5",
      "Etapa 5/5",
      "Projeto criado com sucesso!",
    ]);

    const folder = path.join(world.projects, "meu-app-incrivel");
    const key = "pk_test_meu-app-incrivel";
    expect(readFileSync(path.join(folder, ".env.local"), "utf8")).toBe(
      `NEXT_PUBLIC_API_URL=${server.url}/api/v1\nNEXT_PUBLIC_PROJECT_KEY=${key}\n`,
    );
    expect(existsSync(path.join(folder, "package.json"))).toBe(true);

    const [registration] = registrations();
    expect(registrations()).toHaveLength(1);
    expect(JSON.parse(registration.body)).toMatchObject({ name: "meu-app-incrivel" });
    expect(registration.headers.authorization).toBe(`Bearer ${ACCESS_KEY}`);
    expect(readState(world, "gh.calls")).toContain(
      `gh repo create meu-app-incrivel --template ${TEMPLATE_REPO} --private --clone\n`,
    );

    // Both variables reached the Vercel CLI on its standard input, never on its command line.
    const env = envCalls();
    expect(env.map(({ name, value, cwd }) => ({ name, value, cwd }))).toEqual([
      { name: "NEXT_PUBLIC_API_URL", value: `${server.url}/api/v1`, cwd: folder },
      { name: "NEXT_PUBLIC_PROJECT_KEY", value: key, cwd: folder },
    ]);
    for (const call of env) {
      // In the personal team of the account ("ana-velarto"), named by its id.
      expect(call.argv).toBe(
        `env add ${call.name} production --force --no-sensitive --yes --scope team_anavelarto`,
      );
    }
    expect(readState(world, "vercel.calls")).not.toContain(key);

    const stored = await wd.execute<{ name: string; vercelUrl: string; localPath: string }[]>(
      session(),
      "return JSON.parse(localStorage.getItem('velarto:projects'))",
    );
    expect(stored).toMatchObject([
      {
        name: "meu-app-incrivel",
        vercelUrl: "https://meu-app-incrivel.vercel.app",
        localPath: folder,
      },
      { name: "app-de-antes" },
    ]);

    const claude = await waitForFile(path.join(world.state, "claude.log"));
    expect(claude).toBe(`cwd=${folder}\n`);
    expect(readState(world, "terminal.log")).toContain(`cwd=${folder}\n`);
  });

  it("shows a failed build with its last lines and finishes on retry without redoing earlier work", async () => {
    server = await startFakeServer();
    const world = connectedWorld();
    writeFileSync(path.join(world.state, "vercel-deploy-build-fails"), "");
    // No terminal: Claude Code cannot open, so the success stays on screen with its warning.
    app = await startReadyApp(world, { without: ["x-terminal-emulator"] });
    await saveSettings(app, server.url);

    await typeProjectName("falha-build");
    await clickWhenEnabled(app, "Criar e Publicar");
    await waitForText(
      app,
      "Não deu certo na etapa 4 de 5 (conectando com a vercel e gerando link).",
    );
    await waitForText(
      app,
      "O aplicativo não conseguiu ser montado na Vercel. Tente novamente; se continuar, peça ajuda e envie os detalhes técnicos.",
    );
    await wd.click(
      session(),
      await wd.find(session(), {
        xpath: "//summary[normalize-space()='Detalhes técnicos (para suporte)']",
      }),
    );
    const details = await wd.execute<string>(
      session(),
      "return document.querySelector('[role=\"dialog\"] pre').textContent",
    );
    const lines = details.split("\n");
    expect(lines).toHaveLength(20);
    expect(lines[0].trim()).toBe("Creating an optimized production build ...");
    expect(lines[19]).toBe('Error: Command "npm run build" exited with 1');
    await screenshotWhenStill(app, "creation-error");

    const before = {
      registrations: registrations().length,
      repoCreate: callCount("gh.calls", "gh repo create"),
      link: callCount("vercel.calls", "vercel link"),
      envAdd: callCount("vercel.calls", "vercel env add"),
      deploy: callCount("vercel.calls", "vercel deploy"),
    };
    expect(before).toEqual({ registrations: 1, repoCreate: 1, link: 1, envAdd: 2, deploy: 1 });

    await clickWhenEnabled(app, "Tentar novamente");
    await waitForText(app, "“falha-build” está no ar!", 90_000);
    await waitForText(app, "Projeto criado, mas não foi possível abrir o Claude Code: ");
    expect(await wd.findAll(session(), buttonNamed("Concluir"))).toHaveLength(1);
    await screenshotWhenStill(app, "creation-done");

    expect({
      registrations: registrations().length,
      repoCreate: callCount("gh.calls", "gh repo create"),
      link: callCount("vercel.calls", "vercel link"),
      envAdd: callCount("vercel.calls", "vercel env add"),
      deploy: callCount("vercel.calls", "vercel deploy"),
    }).toEqual({ ...before, deploy: 2 });
    expect(readFileSync(path.join(world.projects, "falha-build", ".env.local"), "utf8")).toContain(
      "NEXT_PUBLIC_PROJECT_KEY=pk_test_falha-build\n",
    );

    await clickButton(app, "Concluir");
    await waitForCard("falha-build");
    expect(await openDialogs(app)).toEqual([]);
  });

  it("names the lost connection instead of the account, and finishes on retry once it is back", async () => {
    server = await startFakeServer();
    const world = connectedWorld();
    app = await startReadyApp(world);
    await saveSettings(app, server.url);
    // The internet goes away after the computer check: gh now reports the stored account as
    // invalid, in the words it uses for a revoked one.
    const offline = path.join(world.state, "offline");
    writeFileSync(offline, "");

    await typeProjectName("sem-internet");
    await clickWhenEnabled(app, "Criar e Publicar");
    await waitForText(app, "Não deu certo na etapa 1 de 5 (registrando projeto no servidor).");
    await waitForText(
      app,
      "Não foi possível falar com o GitHub. Verifique sua internet e tente de novo.",
    );
    expect(await wd.findAll(session(), buttonNamed("Conectar Conta do GitHub"))).toHaveLength(0);
    expect(readState(world, "gh.calls")).toContain("gh api --hostname github.com user\n");
    expect(registrations()).toHaveLength(0);

    rmSync(offline);
    await clickWhenEnabled(app, "Tentar novamente");
    await waitForCard("sem-internet");
    expect(registrations()).toHaveLength(1);
  });

  it("sends a refused access key to the settings, above the dialog, and succeeds after saving a new one", async () => {
    server = await startFakeServer();
    server.route("POST /api/admin/projects", json(401, { message: "Unauthorized" }));
    app = await startReadyApp(connectedWorld());
    await saveSettings(app, server.url);

    await typeProjectName("chave-errada");
    await clickWhenEnabled(app, "Criar e Publicar");
    await waitForText(app, "Não deu certo na etapa 1 de 5 (registrando projeto no servidor).");
    await waitForText(app, "A chave de acesso do Velarto é inválida ou expirou.");

    await clickButton(app, "Abrir Configurações");
    await waitFor("the settings dialog", async () =>
      (await openDialogs(app!)).length === 2 ? true : undefined,
    );
    expect(await openDialogs(app)).toEqual(["Criar novo aplicativo", "Configurações"]);

    server.route(
      "POST /api/admin/projects",
      json(201, { project: { id: 501 }, api_key: "pk_test_chave-errada" }),
    );
    await keyRead(app);
    const key = await wd.find(session(), { css: "#admin-token" });
    // WebDriver's clear fires no input event: a re-render landing between the clear and the
    // typing puts the old key back in front. Type again until the field holds just the new one.
    for (let attempt = 0; attempt < 3; attempt++) {
      await wd.clear(session(), key);
      await wd.typeInto(session(), key, "tok_admin_novo");
      const typed = await wd.execute<string>(
        session(),
        "return document.querySelector('#admin-token').value",
      );
      if (typed === "tok_admin_novo") break;
    }
    await clickWhenEnabled(app, "Salvar");
    await waitFor("the settings to close", async () =>
      (await openDialogs(app!)).length === 1 ? true : undefined,
    );

    await clickWhenEnabled(app, "Tentar novamente");
    await waitForCard("chave-errada");
    const last = registrations().at(-1);
    expect(registrations()).toHaveLength(2);
    expect(last?.headers.authorization).toBe("Bearer tok_admin_novo");
  });

  it("imports the chosen old app into the new project and opens Claude Code with the migration request", async () => {
    server = await startFakeServer();
    const world = connectedWorld();
    const oldApp = placeOldApp(world, "app-antigo");
    app = await startReadyApp(world);
    await saveSettings(app, server.url);

    await typeProjectName("vistoria-antiga");
    await answerFilePicker(app, oldApp);
    await clickButton(app, "Selecionar pasta");
    await waitForText(
      app,
      "Os arquivos serão copiados para _legacy_reference e o Claude Code já abre com o pedido de migração.",
    );
    expect(
      await wd.findAll(session(), { css: `[role="dialog"] li [title="${oldApp}"]` }),
    ).toHaveLength(1);
    expect(await wd.execute(session(), "return window.__pickerTitles")).toEqual([
      "Escolha a pasta do app antigo",
    ]);

    await recordDialog();
    await clickWhenEnabled(app, "Criar e Publicar");
    await waitForCard("vistoria-antiga");
    expect(await seen()).toContain("success: 3 arquivos copiados para _legacy_reference.");

    const folder = path.join(world.projects, "vistoria-antiga");
    for (const file of ["index.html", "estilo.css", "js/app.js"]) {
      expect(readFileSync(path.join(folder, "_legacy_reference", "app-antigo", file), "utf8")).toBe(
        readFileSync(path.join(oldApp, file), "utf8"),
      );
    }
    const claude = await waitForFile(path.join(world.state, "claude.log"));
    expect(claude).toBe(`cwd=${folder}\narg=${MIGRATION_PROMPT}\n`);
  });
});
