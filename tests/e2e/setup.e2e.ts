// Preparing the computer in the real window: the check at start, fixing everything
// with the installers, the browser logins, disconnecting and switching accounts,
// a failed install, and a program found only after the user PATH was reloaded.
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import {
  installFake,
  makeWorld,
  saveScreenshot,
  startApp,
  waitFor,
  type App,
  type AppOptions,
  type World,
} from "./harness/app";
import * as wd from "./harness/webdriver";

let app: App | undefined;
afterEach(async () => {
  await app?.stop();
  app = undefined;
});

const FIX_ALL = "Corrigir e Instalar Tudo";
const NEEDS_SETUP = "Atenção: dependências faltando";
const READY = "Pronto para criar";
const PANEL_TITLE = "Preparar o computador";

const button = (name: string) => `//button[normalize-space()='${name}']`;
const row = (label: string) => `//li[.//p[normalize-space()='${label}']]`;
const rowButton = (label: string, name: string) => `${row(label)}${button(name)}`;
const toast = (title: string) =>
  `//*[@role='status' or @role='alert']//p[normalize-space()='${title}']`;
const textIs = (text: string) => `//*[normalize-space()='${text}']`;

async function present(xpath: string): Promise<boolean> {
  return (await wd.findAll(app!.session, { xpath })).length > 0;
}

/** Waits for a match; on time-out the error carries the page's text, to see what stood there. */
async function waitUntil(xpath: string, ms = 30_000): Promise<void> {
  try {
    await waitFor(xpath, async () => (await present(xpath)) || undefined, ms);
  } catch (error) {
    const page = await wd
      .execute<string>(app!.session, "return document.body.innerText")
      .catch(() => "(page not readable)");
    throw new Error(`${String(error)}\n--- page text ---\n${page}`);
  }
}

/** Clicks the first match once it exists; a redraw between finding and clicking is retried. */
async function clickOn(xpath: string): Promise<void> {
  await waitFor(`click ${xpath}`, async () => {
    const [element] = await wd.findAll(app!.session, { xpath });
    if (!element) return undefined;
    await wd.click(app!.session, element);
    return true;
  });
}

/** The rendered text of the first match (WebDriver's own text leaves out clipped lines). */
async function textOf(xpath: string): Promise<string> {
  const text = await wd.execute<string | null>(
    app!.session,
    "const node = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue; return node ? node.innerText : null;",
    [xpath],
  );
  if (text === null) throw new Error(`nothing at ${xpath}`);
  return text;
}

const rowText = (label: string) => textOf(row(label));

/** On Linux nothing on screen may name Windows, its installer or its store. */
async function expectNoWindowsWords(): Promise<void> {
  const text = await wd.execute<string>(app!.session, "return document.body.innerText");
  expect(text).not.toMatch(/Windows|winget|Microsoft/);
}

function calls(world: World, tool: string): string[] {
  const file = path.join(world.state, `${tool}.calls`);
  return existsSync(file) ? readFileSync(file, "utf8").trim().split("\n") : [];
}

function confirmLogin(world: World, tool: "gh" | "vercel", account: string) {
  writeFileSync(path.join(world.state, `${tool}-confirm`), account);
}

/** A world whose accounts are already connected, as if logged in before. */
function connectedWorld(): World {
  const world = makeWorld();
  writeFileSync(path.join(world.state, "gh-auth"), "octocat");
  writeFileSync(path.join(world.state, "vercel-auth"), "ana\n");
  return world;
}

async function start(options: AppOptions): Promise<App> {
  app = await startApp(options);
  return app;
}

const ALL_TOOLS: AppOptions["tools"] = ["node", "npm", "gh", "vercel", "claude"];

describe("preparing the computer", () => {
  it("installs everything and connects both accounts on a Linux computer that has only git", async () => {
    // A normal user's computer: Node.js is to come from the distribution, whose npm prefix
    // (/usr) belongs to root; the desktop's package service asks for the password.
    const world = makeWorld();
    writeFileSync(path.join(world.state, "npm-system-prefix"), "/usr");
    await start({ world, packageService: "fake" });
    await waitUntil(button(NEEDS_SETUP));
    await waitUntil(textIs("1 de 7 itens prontos. Um clique resolve o resto."));
    expect(await present(`//h2[normalize-space()='${PANEL_TITLE}']`)).toBe(true);
    expect(await rowText("Git")).toMatch(/git version \d/);
    expect(await rowText("Node.js")).toContain("Instalar Node.js");
    expect(await rowText("Conta do GitHub")).toContain("Conectar Conta do GitHub");
    await waitUntil(
      textIs(
        "Durante a instalação, o sistema pode pedir a sua senha de usuário para instalar programas. Digite-a e confirme.",
      ),
    );
    await expectNoWindowsWords();
    await saveScreenshot(app!, "setup-start");

    await clickOn(button(FIX_ALL));
    await waitUntil(`${row("Conta do GitHub")}//code[normalize-space()='ABCD-1234']`);
    // The current gh copied the code itself; the app opened the device page, since gh
    // opens no browser through a pipe.
    await waitUntil(
      `${row("Conta do GitHub")}//*[normalize-space()='O código abaixo já foi copiado: cole-o na página do GitHub que abriu no navegador e confirme.']`,
    );
    expect(await present(button("Preparando o computador..."))).toBe(true);
    expect(await present(button("Preparando..."))).toBe(true);
    await saveScreenshot(app!, "setup-login-code");
    await waitFor(
      "the device page in the browser",
      async () =>
        readFileSync(world.openedLog, "utf8").includes("https://github.com/login/device") ||
        undefined,
    );
    confirmLogin(world, "gh", "octocat");

    await waitUntil(`${row("Conta da Vercel")}//code[normalize-space()='WXYZ-9876']`);
    expect(await rowText("Conta do GitHub")).toContain("Conectado como octocat");
    confirmLogin(world, "vercel", "ana");

    await waitUntil(button(READY));
    expect(await present(`//h2[normalize-space()='${PANEL_TITLE}']`)).toBe(false);
    await expectNoWindowsWords();
    await saveScreenshot(app!, "setup-ready");

    // The package service resolved Debian's names and installed them, trusted packages only.
    const packageLog = readFileSync(path.join(world.state, "packagekit.log"), "utf8")
      .trim()
      .split("\n")
      // Package ids ("nodejs;18.19.0+dfsg-6~deb12u2;amd64;debian") by their names.
      .map((line) => line.replace(/;\S*/g, ""));
    expect(packageLog).toEqual(
      expect.arrayContaining([
        "Resolve nodejs npm",
        "InstallPackages 2 nodejs npm",
        "Resolve gh",
        "InstallPackages 2 gh",
      ]),
    );
    expect(packageLog.some((line) => /^SetHints .*interactive=true/.test(line))).toBe(true);
    // npm was refused the system's folder once, then given the user's own for good.
    const prefix = path.join(world.home, ".local");
    expect(calls(world, "npm")).toEqual([
      "npm install -g vercel",
      `npm config set prefix ${prefix}`,
      "npm install -g vercel",
      "npm install -g @anthropic-ai/claude-code",
    ]);
    expect(readFileSync(path.join(world.home, ".npmrc"), "utf8")).toContain(`prefix=${prefix}`);
    expect(existsSync(path.join(prefix, "bin", "vercel"))).toBe(true);
    expect(existsSync(path.join(prefix, "bin", "claude"))).toBe(true);
    expect(
      readFileSync(
        path.join(world.home, ".config", "environment.d", "60-velarto-hub.conf"),
        "utf8",
      ),
    ).toContain(`PATH=\${PATH}:${path.join(prefix, "bin")}`);
    expect(calls(world, "gh")).toEqual(
      expect.arrayContaining([
        "gh auth login --hostname github.com --git-protocol https --web --clipboard --skip-ssh-key --scopes repo,read:org,gist,workflow",
        "gh auth setup-git --hostname github.com",
        "gh config set git_protocol https --host github.com",
      ]),
    );
    expect(calls(world, "vercel")).toContain("vercel login");

    await clickOn(button(READY));
    await waitUntil(`//*[@role='dialog']//h2[normalize-space()='Tudo pronto!']`);
    const expectations: [string, string][] = [
      ["Node.js", "v22.12.0"],
      ["GitHub", "gh version 2.83.0 (2025-11-04)"],
      ["Conta do GitHub", "Conectado como octocat"],
      ["Vercel", "60.1.3"],
      ["Conta da Vercel", "Conectado como ana"],
      ["Claude Code", "2.1.346 (Claude Code)"],
    ];
    for (const [label, line] of expectations) expect(await rowText(label)).toContain(line);
    await expectNoWindowsWords();
    await saveScreenshot(app!, "setup-ready-dialog");
  }, 180_000);

  it("a password prompt the user cancels says so, and the retry installs", async () => {
    const world = makeWorld();
    writeFileSync(path.join(world.state, "packagekit-refuse-auth"), "");
    await start({ world, packageService: "fake" });
    await waitUntil(button(NEEDS_SETUP));
    await clickOn(rowButton("Node.js", "Instalar Node.js"));
    const message =
      "A instalação do Node.js foi cancelada: o sistema pediu sua senha e ela não foi confirmada. Clique em instalar de novo e digite sua senha quando o sistema pedir.";
    await waitUntil(`${row("Node.js")}//p[normalize-space()='${message}']`);
    await clickOn(
      `${row("Node.js")}//summary[normalize-space()='Detalhes técnicos (para suporte)']`,
    );
    expect(await rowText("Node.js")).toContain("Error: not-authorized:");
    await expectNoWindowsWords();
    await saveScreenshot(app!, "setup-password-cancelled");

    await clickOn(rowButton("Node.js", "Tentar de novo"));
    await waitUntil(`${row("Node.js")}//p[normalize-space()='v22.12.0']`);
    expect(existsSync(path.join(world.bin, "npm"))).toBe(true);
  });

  it("without a package service shows the command to run, and finds the program once it is there", async () => {
    const { world } = await start({});
    await waitUntil(button(NEEDS_SETUP));
    await clickOn(button(FIX_ALL));
    const message =
      "Este computador não tem um serviço de instalação de programas. Para instalar o Node.js, abra o Terminal, rode o comando abaixo, digite sua senha e depois clique em “Verificar de novo”.";
    await waitUntil(`${row("Node.js")}//p[normalize-space()='${message}']`);
    // These machines run Debian.
    await waitUntil(
      `${row("Node.js")}//*[@data-command][normalize-space()='sudo apt install -y nodejs npm']`,
    );
    expect(await present(rowButton("Node.js", "Copiar comando"))).toBe(true);
    // The run went on past it: the GitHub CLI shows its own command, what needs Node.js waits
    // for it, and the panel and a message say what is left.
    await waitUntil(
      `${row("GitHub")}//*[@data-command][normalize-space()='sudo apt install -y gh']`,
    );
    await waitUntil(toast("Nem tudo ficou pronto"));
    await waitUntil(
      textIs(
        "1 de 7 itens prontos. Falta Node.js, GitHub, Conta do GitHub, Vercel, Conta da Vercel e Claude Code: o motivo está em cada item.",
      ),
    );
    expect(calls(world, "npm")).toEqual([]);
    await expectNoWindowsWords();
    await saveScreenshot(app!, "setup-by-hand");

    // Looked at again before the user ran it: still missing, the command still there.
    await clickOn(rowButton("Node.js", "Verificar de novo"));
    await waitUntil(`${row("Node.js")}//*[@data-command]`);

    // The user ran the command in a terminal.
    installFake(world, "node");
    installFake(world, "npm");
    await clickOn(rowButton("Node.js", "Verificar de novo"));
    await waitUntil(`${row("Node.js")}//p[normalize-space()='v22.12.0']`);
    expect(await present(`${row("Node.js")}//*[@data-command]`)).toBe(false);
  });

  it("connects and disconnects GitHub with Debian's gh 2.23, which knows none of the newer flags", async () => {
    const world = makeWorld();
    writeFileSync(path.join(world.state, "gh-release"), "2.23.0");
    writeFileSync(path.join(world.state, "vercel-auth"), "ana\n");
    await start({ world, tools: ALL_TOOLS });
    await waitUntil(rowButton("Conta do GitHub", "Conectar Conta do GitHub"));
    expect(await rowText("GitHub")).toContain(
      "gh version 2.23.0 (2023-02-27 Debian 2.23.0+dfsg1-1)",
    );

    await clickOn(rowButton("Conta do GitHub", "Conectar Conta do GitHub"));
    await waitUntil(`${row("Conta do GitHub")}//code[normalize-space()='ABCD-1234']`);
    await waitUntil(
      `${row("Conta do GitHub")}//*[normalize-space()='Confirme o código abaixo na página do GitHub que abriu no navegador.']`,
    );
    expect(await present(rowButton("Conta do GitHub", "Copiar código"))).toBe(true);
    await waitFor(
      "the device page in the browser",
      async () =>
        readFileSync(world.openedLog, "utf8").includes("https://github.com/login/device") ||
        undefined,
    );
    confirmLogin(world, "gh", "octocat");
    await waitUntil(button(READY));
    expect(calls(world, "gh")).toContain(
      "gh auth login --hostname github.com --git-protocol https --web --scopes repo,read:org,gist,workflow",
    );

    await clickOn(button(READY));
    await waitUntil(`${row("Conta do GitHub")}//p[normalize-space()='Conectado como octocat']`);
    await clickOn(rowButton("Conta do GitHub", "Desconectar"));
    await clickOn(rowButton("Conta do GitHub", "Clique de novo para confirmar"));
    await waitUntil(toast("Conta do GitHub desconectada"));
    // 2.23 has no --user: one account per host, which logout removes.
    expect(calls(world, "gh")).toContain("gh auth logout --hostname github.com");
    expect(existsSync(path.join(world.state, "gh-auth"))).toBe(false);
  });

  it("without a connection names it: accounts are not shown as disconnected, and an install says so", async () => {
    const world = connectedWorld();
    writeFileSync(path.join(world.state, "offline"), "");
    await start({ world, tools: ["node", "npm", "gh", "vercel"] });
    await waitUntil(
      `${row("Conta do GitHub")}//p[normalize-space()='Não foi possível falar com o GitHub. Verifique sua internet e tente de novo.']`,
    );
    await waitUntil(
      `${row("Conta da Vercel")}//p[normalize-space()='Não foi possível falar com a Vercel. Verifique sua internet e tente de novo.']`,
    );

    await clickOn(rowButton("Claude Code", "Instalar Claude Code"));
    await waitUntil(
      `${row("Claude Code")}//p[normalize-space()='Não foi possível baixar o Claude Code. Verifique sua internet e tente de novo.']`,
    );

    // Back online, checking again finds both accounts as they were.
    rmSync(path.join(world.state, "offline"));
    await clickOn(button("Verificar de novo"));
    await waitUntil(`${row("Conta do GitHub")}//p[normalize-space()='Conectado como octocat']`);
    await waitUntil(`${row("Conta da Vercel")}//p[normalize-space()='Conectado como ana']`);
  });

  it("finds a program installed into a folder that the user PATH gained after start", async () => {
    const world = connectedWorld();
    await start({ world, tools: ["node", "npm", "gh", "vercel"] });
    await waitUntil(textIs("6 de 7 itens prontos. Um clique resolve o resto."));

    const globalBin = path.join(world.home, ".npm-global", "bin");
    mkdirSync(globalBin, { recursive: true });
    writeFileSync(path.join(world.state, "npm-global-bin"), globalBin);
    const environmentD = path.join(world.home, ".config", "environment.d");
    mkdirSync(environmentD, { recursive: true });
    writeFileSync(path.join(environmentD, "60-npm-global.conf"), `PATH=$PATH:${globalBin}\n`);

    await clickOn(rowButton("Claude Code", "Instalar Claude Code"));
    const notFound =
      "O Claude Code foi instalado, mas o computador ainda não o reconhece. Feche e abra o Velarto Hub novamente.";
    await waitFor(
      "the end of the installation",
      async () => (await present(button(READY))) || (await present(textIs(notFound))) || undefined,
    );
    expect(await present(textIs(notFound)), "the host did not reload PATH").toBe(false);
    expect(existsSync(path.join(globalBin, "claude"))).toBe(true);
    expect(existsSync(path.join(world.bin, "claude"))).toBe(false);
    await clickOn(button(READY));
    await waitUntil(`${row("Claude Code")}//p[normalize-space()='2.1.346 (Claude Code)']`);
  });

  it("disconnects an account only after the second click", async () => {
    const world = connectedWorld();
    await start({ world, tools: ALL_TOOLS });
    await waitUntil(button(READY));
    expect(await present(`//h2[normalize-space()='${PANEL_TITLE}']`)).toBe(false);
    await clickOn(button(READY));
    await waitUntil(`//*[@role='dialog']//h2[normalize-space()='Tudo pronto!']`);

    await clickOn(rowButton("Conta do GitHub", "Desconectar"));
    await waitUntil(rowButton("Conta do GitHub", "Clique de novo para confirmar"));
    expect(calls(world, "gh").some((call) => call.startsWith("gh auth logout"))).toBe(false);
    expect(existsSync(path.join(world.state, "gh-auth"))).toBe(true);

    await clickOn(rowButton("Conta do GitHub", "Clique de novo para confirmar"));
    await waitUntil(rowButton("Conta do GitHub", "Conectar Conta do GitHub"));
    await waitUntil(toast("Conta do GitHub desconectada"));
    expect(calls(world, "gh")).toContain("gh auth logout --hostname github.com --user octocat");
    expect(existsSync(path.join(world.state, "gh-auth"))).toBe(false);
    expect(await rowText("Conta da Vercel")).toContain("Conectado como ana");
    await waitUntil(button(NEEDS_SETUP));

    // Closing the dialog brings the full panel back, since setup is needed again.
    await wd.sendKeys(app!.session, "\uE00C");
    await waitUntil(textIs("6 de 7 itens prontos. Um clique resolve o resto."));
  });

  it("switches the GitHub account, showing the hint during the login", async () => {
    const world = connectedWorld();
    await start({ world, tools: ALL_TOOLS });
    await waitUntil(button(READY));
    await clickOn(button(READY));
    await clickOn(rowButton("Conta do GitHub", "Trocar Conta"));

    const hint =
      "Se a página mostrar a conta antiga, clique em “Use a different account” e entre com a outra conta.";
    await waitUntil(`${row("Conta do GitHub")}//*[normalize-space()='${hint}']`);
    await waitUntil(`${row("Conta do GitHub")}//code[normalize-space()='ABCD-1234']`);
    expect(calls(world, "gh")).toContain("gh auth logout --hostname github.com --user octocat");
    confirmLogin(world, "gh", "hubot");

    await waitUntil(toast("Conta trocada!"));
    await waitUntil(`//*[@role='status']//p[normalize-space()='Agora conectado como hubot.']`);
    await waitUntil(`${row("Conta do GitHub")}//p[normalize-space()='Conectado como hubot']`);
    expect(readFileSync(path.join(world.state, "gh-auth"), "utf8")).toBe("hubot");
  });

  it("shows a failed npm installation with its details and installs on the retry", async () => {
    const world = makeWorld();
    writeFileSync(path.join(world.state, "npm-fail"), "ENOTFOUND");
    await start({ world, tools: ["node", "npm", "gh"] });
    await waitUntil(button(NEEDS_SETUP));

    await clickOn(rowButton("Vercel", "Instalar Vercel CLI"));
    const message = "Não foi possível baixar o Vercel. Verifique sua internet e tente de novo.";
    await waitUntil(`${row("Vercel")}//p[normalize-space()='${message}']`);
    await clickOn(
      `${row("Vercel")}//summary[normalize-space()='Detalhes técnicos (para suporte)']`,
    );
    const details = await wd.text(
      app!.session,
      await wd.find(app!.session, { xpath: `${row("Vercel")}//pre` }),
    );
    expect(details).toContain("npm error code ENOTFOUND");
    expect(details.trim().split("\n").at(-1)).toMatch(
      /^npm error A complete log of this run can be found in: .+debug-0\.log$/,
    );

    rmSync(path.join(world.state, "npm-fail"));
    await clickOn(rowButton("Vercel", "Tentar de novo"));
    await waitUntil(`${row("Vercel")}//p[normalize-space()='60.1.3']`);
    expect(await rowText("Vercel")).toContain("Instalado");
    expect(await present(rowButton("Conta da Vercel", "Conectar Conta da Vercel"))).toBe(true);
    expect(calls(world, "npm")).toEqual(["npm install -g vercel", "npm install -g vercel"]);
  });
});
