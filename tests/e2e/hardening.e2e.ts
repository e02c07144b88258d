// Hardening, in the real window: a page that reaches nothing by itself, one instance per
// session, a clean exit while work is under way, and a key store that never hangs the app.
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import {
  hostEnvironment,
  invoke,
  processesOfWorld,
  startApp,
  waitFor,
  type App,
} from "./harness/app";
import { hostBinary } from "./harness/paths";
import * as wd from "./harness/webdriver";

const apps: App[] = [];
const servers: Server[] = [];

afterEach(async () => {
  for (const app of apps.splice(0)) await app.stop();
  for (const server of servers.splice(0)) await new Promise((r) => server.close(r));
});

async function start(options: Parameters<typeof startApp>[0] = {}): Promise<App> {
  const app = await startApp(options);
  apps.push(app);
  return app;
}

/** A loopback listener that records every request path it receives. */
async function listener(): Promise<{ url: string; seen: string[] }> {
  const seen: string[] = [];
  const server = createServer((request, response) => {
    seen.push(`${request.method} ${request.url}`);
    response.writeHead(200, { "access-control-allow-origin": "*", "content-type": "text/plain" });
    response.end("ok");
  });
  servers.push(server);
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", () => r()));
  const address = server.address();
  if (!address || typeof address !== "object") throw new Error("no port");
  return { url: `http://127.0.0.1:${address.port}`, seen };
}

describe("the page reaches nothing by itself", () => {
  it("page-made fetch, image, beacon and style never arrive; the host's HTTP command does", async () => {
    const app = await start();
    const target = await listener();
    const outcome = await wd.executeAsync<Record<string, string>>(
      app.session,
      `const base = arguments[0];
       const done = arguments[arguments.length - 1];
       const results = {};
       const fetched = fetch(base + "/fetch").then(() => "arrived", (e) => "refused: " + e.name);
       const image = new Promise((resolve) => {
         const img = new Image();
         img.onload = () => resolve("loaded");
         img.onerror = () => resolve("refused");
         img.src = base + "/image.png";
       });
       let beacon;
       try { beacon = navigator.sendBeacon(base + "/beacon", "x") ? "queued" : "refused"; }
       catch (e) { beacon = "refused: " + e.name; }
       const link = document.createElement("link");
       link.rel = "stylesheet";
       link.href = base + "/style.css";
       document.head.appendChild(link);
       const xhr = new Promise((resolve) => {
         const request = new XMLHttpRequest();
         request.onload = () => resolve("arrived");
         request.onerror = () => resolve("refused");
         try { request.open("GET", base + "/xhr"); request.send(); } catch (e) { resolve("refused: " + e.name); }
       });
       Promise.all([fetched, image, xhr]).then(([f, i, x]) =>
         done({ fetch: f, image: i, xhr: x, beacon,
                policy: document.querySelector("meta[http-equiv]") ? "meta" : "header",
                ownStyles: [...document.styleSheets].filter((sheet) => sheet.href && sheet.href.startsWith("velarto://app/"))
                  .every((sheet) => sheet.cssRules.length > 0) ? "applied" : "empty" }));`,
      [target.url],
    );
    expect(outcome.fetch).toMatch(/^refused/);
    expect(outcome.image).toBe("refused");
    expect(outcome.xhr).toMatch(/^refused/);
    expect(outcome.policy).toBe("header");
    // The page's own style sheet still applies under the policy.
    expect(outcome.ownStyles).toBe("applied");
    // Give anything that slipped through the time to arrive before looking.
    await new Promise((r) => setTimeout(r, 1_000));
    expect(target.seen).toEqual([]);

    // The allow-listed loopback address stays reachable through the host's HTTP command.
    const sent = await invoke(app, "http.send", {
      rid: 1,
      method: "GET",
      url: `${target.url}/through-the-host`,
      headers: {},
      body: null,
    });
    expect(sent).toEqual({ ok: { status: 200 } });
    expect(target.seen).toEqual(["GET /through-the-host"]);
  });
});

/** Starts the host a second time beside `app`; resolves its exit status and how long it ran. */
function secondStart(
  app: App,
): Promise<{ code: number | null; signal: string | null; ms: number }> {
  const begun = Date.now();
  const child = spawn(hostBinary(), [], {
    env: hostEnvironment(app.world),
    stdio: ["ignore", "ignore", "pipe"],
  });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error("the second start did not end"));
    }, 20_000);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, ms: Date.now() - begun });
    });
  });
}

const hasFocus = (app: App) => wd.execute<boolean>(app.session, "return document.hasFocus()");

describe("one instance", () => {
  it("a second start brings the running window to the front and exits 0", async () => {
    const first = await start();
    // Another app's window (on its own session bus) comes up over it and takes the focus.
    const other = await start();
    await waitFor("the other window to take the focus", async () =>
      (await hasFocus(other)) && !(await hasFocus(first)) ? true : undefined,
    );
    const hosts = processesOfWorld(first.world, "velarto-hub");
    expect(hosts).toHaveLength(1);

    const second = await secondStart(first);
    expect(second).toMatchObject({ code: 0, signal: null });
    await waitFor("the first window to come to the front", async () =>
      (await hasFocus(first)) ? true : undefined,
    );
    expect(await hasFocus(other)).toBe(false);
    // Still the one host, with its page and its bridge, and no second window.
    expect(processesOfWorld(first.world, "velarto-hub")).toEqual(hosts);
    expect(await invoke(first, "refresh_path")).toEqual({ ok: null });
    expect(await wd.execute<number>(first.session, "return window.length")).toBe(0);
  });
});

describe("a clean exit", () => {
  it("closing the window while an import and a Vercel variable are under way ends with status 0, repeatedly", async () => {
    for (const round of [0, 1, 2]) {
      const { makeWorld } = await import("./harness/app");
      const world = makeWorld();
      // The host runs under a wrapper that writes down how it ended.
      const exitFile = path.join(world.root, "host-exit");
      const wrapper = path.join(world.root, "host-wrapper");
      writeFileSync(
        wrapper,
        `#!/bin/bash\ntrap '' TERM INT HUP\n'${hostBinary()}' "$@"\necho $? > '${exitFile}'\n`,
      );
      chmodSync(wrapper, 0o755);
      const app = await startApp({ world, hostBinary: wrapper });
      const project = path.join(world.projects, "meu-app");
      mkdirSync(project, { recursive: true });
      // An old app big enough that its copy is still running when the window closes.
      const old = path.join(world.root, "antigo");
      for (let folder = 0; folder < 20; folder++) {
        mkdirSync(path.join(old, `pasta-${folder}`), { recursive: true });
        for (let file = 0; file < 100; file++)
          writeFileSync(path.join(old, `pasta-${folder}`, `arquivo-${file}.js`), "x".repeat(4096));
      }
      // A Vercel CLI that answers a little after the window has closed (later each round).
      writeFileSync(
        path.join(world.bin, "vercel"),
        `#!/bin/bash\ncat >/dev/null\nsleep 0.${3 + 3 * round}\necho ok\n`,
      );
      chmodSync(path.join(world.bin, "vercel"), 0o755);

      await wd.execute(
        app.session,
        `window.__velarto.invoke('import_legacy_files', arguments[0]).catch(() => {});
         window.__velarto.invoke('vercel_env_add', arguments[1]).catch(() => {});
         return null`,
        [
          { projectDir: project, sources: [old] },
          {
            cwd: project,
            name: "NEXT_PUBLIC_API_URL",
            value: "https://x",
            environment: "production",
          },
        ],
      );
      await waitFor(
        "the CLI to start",
        async () => processesOfWorld(world, "/vercel").length > 0 || undefined,
        10_000,
      );
      await wd.deleteSession(app.session);
      await waitFor("the host to end", async () => existsSync(exitFile) || undefined, 20_000);
      expect(readFileSync(exitFile, "utf8").trim(), `round ${round}`).toBe("0");
      // Let the late results arrive: nothing may be left that could still crash.
      await new Promise((r) => setTimeout(r, 1_500));
      await app.stop();
    }
  });
});

const SETTINGS_DIALOG = "//*[@role='dialog'][.//h2[normalize-space()='Configurações']]";

async function openSettings(app: App): Promise<void> {
  await wd.click(
    app.session,
    await wd.find(app.session, { css: "header button[aria-label='Configurações']" }),
  );
  await waitFor(
    "the settings dialog",
    async () => (await wd.findAll(app.session, { xpath: SETTINGS_DIALOG })).length > 0 || undefined,
  );
}

const keyWaitShown = (app: App) =>
  wd.execute<boolean>(app.session, "return !!document.querySelector('[data-key-wait]')");

/** Closes the notifications on screen, as a user would before reaching what they cover. */
async function dismissToasts(app: App): Promise<void> {
  for (const close of await wd.findAll(app.session, {
    css: "button[aria-label='Fechar notificação']",
  })) {
    await wd.click(app.session, close).catch(() => undefined);
  }
}

async function saveKeyAndReadError(app: App, key: string): Promise<string> {
  // The failed read at start is told in a toast that may cover the dialog's buttons.
  await dismissToasts(app);
  const field = await wd.find(app.session, { css: "#admin-token" });
  await wd.click(app.session, field);
  await wd.typeInto(app.session, field, key);
  await wd.click(
    app.session,
    await wd.find(app.session, { xpath: `${SETTINGS_DIALOG}//button[normalize-space()='Salvar']` }),
  );
  return waitFor(
    "the refusal in the dialog",
    async () => {
      const notices = await wd.execute<string[]>(
        app.session,
        `return [...document.querySelectorAll('[role="dialog"] form [role="alert"], [role="dialog"] form .text-red-200, [role="dialog"] form div')]
           .map((e) => e.textContent).filter((t) => t.startsWith('Não consegui guardar'))`,
      );
      return notices[0];
    },
    20_000,
  );
}

async function dialogUsable(app: App): Promise<void> {
  // Still open, Salvar enabled again, the typed key kept, nothing in the clear.
  expect((await wd.findAll(app.session, { xpath: SETTINGS_DIALOG })).length).toBe(1);
  const state = await wd.execute<{ saveEnabled: boolean; storage: string }>(
    app.session,
    `const save = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === 'Salvar');
     return { saveEnabled: !!save && !save.disabled, storage: JSON.stringify({ ...localStorage }) };`,
  );
  expect(state.saveEnabled).toBe(true);
  expect(state.storage).not.toContain("tok_novo_e2e");
}

describe("a key store that never hangs the app", () => {
  it("with a locked keyring: the view at once, a visible wait, then a message and a usable dialog", async () => {
    const begun = Date.now();
    const app = await start({ keyring: "locked", env: { VELARTO_KEYRING_TIMEOUT_MS: "4000" } });
    // The main view is there as soon as the page is (the harness waited for its header).
    expect(
      await wd.findAll(app.session, { xpath: "//h2[normalize-space()='Seus aplicativos']" }),
    ).toHaveLength(1);
    expect(Date.now() - begun).toBeLessThan(30_000);
    await openSettings(app);
    // libsecret answers a read of a locked item as "no key" at once; the wait (shown while
    // the read runs) ends, and the field is usable.
    await waitFor("the wait to end", async () => !(await keyWaitShown(app)) || undefined, 20_000);
    const error = await saveKeyAndReadError(app, "tok_novo_e2e");
    expect(error).toBe(
      "Não consegui guardar a chave de acesso no cofre de senhas do sistema: ele não respondeu a tempo (pode estar bloqueado, esperando uma senha). Desbloqueie o chaveiro do sistema e tente de novo.",
    );
    await dialogUsable(app);
  });

  it("with no secret service at all: a message at once and a usable dialog", async () => {
    const app = await start({ keyring: "none" });
    await openSettings(app);
    await waitFor("the wait to end", async () => !(await keyWaitShown(app)) || undefined, 10_000);
    const begun = Date.now();
    const error = await saveKeyAndReadError(app, "tok_novo_e2e");
    expect(Date.now() - begun).toBeLessThan(10_000);
    expect(error).toBe(
      "Não consegui guardar a chave de acesso no cofre de senhas do sistema: não há um cofre de senhas ativo nesta sessão (Secret Service).",
    );
    await dialogUsable(app);
    expect(await invoke(app, "credential.read")).toEqual({
      err: "não há um cofre de senhas ativo nesta sessão (Secret Service).",
    });
  });
});
