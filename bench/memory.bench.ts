// Idle memory of the app against a blank web view of the same size that stays open, side by
// side in one run: total PSS of each one's process tree (the program and WebKit's web and
// network processes), measured after it has been still for a while, in alternating runs.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { inject, it } from "vitest";
import { processesOfWorld, startApp, waitFor, type App } from "../tests/e2e/harness/app";
import {
  connectedWorld,
  scrollUntilCards,
  startReadyApp,
  waitForText,
} from "../tests/e2e/fixtures/ready-world";
import { repoRoot } from "../tests/e2e/harness/paths";
import { median } from "./median";
import * as wd from "../tests/e2e/harness/webdriver";

const ROUNDS = Number(process.env.VELARTO_MEMORY_ROUNDS ?? 3);
/** How long each program sits still before it is measured. */
const SETTLE_MS = Number(process.env.VELARTO_MEMORY_SETTLE_MS ?? 10_000);
const BLANK_VIEW =
  process.env.VELARTO_BLANK_VIEW_BIN ?? path.join(repoRoot, "build/bench/blank_view");

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** The process and all its descendants. */
function processTree(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // The command name may hold spaces and parentheses: the fields start after the last ")".
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      /* gone meanwhile */
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) tree.push(...(children.get(tree[i]) ?? []));
  return tree;
}

/** Total proportional set size of the tree, in MiB: shared pages are split among their users. */
function treePss(root: number): number {
  let kib = 0;
  for (const pid of processTree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      kib += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
    } catch {
      /* gone meanwhile */
    }
  }
  return kib / 1024;
}

/** Where the tree's PSS lies: per process, its largest mappings (anonymous memory, libraries). */
function pssDetail(root: number): string {
  const lines: string[] = [];
  for (const pid of processTree(root)) {
    try {
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      const byMapping = new Map<string, number>();
      let mapping = "";
      for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
        const header = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
        if (header) mapping = path.basename(header[1]) || "[anonymous]";
        const pss = /^Pss:\s+(\d+) kB/.exec(line);
        if (pss) byMapping.set(mapping, (byMapping.get(mapping) ?? 0) + Number(pss[1]));
      }
      const total = [...byMapping.values()].reduce((a, b) => a + b, 0);
      const top = [...byMapping]
        .sort((a, b) => b[1] - a[1])
        .slice(0, 8)
        .map(([m, kib]) => `${m} ${(kib / 1024).toFixed(1)}`);
      lines.push(`    ${name} ${(total / 1024).toFixed(1)} MiB: ${top.join(", ")}`);
    } catch {
      /* gone meanwhile */
    }
  }
  return lines.join("\n");
}

const DETAIL = process.env.VELARTO_MEMORY_DETAIL === "1";
/** A folder for a picture of each state as measured (to compare the look before and after). */
const SCREENSHOTS = process.env.VELARTO_MEMORY_SCREENSHOTS;

async function measureBlankView(): Promise<number> {
  const home = mkdtempSync(path.join(tmpdir(), "velarto-blank-"));
  const env = {
    HOME: home,
    XDG_DATA_HOME: path.join(home, ".local/share"),
    XDG_CONFIG_HOME: path.join(home, ".config"),
    XDG_CACHE_HOME: path.join(home, ".cache"),
    PATH: "/usr/bin:/bin",
    DISPLAY: inject("display"),
    LANG: "C.UTF-8",
    NO_AT_BRIDGE: "1",
    GTK_A11Y: "none",
    ...(process.env.WEBKIT_DISABLE_COMPOSITING_MODE
      ? { WEBKIT_DISABLE_COMPOSITING_MODE: process.env.WEBKIT_DISABLE_COMPOSITING_MODE }
      : {}),
  };
  const child = spawn(BLANK_VIEW, [], { env, stdio: "ignore" });
  try {
    await waitFor(
      "the blank view's web process",
      async () => processTree(child.pid!).length >= 3 || undefined,
      30_000,
    );
    await sleep(SETTLE_MS);
    if (DETAIL) console.log(`  blank view\n${pssDetail(child.pid!)}`);
    return treePss(child.pid!);
  } finally {
    child.kill("SIGTERM");
    await new Promise((resolve) => child.once("exit", resolve));
    rmSync(home, { recursive: true, force: true });
  }
}

/**
 * A style sheet laid over the page once it is ready, before the state's own steps (a dialog is
 * then opened under it): to weigh one effect by taking it away.
 */
const EXTRA_CSS = process.env.VELARTO_MEMORY_CSS;

async function ready(app: App, text: string): Promise<void> {
  await waitForText(app, text);
  if (EXTRA_CSS)
    await wd.execute(
      app.session,
      "const s = document.createElement('style'); s.textContent = arguments[0]; document.head.append(s);",
      [EXTRA_CSS],
    );
}

/** The main view listing 30 apps: the first of their cards built, as a user sees it at start. */
async function thirtyCards(): Promise<App> {
  const world = connectedWorld();
  const app = await startReadyApp(world, { env: extraEnv });
  await wd.execute(app.session, "localStorage.setItem('velarto:projects', arguments[0])", [
    JSON.stringify(thirtyProjects(world.projects)),
  ]);
  await wd.refresh(app.session);
  await ready(app, "Pronto para criar");
  await waitForText(app, "30 aplicativos criados neste computador.");
  await waitForText(app, "aplicativo-30");
  return app;
}

function thirtyProjects(projectsRoot: string) {
  return Array.from({ length: 30 }, (_, i) => {
    const name = `aplicativo-${String(i + 1).padStart(2, "0")}`;
    return {
      id: `id-${name}`,
      name,
      vercelUrl: `https://${name}.vercel.app`,
      localPath: path.join(projectsRoot, name),
      apiKey: `pk_${name}`,
      createdAt: new Date(Date.UTC(2026, 0, 1 + i, 12)).toISOString(),
    };
  });
}

interface State {
  name: string;
  /** Starts the app and brings it to the state; the app is then left alone. */
  reach(): Promise<App>;
}

// WEBKIT_DISABLE_COMPOSITING_MODE goes to both sides; VELARTO_MEMORY_APP_ENV ("NAME=value,...")
// to the app only, to weigh what a setting of the host would save.
const extraEnv: Record<string, string> = Object.fromEntries(
  (process.env.VELARTO_MEMORY_APP_ENV ?? "")
    .split(",")
    .filter(Boolean)
    .map((pair) => [pair.slice(0, pair.indexOf("=")), pair.slice(pair.indexOf("=") + 1)]),
);
if (process.env.WEBKIT_DISABLE_COMPOSITING_MODE)
  extraEnv.WEBKIT_DISABLE_COMPOSITING_MODE = process.env.WEBKIT_DISABLE_COMPOSITING_MODE;

const STATES: State[] = [
  {
    name: "main view",
    async reach() {
      const world = connectedWorld();
      const app = await startReadyApp(world, { env: extraEnv });
      await ready(app, "Pronto para criar");
      return app;
    },
  },
  {
    name: "setup panel",
    async reach() {
      const app = await startApp({ env: extraEnv });
      await ready(app, "Atenção: dependências faltando");
      return app;
    },
  },
  {
    name: "30 project cards",
    async reach() {
      return thirtyCards();
    },
  },
  {
    // Not a goal of its own: what the cards cost once the user has scrolled through them all.
    name: "30 cards scrolled to the end",
    async reach() {
      const app = await thirtyCards();
      await scrollUntilCards(app, 30);
      return app;
    },
  },
  {
    name: "dialog opened and closed",
    async reach() {
      const world = connectedWorld();
      const app = await startReadyApp(world, { env: extraEnv });
      await ready(app, "Pronto para criar");
      const create = await wd.find(app.session, {
        xpath: "//button[normalize-space()='Criar Novo Aplicativo']",
      });
      await wd.click(app.session, create);
      await wd.find(app.session, { css: "[role=dialog]" });
      await sleep(1_000);
      await wd.sendKeys(app.session, wd.KEYS.escape);
      await waitFor(
        "the dialog to close",
        async () =>
          (await wd.execute<boolean>(
            app.session,
            "return !document.querySelector('[role=dialog]')",
          )) || undefined,
      );
      return app;
    },
  },
];

async function measureApp(state: State): Promise<number> {
  const app = await state.reach();
  try {
    await sleep(SETTLE_MS);
    const [host] = processesOfWorld(app.world, "velarto-hub");
    if (!host) throw new Error("the host is not running");
    if (DETAIL) console.log(`  ${state.name}\n${pssDetail(Number(host))}`);
    const pss = treePss(Number(host));
    // Taken after the measure: drawing a picture of the page costs memory of its own.
    if (SCREENSHOTS) {
      mkdirSync(SCREENSHOTS, { recursive: true });
      const file = path.join(SCREENSHOTS, `${state.name.replaceAll(" ", "-")}.png`);
      writeFileSync(file, Buffer.from(await wd.screenshot(app.session), "base64"));
    }
    return pss;
  } finally {
    await app.stop();
    rmSync(app.world.root, { recursive: true, force: true });
  }
}

it("idle memory: the app's process tree vs a blank web view, total PSS", async () => {
  const only = process.env.VELARTO_MEMORY_STATES?.split(",");
  const states = STATES.filter((s) => !only || only.includes(s.name));
  const app = new Map<string, number[]>(states.map((s) => [s.name, []]));
  const blank: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    for (const state of states) {
      blank.push(await measureBlankView());
      app.get(state.name)!.push(await measureApp(state));
    }
  }
  const b = median(blank);
  const lines = [
    `idle memory, total PSS (median of ${ROUNDS}; blank web view ${b.toFixed(0)} MiB, median of ${blank.length})` +
      (process.env.WEBKIT_DISABLE_COMPOSITING_MODE ? ", WEBKIT_DISABLE_COMPOSITING_MODE=1" : ""),
    ...states.map((s) => {
      const a = median(app.get(s.name)!);
      return `  ${s.name.padEnd(30)} ${a.toFixed(0).padStart(4)} MiB  ratio ${(a / b).toFixed(2)}  (runs: ${app
        .get(s.name)!
        .map((v) => v.toFixed(0))
        .join(", ")})`;
    }),
  ];
  console.log(lines.join("\n"));
  mkdirSync(path.join(repoRoot, "bench/out"), { recursive: true });
  writeFileSync(path.join(repoRoot, "bench/out/memory.txt"), lines.join("\n") + "\n");
}, 3_600_000);
