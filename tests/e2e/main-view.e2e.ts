// The main view in the real window: the empty state, the project grid read from storage, the
// card actions reaching the system opener, and the fonts a Portuguese page needs.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { makeWorld, saveScreenshot, startApp, waitFor, type App } from "./harness/app";
import * as wd from "./harness/webdriver";
import { scrollUntilCards } from "./fixtures/ready-world";

let app: App | undefined;
afterEach(async () => {
  await app?.stop();
  app = undefined;
});

interface StoredProject {
  id: string;
  name: string;
  vercelUrl: string;
  localPath: string;
  apiKey: string;
  createdAt: string;
}

const EMPTY_TEXT = "Nenhum aplicativo criado ainda. Clique no botão abaixo para começar!";

/** Three projects stored out of order; noon UTC keeps each date the same in any time zone. */
function threeProjects(projectsRoot: string): StoredProject[] {
  const project = (name: string, createdAt: string, vercelUrl: string): StoredProject => ({
    id: `id-${name}`,
    name,
    vercelUrl,
    localPath: path.join(projectsRoot, name),
    apiKey: `pk_${name}`,
    createdAt,
  });
  return [
    project("vistoria-imoveis", "2026-03-05T12:00:00.000Z", "https://vistoria-imoveis.vercel.app"),
    project(
      "agenda-salao",
      "2026-11-20T12:00:00.000Z",
      "https://agenda-salao-x1y2.vercel.app/?ref=hub#início",
    ),
    project("controle-estoque", "2025-12-31T12:00:00.000Z", "HTTPS://Controle-Estoque.vercel.app"),
  ];
}

/** The cards as the user reads them, in page order. */
const EXPECTED_CARDS = [
  {
    name: "agenda-salao",
    site: "agenda-salao-x1y2.vercel.app/?ref=hub#início",
    date: "20 de nov. de 2026",
  },
  { name: "vistoria-imoveis", site: "vistoria-imoveis.vercel.app", date: "5 de mar. de 2026" },
  {
    name: "controle-estoque",
    site: "HTTPS://Controle-Estoque.vercel.app",
    date: "31 de dez. de 2025",
  },
];

async function seed(app: App, projects: StoredProject[]): Promise<void> {
  await wd.execute(app.session, "localStorage.setItem('velarto:projects', arguments[0])", [
    JSON.stringify(projects),
  ]);
  await wd.refresh(app.session);
  await waitFor(
    "the project cards",
    async () => (await cards(app)).length === projects.length || undefined,
    20_000,
  );
  // The computer's check ending draws the setup panel above the cards: the cards must have
  // stopped moving before a test clicks on them.
  await waitFor(
    "the end of the computer's check",
    async () =>
      (await wd.execute<boolean>(
        app.session,
        "const text = document.body.innerText; return text.includes('Atenção: dependências faltando') || text.includes('Pronto para criar')",
      )) || undefined,
    60_000,
  );
}

function cards(app: App) {
  return wd.execute<
    { name: string; site: string; date: string; dateTime: string; status: string }[]
  >(
    app.session,
    `return [...document.querySelectorAll('main article')].map((card) => ({
       name: card.querySelector('h3').textContent,
       site: card.querySelector('h3 + button').textContent.trim(),
       date: card.querySelector('time').textContent,
       dateTime: card.querySelector('time').getAttribute('datetime'),
       status: card.querySelector('[data-status]').textContent,
     }));`,
  );
}

/** Presses a button of the card named `name`. */
async function pressOnCard(app: App, name: string, label: string): Promise<void> {
  const button = await wd.find(app.session, {
    xpath: `//article[.//h3[normalize-space()='${name}']]//button[normalize-space()='${label}']`,
  });
  await wd.click(app.session, button);
}

function openedLines(app: App): string[] {
  return readFileSync(app.world.openedLog, "utf8").split("\n").filter(Boolean);
}

async function nextOpened(app: App, before: number): Promise<string> {
  return waitFor("the system opener", async () => openedLines(app)[before], 20_000);
}

/** A computer with every tool and both accounts, so the setup panel steps aside once checked. */
async function startReadyApp(): Promise<App> {
  const world = makeWorld();
  writeFileSync(path.join(world.state, "gh-auth"), "octocat\n");
  writeFileSync(path.join(world.state, "vercel-auth"), "ana-velarto\n");
  const started = await startApp({
    world,
    tools: ["gh", "vercel", "node", "claude", "x-terminal-emulator"],
  });
  await waitFor(
    "a ready computer",
    async () =>
      (await wd.execute<boolean>(
        started.session,
        "return document.body.innerText.includes('Pronto para criar')",
      )) || undefined,
    60_000,
  );
  return started;
}

async function mainText(app: App): Promise<string> {
  return wd.execute<string>(app.session, "return document.querySelector('main').innerText");
}

describe("main view", () => {
  it("shows the empty state with its own creation button", async () => {
    app = await startReadyApp();
    await wd.setWindowRect(app.session, { width: 1100, height: 720 });
    await waitFor(
      "the empty state",
      async () => (await mainText(app!)).includes(EMPTY_TEXT) || undefined,
    );
    const text = await mainText(app);
    expect(text).toContain("Seus aplicativos");
    expect(text).toContain("Crie, publique e continue editando seus apps com o Claude Code.");
    const create = await wd.findAll(app.session, {
      xpath: "//main//button[normalize-space()='Criar Novo Aplicativo']",
    });
    expect(create).toHaveLength(1);
    const inEmptyState = await wd.findAll(app.session, {
      xpath: `//main//*[normalize-space()='${EMPTY_TEXT}']/following-sibling::*//button[normalize-space()='Criar Novo Aplicativo']`,
    });
    expect(inEmptyState).toHaveLength(1);
    // Beside it, the way back for apps made on another computer.
    const bringBack = await wd.findAll(app.session, {
      xpath: `//main//*[normalize-space()='${EMPTY_TEXT}']/following-sibling::*//button[normalize-space()='Trazer meus apps']`,
    });
    expect(bringBack).toHaveLength(1);
    await saveScreenshot(app, "main-view-empty");
  });

  it("lists the stored projects newest first with their dates and opens the exact site address", async () => {
    app = await startReadyApp();
    await wd.setWindowRect(app.session, { width: 1100, height: 720 });
    const projects = threeProjects(app.world.projects);
    await seed(app, projects);

    const shown = await cards(app);
    expect(shown.map(({ name, site, date }) => ({ name, site, date }))).toEqual(EXPECTED_CARDS);
    for (const card of shown)
      expect(card.dateTime).toBe(projects.find((p) => p.name === card.name)?.createdAt);
    expect(await mainText(app)).toContain("3 aplicativos criados neste computador.");
    expect(await mainText(app)).not.toContain(EMPTY_TEXT);
    await saveScreenshot(app, "main-view-three-cards");

    // Both the button and the site link hand the stored address over unchanged.
    const cases = [
      { card: "agenda-salao", press: "Abrir no Navegador" },
      { card: "controle-estoque", press: "Abrir no Navegador" },
    ];
    for (const { card, press } of cases) {
      const before = openedLines(app).length;
      await pressOnCard(app, card, press);
      expect(await nextOpened(app, before)).toBe(projects.find((p) => p.name === card)?.vercelUrl);
    }
    const before = openedLines(app).length;
    await wd.click(
      app.session,
      await wd.find(app.session, {
        xpath:
          "//article[.//h3[normalize-space()='vistoria-imoveis']]//h3/following-sibling::button",
      }),
    );
    expect(await nextOpened(app, before)).toBe("https://vistoria-imoveis.vercel.app");
  });

  it("with many apps, builds the first cards and the others as the user tabs or scrolls to them", async () => {
    app = await startReadyApp();
    await wd.setWindowRect(app.session, { width: 1100, height: 720 });
    const many = Array.from({ length: 20 }, (_, i): StoredProject => {
      const name = `app-${String(20 - i).padStart(2, "0")}`;
      return {
        id: `id-${name}`,
        name,
        vercelUrl: `https://${name}.vercel.app`,
        localPath: path.join(app!.world.projects, name),
        apiKey: `pk_${name}`,
        createdAt: new Date(Date.UTC(2026, 0, 20 - i, 12)).toISOString(),
      };
    });
    await wd.execute(app.session, "localStorage.setItem('velarto:projects', arguments[0])", [
      JSON.stringify(many),
    ]);
    await wd.refresh(app.session);
    await waitFor("the first cards", async () => (await cards(app!)).length > 0 || undefined);
    expect(await mainText(app)).toContain("20 aplicativos criados neste computador.");
    // The window shows two rows of cards: those far below it are not built yet.
    const first = await cards(app);
    expect(first.length).toBeGreaterThanOrEqual(4);
    expect(first.length).toBeLessThan(20);
    expect(first.map((c) => c.name)).toEqual(many.slice(0, first.length).map((p) => p.name));

    // Tab walks from card to card down to the last one, each built before Tab gets there.
    const focusedCard = () =>
      wd.execute<string | null>(
        app!.session,
        "return document.activeElement?.closest('article')?.querySelector('h3')?.textContent ?? null",
      );
    const reached: string[] = [];
    for (let press = 0; press < 400 && reached.at(-1) !== "app-01"; press++) {
      await wd.sendKeys(app.session, wd.KEYS.tab);
      const card = await focusedCard();
      if (card && card !== reached.at(-1)) reached.push(card);
    }
    expect(reached).toEqual(many.map((p) => p.name));
    expect((await cards(app)).map((c) => c.name)).toEqual(many.map((p) => p.name));

    // The last card works like any other.
    const before = openedLines(app).length;
    await pressOnCard(app, "app-01", "Abrir no Navegador");
    expect(await nextOpened(app, before)).toBe("https://app-01.vercel.app");

    // After a refresh, scrolling down builds the rest as well.
    await wd.refresh(app.session);
    await waitFor("the first cards", async () => (await cards(app!)).length > 0 || undefined);
    await scrollUntilCards(app, 20);
  });

  it("opens an existing project folder and shows in red why a missing one cannot be opened", async () => {
    app = await startApp();
    const projects = threeProjects(app.world.projects);
    const present = projects.find((p) => p.name === "vistoria-imoveis")!;
    const missing = projects.find((p) => p.name === "agenda-salao")!;
    mkdirSync(present.localPath, { recursive: true });
    await seed(app, projects);

    await pressOnCard(app, present.name, "Abrir Pasta Local");
    expect(await nextOpened(app, 0)).toBe(present.localPath);

    await pressOnCard(app, missing.name, "Abrir Pasta Local");
    const status = await waitFor(
      "the error in the card",
      async () => {
        const line = await wd.execute<{ kind: string; text: string; title: string; color: string }>(
          app!.session,
          `const card = [...document.querySelectorAll('main article')]
             .find((c) => c.querySelector('h3').textContent === arguments[0]);
           const line = card.querySelector('[data-status]');
           return { kind: line.dataset.status, text: line.textContent, title: line.title, color: getComputedStyle(line).color };`,
          [missing.name],
        );
        return line.kind === "error" ? line : undefined;
      },
      20_000,
    );
    expect(status.text).toContain(missing.localPath);
    expect(status.text).not.toBe(missing.localPath);
    expect(status.title).toBe(status.text);
    expect(isRed(status.color)).toBe(true);
    // Nothing more reached the opener, and the other cards still show their folders.
    expect(openedLines(app)).toHaveLength(1);
    const others = (await cards(app)).filter((c) => c.name !== missing.name).map((c) => c.status);
    expect(others.sort()).toEqual(
      projects
        .filter((p) => p !== missing)
        .map((p) => p.localPath)
        .sort(),
    );
  });

  it("opens Claude Code in the project's folder, without a prompt", async () => {
    app = await startApp({ tools: ["x-terminal-emulator", "claude"] });
    const projects = threeProjects(app.world.projects);
    const project = projects[0];
    mkdirSync(project.localPath, { recursive: true });
    await seed(app, projects);

    await pressOnCard(app, project.name, "Abrir Claude Code");
    const log = await waitFor(
      "the fake claude",
      async () => {
        try {
          return readFileSync(path.join(app!.world.state, "claude.log"), "utf8");
        } catch {
          return undefined;
        }
      },
      20_000,
    );
    expect(log).toBe(`cwd=${project.localPath}\n`);
    const terminal = readFileSync(path.join(app.world.state, "terminal.log"), "utf8");
    expect(terminal).toContain(`cwd=${project.localPath}\n`);
    expect(terminal).toContain("arg=Claude Code\n");
  });

  it("loads only the latin font files for Portuguese text", async () => {
    app = await startApp();
    await seed(app, threeProjects(app.world.projects));
    // Mono text (the folder paths) and accented sans text are both on screen. Fonts served from
    // the app's own scheme leave no resource timing entries, so each loaded face is named by
    // the one subset that covers a probe character.
    const loaded = await wd.executeAsync<string[]>(
      app.session,
      `const done = arguments[arguments.length - 1];
       const probes = { latin: 0x41, "latin-ext": 0x100, cyrillic: 0x400, "cyrillic-ext": 0x460,
                        vietnamese: 0x1ea0, symbols2: 0x2500 };
       const covers = (range, code) => range.split(",").some((part) => {
         const [from, to] = part.trim().replace(/^U\\+/i, "").split("-").map((h) => parseInt(h, 16));
         return code >= from && code <= (to ?? from);
       });
       document.fonts.ready.then(() => done([...document.fonts]
         .filter((face) => face.status === "loaded")
         .map((face) => face.family.replace(/["']/g, "") + " " +
           Object.keys(probes).filter((name) => covers(face.unicodeRange, probes[name])).join("+"))));`,
    );
    expect([...new Set(loaded)].sort()).toEqual([
      "Geist Mono Variable latin",
      "Geist Variable latin",
    ]);
  });
});

/** Whether a computed CSS colour is a red: red well above green and blue. */
function isRed(color: string): boolean {
  const srgb = color.match(/^rgba?\((\d+(?:\.\d+)?),\s*(\d+(?:\.\d+)?),\s*(\d+(?:\.\d+)?)/);
  if (srgb) {
    const [r, g, b] = srgb.slice(1, 4).map(Number);
    return r > 200 && g < 140 && b < 140;
  }
  // oklch(L C H): a red hue with real chroma.
  const oklch = color.match(/^oklch\(([\d.]+%?)\s+([\d.]+)\s+([\d.]+)/);
  if (oklch) {
    const [chroma, hue] = [Number(oklch[2]), Number(oklch[3])];
    return chroma > 0.1 && (hue < 40 || hue > 350);
  }
  return false;
}
