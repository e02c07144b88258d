// The host itself: page from the compiled-in assets, the bridge, the capability,
// the runner's fallback through the real host, persistence, window limits.
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import {
  callPage,
  installFake,
  invoke,
  processesOfWorld,
  startApp,
  waitFor,
  type App,
} from "./harness/app";
import { hostBinary } from "./harness/paths";
import * as wd from "./harness/webdriver";

let app: App | undefined;
afterEach(async () => {
  await app?.stop();
  app = undefined;
});

interface ToolResult {
  success: boolean;
  stdout: string;
  stderr: string;
  code: number | null;
  spawnFailed: boolean;
}

describe("host foundation", () => {
  it("serves the page from the compiled-in assets", async () => {
    app = await startApp();
    const info = await wd.execute<{ url: string; title: string; lang: string; secure: boolean }>(
      app.session,
      "return { url: location.href, title: document.title, lang: document.documentElement.lang, secure: isSecureContext }",
    );
    expect(info.url).toBe("velarto://app/index.html");
    expect(info.title).toBe("Velarto Hub");
    expect(info.lang).toBe("pt-BR");
    expect(info.secure).toBe(true);
  });

  it("stays on its own page: no navigation away, no new windows", async () => {
    app = await startApp();
    const opened = await wd.execute<boolean>(
      app.session,
      "return window.open('https://example.com') === null",
    );
    expect(opened).toBe(true);
    await wd.execute(app.session, "location.href = 'https://example.com/'; return null");
    await new Promise((r) => setTimeout(r, 1000));
    const url = await wd.execute<string>(app.session, "return location.href");
    expect(url).toBe("velarto://app/index.html");
  });

  it("ends with status 101 and a message when there is no display", async () => {
    const result = spawnSync(hostBinary(), [], {
      env: { PATH: "/usr/bin:/bin", HOME: "/tmp" },
      encoding: "utf8",
      timeout: 30_000,
    });
    expect(result.status).toBe(101);
    expect(result.stderr).toMatch(/velarto-hub: .*(DISPLAY|tela)/);
  });

  it("runs real git through the bridge and refuses ids outside the allow-list", async () => {
    app = await startApp();
    const git = await callPage<{ ok: ToolResult }>(app, "runTool", [
      "git",
      ["--version"],
      null,
      {},
    ]);
    expect(git.ok.success).toBe(true);
    expect(git.ok.stdout).toMatch(/^git version \d/);

    const refused = await callPage<{ ok: ToolResult }>(app, "runTool", [
      "bash",
      ["-c", "touch /tmp/x"],
      null,
      {},
    ]);
    expect(refused.ok).toMatchObject({ success: false, spawnFailed: true, code: null });
    expect(refused.ok.stderr).toBe('Comando "bash" não está na lista de permitidos.');

    // The host refuses on its own too, whatever the page asks.
    const direct = await invoke(app, "process.spawn", {
      handle: 9001,
      program: "bash",
      args: [],
      cwd: null,
      env: {},
    });
    expect(direct.err).toBeTruthy();
    const unknown = await invoke(app, "no_such_command", {});
    expect(unknown.err).toMatch(/desconhecido/);
    const mistyped = await invoke(app, "vercel_env_add", {
      cwd: app.world.projects,
      name: 7,
      value: "x",
      environment: "production",
    });
    expect(mistyped.err).toBeTruthy();
  });

  it("starts a tool through its .cmd fallback and then only under that id", async () => {
    app = await startApp({ extraBin: { "gh.cmd": "gh" } });
    const first = await callPage<{ ok: ToolResult }>(app, "runTool", [
      "gh",
      ["--version"],
      null,
      {},
    ]);
    expect(first.ok.success).toBe(true);
    expect(first.ok.stdout).toContain("gh version");
    // With the plain name now present too, the memo keeps using the fallback.
    installFake(app.world, "gh");
    const second = await callPage<{ ok: ToolResult }>(app, "runTool", [
      "gh",
      ["--version"],
      null,
      {},
    ]);
    expect(second.ok.success).toBe(true);
    const calls = readFileSync(path.join(app.world.state, "gh.calls"), "utf8").trim().split("\n");
    expect(calls.length).toBeGreaterThanOrEqual(2);
    expect(calls.every((line) => line.startsWith("gh.cmd "))).toBe(true);
  });

  it("opens the console only in a valid folder", async () => {
    app = await startApp({ tools: ["x-terminal-emulator", "claude"] });
    const folder = path.join(app.world.projects, "meu-app");
    const { mkdirSync } = await import("node:fs");
    mkdirSync(folder, { recursive: true });

    const refused = await callPage<{ err?: string }>(app, "openClaudeCode", [
      app.world.projects + "/a&b",
    ]);
    expect(refused.err).toBeTruthy();
    expect(existsSync(path.join(app.world.state, "terminal.log"))).toBe(false);

    const opened = await callPage<{ ok?: null; err?: string }>(app, "openClaudeCode", [
      folder + "/",
    ]);
    expect(opened.err).toBeUndefined();
    const log = await waitFor("the fake claude", async () =>
      existsSync(path.join(app!.world.state, "claude.log"))
        ? readFileSync(path.join(app!.world.state, "claude.log"), "utf8")
        : undefined,
    );
    expect(log).toContain(`cwd=${folder}\n`);
    expect(readFileSync(path.join(app.world.state, "terminal.log"), "utf8")).toContain(
      "arg=Claude Code",
    );
  });

  it("keeps localStorage across a restart", async () => {
    app = await startApp();
    await wd.execute(app.session, "localStorage.setItem('velarto:probe', 'still here')");
    const world = app.world;
    await app.stop();
    app = await startApp({ world });
    expect(await wd.execute(app.session, "return localStorage.getItem('velarto:probe')")).toBe(
      "still here",
    );
  });

  it("cannot be made smaller than 800 x 560", async () => {
    app = await startApp();
    const rect = await wd.setWindowRect(app.session, { width: 700, height: 500 });
    expect(rect.width).toBeGreaterThanOrEqual(800);
    expect(rect.height).toBeGreaterThanOrEqual(560);
  });
});

describe("PATH refresh", () => {
  it("answers null and finds a tool added to the user's PATH after start", async () => {
    app = await startApp();
    const { mkdirSync, writeFileSync, chmodSync } = await import("node:fs");
    const before = await callPage<{ ok: ToolResult }>(app, "runTool", [
      "claude",
      ["--version"],
      null,
      {},
    ]);
    expect(before.ok.spawnFailed).toBe(true);

    const installed = path.join(app.world.root, "npm-global", "bin");
    mkdirSync(installed, { recursive: true });
    writeFileSync(path.join(installed, "claude"), '#!/bin/sh\necho "2.1.346 (Claude Code)"\n');
    chmodSync(path.join(installed, "claude"), 0o755);
    const environmentD = path.join(app.world.home, ".config", "environment.d");
    mkdirSync(environmentD, { recursive: true });
    writeFileSync(path.join(environmentD, "60-npm.conf"), `PATH=${installed}:$PATH\n`);

    const refreshed = await invoke(app, "refresh_path", { ignored: true });
    expect(refreshed).toEqual({ ok: null });
    const after = await callPage<{ ok: ToolResult }>(app, "runTool", [
      "claude",
      ["--version"],
      null,
      {},
    ]);
    expect(after.ok.success).toBe(true);
    expect(after.ok.stdout).toBe("2.1.346 (Claude Code)");
  });
});

describe("closing the window", () => {
  it("ends the host while a Vercel variable is still being set, leaving the CLI to finish", async () => {
    app = await startApp();
    const { mkdirSync, writeFileSync, chmodSync } = await import("node:fs");
    const folder = path.join(app.world.projects, "meu-app");
    mkdirSync(folder, { recursive: true });
    const marker = path.join(app.world.state, "vercel-finished");
    writeFileSync(
      path.join(app.world.bin, "vercel"),
      `#!/bin/bash\ncat >/dev/null\nsleep 4\ntouch '${marker}'\necho ok\n`,
    );
    chmodSync(path.join(app.world.bin, "vercel"), 0o755);

    const host = processesOfWorld(app.world, "velarto-hub");
    expect(host).toHaveLength(1);

    await wd.execute(
      app.session,
      "window.__velarto.invoke('vercel_env_add', arguments[0]).then(() => { window.__answered = true; }); return null",
      [{ cwd: folder, name: "NEXT_PUBLIC_API_URL", value: "https://x", environment: "production" }],
    );
    await waitFor(
      "the CLI to start",
      async () => processesOfWorld(app!.world, "/vercel").length > 0 || undefined,
      10_000,
    );
    // Close the window only: ending the test's process group would take the CLI along.
    await wd.deleteSession(app.session);
    await waitFor(
      "the host to end",
      async () => !existsSync(`/proc/${host[0]}`) || undefined,
      10_000,
    );
    expect(existsSync(marker)).toBe(false);
    await waitFor(
      "the CLI to finish on its own",
      async () => existsSync(marker) || undefined,
      15_000,
    );
  });
});
