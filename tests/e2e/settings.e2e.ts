// The settings dialog in the real window: the connection test against a fake Velarto server,
// saving, the access key kept in the keyring across restarts, and the registration client.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { invoke, makeWorld, saveScreenshot, startApp, waitFor, type App } from "./harness/app";
import { json, silent, stallBody, startFakeServer, type FakeServer } from "./harness/fake-server";
import * as wd from "./harness/webdriver";
import { keyRead } from "./fixtures/ready-world";

let app: App | undefined;
const servers: FakeServer[] = [];

afterEach(async () => {
  await app?.stop();
  app = undefined;
  for (const server of servers.splice(0)) await server.close();
});

async function server(): Promise<FakeServer> {
  const started = await startFakeServer();
  servers.push(started);
  return started;
}

const byText = (tag: string, text: string) => ({ xpath: `//${tag}[normalize-space()='${text}']` });
const dialogXpath = "//*[@role='dialog'][.//h2[normalize-space()='Configurações']]";

async function dialogOpen(app: App): Promise<boolean> {
  return (await wd.findAll(app.session, { xpath: dialogXpath })).length > 0;
}

async function openSettings(app: App): Promise<void> {
  // The view is drawn once the stored settings are read, a moment after the page loads.
  const gear = await waitFor("the settings button", () =>
    wd.find(app.session, { css: "header button[aria-label='Configurações']" }),
  );
  await wd.click(app.session, gear);
  await waitFor("the settings dialog", async () => (await dialogOpen(app)) || undefined, 10_000);
  await keyRead(app);
}

async function closedSettings(app: App): Promise<void> {
  await waitFor(
    "the settings dialog to close",
    async () => !(await dialogOpen(app)) || undefined,
    10_000,
  );
}

/** Replaces a field's text the way a user does: select all, delete, type. */
async function fill(app: App, id: string, text: string): Promise<void> {
  const field = await wd.find(app.session, { css: `#${id}` });
  await wd.click(app.session, field);
  await wd.typeInto(app.session, field, "\uE009a\uE000\uE003");
  if (text) await wd.typeInto(app.session, field, text);
}

async function fieldState(app: App, id: string) {
  return wd.execute<{ value: string; type: string }>(
    app.session,
    "const el = document.getElementById(arguments[0]); return { value: el.value, type: el.type };",
    [id],
  );
}

async function press(app: App, text: string): Promise<void> {
  await wd.click(app.session, await wd.find(app.session, byText("button", text)));
}

async function visible(app: App, text: string): Promise<boolean> {
  return (
    (await wd.findAll(app.session, { xpath: `${dialogXpath}//*[normalize-space()='${text}']` }))
      .length > 0
  );
}

async function shows(app: App, text: string, timeoutMs = 15_000): Promise<void> {
  await waitFor(`"${text}"`, async () => (await visible(app, text)) || undefined, timeoutMs);
}

const UNREACHABLE = "Sem resposta de /up. Verifique sua internet e o endereço.";
const RESULTS = ["API respondendo", "Sem resposta de /up", UNREACHABLE, "Faz GET em /up"] as const;

/** Types the address, waits for the idle strip, runs the test and returns the result shown. */
async function testConnection(app: App, address: string): Promise<string> {
  await fill(app, "api-url", address);
  await shows(app, "Faz GET em /up");
  await press(app, "Testar conexão");
  // The strip is empty while the test runs; a silent server takes the whole 5 s time-out.
  return waitFor(
    "the connection test",
    async () => {
      for (const text of RESULTS.slice(0, 3)) if (await visible(app, text)) return text;
      return undefined;
    },
    20_000,
  );
}

describe("settings dialog", () => {
  it("tests the typed address against the server and reports it offline once the server stops", async () => {
    const velarto = await server();
    app = await startApp();
    await openSettings(app);

    expect(await testConnection(app, velarto.url)).toBe("API respondendo");
    const probe = velarto.requests.find((r) => r.path === "/up");
    expect(probe).toMatchObject({ method: "GET" });
    expect(probe?.headers.authorization).toBeUndefined();
    await saveScreenshot(app, "settings-dialog-online");

    await velarto.close();
    await press(app, "Testar conexão");
    await shows(app, UNREACHABLE);
    expect(await visible(app, "API respondendo")).toBe(false);
  });

  it("shows every failure of the health check as no answer, naming the connection when nothing answered", async () => {
    const [ok, refusing, mute, stopped] = await Promise.all([
      server(),
      server(),
      server(),
      server(),
    ]);
    refusing.route("GET /up", json(503, { message: "manutenção" }));
    mute.route("GET /up", silent);
    await stopped.close();
    const cases: { what: string; address: string; result: string; reached?: FakeServer }[] = [
      {
        what: "API suffix dropped",
        address: `${ok.url}/api/v1/`,
        result: "API respondendo",
        reached: ok,
      },
      {
        what: "status 503",
        address: refusing.url,
        result: "Sem resposta de /up",
        reached: refusing,
      },
      { what: "never answers", address: mute.url, result: UNREACHABLE, reached: mute },
      { what: "stopped server", address: stopped.url, result: UNREACHABLE },
      { what: "outside the URL allow-list", address: "https://example.com", result: UNREACHABLE },
    ];

    app = await startApp();
    await openSettings(app);
    for (const row of cases) {
      expect({ what: row.what, result: await testConnection(app, row.address) }).toEqual({
        what: row.what,
        result: row.result,
      });
      if (row.reached)
        expect(row.reached.requests.map((r) => `${r.method} ${r.path}`)).toEqual(["GET /up"]);
    }
  });

  it("keeps the access key in the keyring, masked, across a restart, and never in local storage", async () => {
    const velarto = await server();
    app = await startApp();
    await openSettings(app);
    await fill(app, "api-url", velarto.url);
    await fill(app, "admin-token", "  tok_e2e_segredo ");
    await fill(app, "template-repo", "dono/modelo");
    await wd.click(
      app.session,
      await wd.find(app.session, { css: "button[aria-label='Mostrar token']" }),
    );
    expect(await fieldState(app, "admin-token")).toEqual({
      value: "  tok_e2e_segredo ",
      type: "text",
    });
    await press(app, "Salvar");
    await closedSettings(app);

    const stored = async (running: App) => {
      const storage = await wd.execute<Record<string, string>>(
        running.session,
        "return { ...localStorage };",
      );
      return {
        settings: JSON.parse(storage["velarto:settings"] ?? "null") as unknown,
        keyInStorage: Object.values(storage).some((value) => value.includes("tok_e2e_segredo")),
        keyring: await invoke(running, "credential.read"),
      };
    };
    const expected = {
      settings: { apiUrl: velarto.url, templateRepo: "dono/modelo" },
      keyInStorage: false,
      keyring: { ok: "tok_e2e_segredo" },
    };
    expect(await stored(app)).toEqual(expected);

    // Reopening starts from the stored settings with the key masked again; Escape drops edits.
    await openSettings(app);
    expect(await fieldState(app, "admin-token")).toEqual({
      value: "tok_e2e_segredo",
      type: "password",
    });
    await fill(app, "api-url", "https://outro.velarto.app");
    await wd.sendKeys(app.session, "\uE00C");
    await closedSettings(app);

    const world = app.world;
    await app.stop();
    app = await startApp({ world });
    expect(await stored(app)).toEqual(expected);
    await openSettings(app);
    expect(await fieldState(app, "api-url")).toEqual({ value: velarto.url, type: "url" });
    expect(await fieldState(app, "admin-token")).toEqual({
      value: "tok_e2e_segredo",
      type: "password",
    });
    expect(await fieldState(app, "template-repo")).toEqual({ value: "dono/modelo", type: "text" });

    // Enter in a field saves; an emptied key leaves the keyring.
    await fill(app, "admin-token", "");
    await wd.typeInto(app.session, await wd.find(app.session, { css: "#template-repo" }), "\uE007");
    await closedSettings(app);
    expect(await invoke(app, "credential.read")).toEqual({ ok: null });
  });

  it("gives the unexpected-answer message when the registration's body stalls after a 201", async () => {
    const velarto = await server();
    velarto.route("POST /api/admin/projects", stallBody(201));
    const world = makeWorld();
    // A computer ready to create apps, so the creation reaches the server.
    writeFileSync(path.join(world.state, "gh-auth"), "octocat\n");
    writeFileSync(path.join(world.state, "vercel-auth"), "ana-velarto\n");
    app = await startApp({
      world,
      tools: ["gh", "vercel", "node", "claude", "x-terminal-emulator"],
    });
    await openSettings(app);
    await fill(app, "api-url", `${velarto.url}/api/v1`);
    await fill(app, "admin-token", "tok_admin");
    await press(app, "Salvar");
    await closedSettings(app);

    await press(app, "Criar Novo Aplicativo");
    const name = await waitFor("the name field", () =>
      wd.find(app!.session, {
        xpath: "//*[@role='dialog']//input[@placeholder='vistoria-imoveis']",
      }),
    );
    await wd.typeInto(app.session, name, "meu-app");
    const create = await waitFor(
      "an enabled creation button",
      async () => {
        const button = await wd.find(app!.session, byText("button", "Criar e Publicar"));
        return (await wd.attribute(app!.session, button, "disabled")) === null ? button : undefined;
      },
      60_000,
    );
    await wd.click(app.session, create);

    // The client gives up on the stalled body after its 20 s time-out.
    const message = "Resposta inesperada do servidor: api_key ou project.id ausente.";
    await waitFor(
      "the unexpected-answer message",
      async () =>
        (await wd.execute<boolean>(
          app!.session,
          "return document.body.innerText.includes(arguments[0])",
          [message],
        )) || undefined,
      60_000,
    );
    const registrations = velarto.requests.filter((r) => r.path === "/api/admin/projects");
    expect(registrations).toHaveLength(1);
    expect(registrations[0].method).toBe("POST");
    expect(registrations[0].headers.authorization).toBe("Bearer tok_admin");
    expect(JSON.parse(registrations[0].body)).toEqual({ name: "meu-app" });
    // Nothing was created on GitHub after the failed registration.
    const ghCalls = path.join(world.state, "gh.calls");
    expect(existsSync(ghCalls) ? readFileSync(ghCalls, "utf8") : "").not.toContain("repo create");
  });
});
