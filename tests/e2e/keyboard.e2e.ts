// Keyboard and pointer in the real window, through real input events: Tab and Shift+Tab stay in
// the top dialog, Escape and Enter, focus going back where it belongs, and double clicks that
// act once.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { makeWorld, startApp, waitFor, type App, type World } from "./harness/app";
import { startFakeServer, type FakeServer } from "./harness/fake-server";
import * as wd from "./harness/webdriver";
import {
  buttonNamed,
  connectedWorld,
  openDialogs,
  seedProjects,
  startReadyApp,
  waitForText,
  type StoredProject,
  endTest,
} from "./fixtures/ready-world";

let app: App | undefined;
let server: FakeServer | undefined;

afterEach(async (context) => {
  await endTest(context, "keyboard", app, server);
  app = undefined;
  server = undefined;
});

function session() {
  if (!app) throw new Error("app not started");
  return app.session;
}

// How a test names a control: "#id" for a field, else its accessible label or its text.
const NAME_OF = `const nameOf = (el) =>
  el.tagName === 'INPUT' && el.id ? '#' + el.id : (el.getAttribute('aria-label') || el.textContent.trim());
  const topDialog = () => [...document.querySelectorAll('[role="dialog"]')].at(-1) ?? null;`;

interface Focus {
  name: string;
  /** Inside the last (upper) dialog of the page. */
  inTopDialog: boolean;
}

function focused(): Promise<Focus> {
  return wd.execute<Focus>(
    session(),
    `${NAME_OF}
     const el = document.activeElement;
     return { name: el ? nameOf(el) : '', inTopDialog: !!topDialog()?.contains(el) };`,
  );
}

/** The controls of the top dialog that Tab should reach, in document order. */
function tabStops(): Promise<string[]> {
  return wd.execute<string[]>(
    session(),
    `${NAME_OF}
     const dialog = topDialog();
     return [...dialog.querySelectorAll('button, input, select, textarea, a[href], summary, [tabindex]')]
       .filter((el) => el.tabIndex >= 0 && !el.disabled && el.getClientRects().length > 0)
       .map(nameOf);`,
  );
}

/** Presses Tab (or Shift+Tab) `count` times and returns what had focus after each press. */
async function walk(count: number, backwards = false): Promise<Focus[]> {
  const seen: Focus[] = [];
  for (let i = 0; i < count; i++) {
    if (backwards) await wd.shiftTab(session());
    else await wd.sendKeys(session(), wd.KEYS.tab);
    seen.push(await focused());
  }
  return seen;
}

/**
 * Tab and Shift+Tab each go once around the top dialog's controls, in order and back to the
 * start, without ever leaving the dialog. Returns the controls, in order.
 */
async function expectFocusCycle(): Promise<string[]> {
  const stops = await tabStops();
  const start = await focused();
  expect(start.inTopDialog).toBe(true);
  const from = stops.indexOf(start.name);
  expect(from).toBeGreaterThanOrEqual(0);
  const n = stops.length;
  const around = (step: number) =>
    Array.from({ length: n + 1 }, (_, k) => ({
      name: stops[(((from + step * (k + 1)) % n) + n) % n],
      inTopDialog: true,
    }));
  expect(await walk(n + 1)).toEqual(around(1));
  // One more Tab went past the start; go back to it before walking backwards.
  await wd.shiftTab(session());
  expect(await walk(n + 1, true)).toEqual(around(-1));
  return stops;
}

/** Dialog titles once two frames have passed, so that a second click's effect has shown. */
async function dialogsAfterFrames(): Promise<string[]> {
  await wd.executeAsync(
    session(),
    `const done = arguments[arguments.length - 1];
     requestAnimationFrame(() => requestAnimationFrame(() => done(null)));`,
  );
  return openDialogs(app!);
}

async function waitForDialogs(expected: string[]): Promise<void> {
  await waitFor(`the dialogs ${JSON.stringify(expected)}`, async () =>
    JSON.stringify(await openDialogs(app!)) === JSON.stringify(expected) ? true : undefined,
  );
}

async function waitForFocus(name: string, inTopDialog: boolean): Promise<void> {
  await waitFor(`focus on ${name}`, async () => {
    const now = await focused();
    return now.name === name && now.inTopDialog === inTopDialog ? true : undefined;
  });
}

async function gear(): Promise<string> {
  return waitFor("the settings button", () =>
    wd.find(session(), { css: "header button[aria-label='Configurações']" }),
  );
}

/**
 * Time between the two clicks of a double click: long enough for the opener to have answered the
 * first (so only the double click rule keeps the second from acting), well inside the world's
 * double-click time even on a busy machine.
 */
const HUMAN_GAP_MS = 500;

/** A desktop whose double-click time is 1.5 s, as someone who clicks slowly may set it. */
function slowDoubleClickWorld(): World {
  const world = makeWorld();
  const gtk = path.join(world.home, ".config/gtk-3.0");
  mkdirSync(gtk, { recursive: true });
  writeFileSync(path.join(gtk, "settings.ini"), "[Settings]\ngtk-double-click-time=1500\n");
  return world;
}

function openedLines(): string[] {
  return readFileSync(app!.world.openedLog, "utf8").split("\n").filter(Boolean);
}

function project(root: string, name: string): StoredProject {
  return {
    id: `id-${name}`,
    name,
    vercelUrl: `https://${name}.vercel.app`,
    localPath: path.join(root, name),
    apiKey: `pk_${name}`,
    createdAt: "2026-03-05T12:00:00.000Z",
  };
}

function onCard(name: string, label: string): wd.Locator {
  return {
    xpath: `//article[.//h3[normalize-space()='${name}']]//button[normalize-space()='${label}']`,
  };
}

describe("keyboard and double clicks", () => {
  it("settings: a double click on the gear opens it once; Tab stays inside; Escape and Enter", async () => {
    app = await startApp();
    const s = session();
    await wd.mouseClicks(s, await gear(), 2);
    await waitForDialogs(["Configurações"]);
    expect(await dialogsAfterFrames()).toEqual(["Configurações"]);
    expect(await focused()).toEqual({ name: "#api-url", inTopDialog: true });

    expect(await expectFocusCycle()).toEqual([
      "Fechar",
      "#api-url",
      "#admin-token",
      "Mostrar token",
      "#template-repo",
      "Testar conexão",
      "Cancelar",
      "Salvar",
    ]);

    await wd.sendKeys(s, wd.KEYS.escape);
    await waitForDialogs([]);
    expect(await focused()).toEqual({ name: "Configurações", inTopDialog: false });

    // Enter on the focused gear opens the dialog again; Enter in a field saves and closes it.
    await wd.sendKeys(s, wd.KEYS.enter);
    await waitForDialogs(["Configurações"]);
    const repo = await wd.find(s, { css: "#template-repo" });
    await wd.clear(s, repo);
    await wd.typeInto(s, repo, "dono/outro-modelo");
    await wd.sendKeys(s, wd.KEYS.enter);
    await waitForDialogs([]);
    expect(await focused()).toEqual({ name: "Configurações", inTopDialog: false });
    const stored = await wd.execute<{ templateRepo: string }>(
      s,
      "return JSON.parse(localStorage.getItem('velarto:settings'))",
    );
    expect(stored.templateRepo).toBe("dono/outro-modelo");
  });

  it("setup dialog: reached from the badge with the keyboard, it keeps Tab inside", async () => {
    app = await startApp();
    const s = session();
    await waitForText(app, "Atenção: dependências faltando");
    await wd.sendKeys(s, wd.KEYS.tab);
    expect(await focused()).toMatchObject({ name: "Atenção: dependências faltando" });
    await wd.sendKeys(s, wd.KEYS.enter);
    await waitForDialogs(["Preparação do computador"]);
    // The panel itself has focus when the dialog holds no field; Tab goes on to its first control.
    expect(await wd.execute(s, "return document.activeElement.getAttribute('role')")).toBe(
      "dialog",
    );
    await wd.sendKeys(s, wd.KEYS.tab);
    expect(await focused()).toEqual({ name: "Fechar", inTopDialog: true });
    const stops = await expectFocusCycle();
    expect(stops.length).toBeGreaterThan(2);
    await wd.sendKeys(s, wd.KEYS.escape);
    await waitForDialogs([]);
    expect(await focused()).toEqual({ name: "Atenção: dependências faltando", inTopDialog: false });
  });

  it("new app: the settings on top hold the keyboard, focus comes back, and a creation by keyboard ends on the new card", async () => {
    server = await startFakeServer();
    app = await startReadyApp(connectedWorld());
    const s = session();
    await waitForText(app, "Pronto para criar");

    // The empty state's button, double-clicked: the dialog opens and stays.
    await wd.mouseClicks(s, await wd.find(s, buttonNamed("Criar Novo Aplicativo")), 2);
    await waitForDialogs(["Criar novo aplicativo"]);
    expect(await dialogsAfterFrames()).toEqual(["Criar novo aplicativo"]);
    // The second click landed in the dialog, which opened under the pointer: it did nothing.
    expect(await focused()).toMatchObject({ inTopDialog: true });
    const field = await wd.find(s, { css: "input[placeholder='vistoria-imoveis']" });
    const nameField = `#${await wd.execute<string>(s, "return arguments[0].id", [{ [wd.ELEMENT]: field }])}`;
    await wd.typeInto(s, field, "Meu App");
    await expectFocusCycle();

    // The missing key's notice opens the settings over this dialog.
    await wd.click(
      s,
      await wd.find(s, { xpath: "//*[@role='dialog']//button[normalize-space()='Configurações']" }),
    );
    await waitForDialogs(["Criar novo aplicativo", "Configurações"]);
    const settingsStops = await expectFocusCycle();
    expect(settingsStops).toContain("#admin-token");
    expect(settingsStops).not.toContain(nameField);

    await wd.sendKeys(s, wd.KEYS.escape);
    await waitForDialogs(["Criar novo aplicativo"]);
    expect(await focused()).toEqual({ name: "Configurações", inTopDialog: true });

    // Enter on that button opens the settings again; saving a key there takes the notice (and
    // the button) away, so focus goes to the dialog below.
    await wd.sendKeys(s, wd.KEYS.enter);
    await waitForDialogs(["Criar novo aplicativo", "Configurações"]);
    const address = await wd.find(s, { css: "#api-url" });
    await wd.clear(s, address);
    await wd.typeInto(s, address, server.url);
    await wd.typeInto(s, await wd.find(s, { css: "#admin-token" }), "tok_admin_e2e_5f1c");
    await wd.sendKeys(s, wd.KEYS.enter);
    await waitForDialogs(["Criar novo aplicativo"]);
    await waitForFocus(nameField, true);
    expect(await wd.execute(s, "return document.activeElement.value")).toBe("meu-app");

    // Enter in the name field creates the app; once the dialog closes itself, the empty state's
    // button is gone and focus lands on the new card, whose success was announced.
    await wd.sendKeys(s, wd.KEYS.enter);
    await waitForDialogs([]);
    await waitForFocus("Abrir Claude Code", false);
    expect(
      await wd.execute(
        s,
        "return document.activeElement.closest('article').querySelector('h3').textContent",
      ),
    ).toBe("meu-app");
    expect(
      await wd.execute(
        s,
        'return document.querySelector(\'[aria-live="polite"][aria-atomic="true"]\').textContent',
      ),
    ).toBe("Projeto criado com sucesso! “meu-app” está no ar!");
  });

  it("cards: a double click starts an action once and opens the import dialog once", async () => {
    app = await startApp({ world: slowDoubleClickWorld() });
    const s = session();
    const stored = project(app.world.projects, "agenda-salao");
    mkdirSync(stored.localPath, { recursive: true });
    await seedProjects(app, [stored]);

    // The site link stays enabled while its action runs: only the double click rule keeps the
    // second click from opening the site again.
    const siteLink = await wd.find(s, {
      xpath: "//article[.//h3[normalize-space()='agenda-salao']]//h3/following-sibling::button",
    });
    await wd.mouseClicks(s, siteLink, 2, HUMAN_GAP_MS);
    await wd.mouseClicks(
      s,
      await wd.find(s, onCard("agenda-salao", "Abrir no Navegador")),
      2,
      HUMAN_GAP_MS,
    );
    await waitFor("the site to open", async () => openedLines().length >= 2 || undefined);
    // A later single click's line comes after any line the double clicks gave.
    await wd.click(s, await wd.find(s, onCard("agenda-salao", "Abrir Pasta Local")));
    await waitFor("the folder to open", async () => openedLines().length >= 3 || undefined);
    expect(openedLines()).toEqual([stored.vercelUrl, stored.vercelUrl, stored.localPath]);

    const importButton = await wd.find(
      s,
      onCard("agenda-salao", "Importar arquivos de referência"),
    );
    await wd.mouseClicks(s, importButton, 2);
    await waitForDialogs(["Importar arquivos de referência"]);
    expect(await dialogsAfterFrames()).toEqual(["Importar arquivos de referência"]);
    await wd.sendKeys(s, wd.KEYS.tab);
    await expectFocusCycle();
    await wd.sendKeys(s, wd.KEYS.escape);
    await waitForDialogs([]);
    expect(await focused()).toEqual({
      name: "Importar arquivos de referência",
      inTopDialog: false,
    });

    await wd.mouseClicks(s, await wd.find(s, buttonNamed("Criar Novo Aplicativo")), 2);
    await waitForDialogs(["Criar novo aplicativo"]);
    expect(await dialogsAfterFrames()).toEqual(["Criar novo aplicativo"]);
  });
});
