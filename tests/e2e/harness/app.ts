// Starts the real host under Xvfb through WebKitWebDriver, in a private world:
// a temporary HOME with Documents, a PATH of fake tools (plus real git and the
// shell utilities they need), an unlocked keyring on a private session bus, and
// desktop handlers that record what the opener was asked to open.
import { spawn, type ChildProcess } from "node:child_process";
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { inject } from "vitest";
import { artifactsDir, fakesDir, hostBinary } from "./paths";
import { startSystemBus } from "./system-bus";
import * as wd from "./webdriver";

/** Real programs the fakes and git need; everything else on PATH is a fake. */
const SYSTEM_PROGRAMS = [
  "bash",
  "sh",
  "cat",
  "echo",
  "printf",
  "mkdir",
  "cp",
  "mv",
  "rm",
  "ls",
  "env",
  "sleep",
  "date",
  "tr",
  "sed",
  "grep",
  "head",
  "tail",
  "dirname",
  "basename",
  "touch",
  "readlink",
  "realpath",
  "wc",
  "id",
  "chmod",
  "true",
  "false",
  "test",
  "pwd",
  "git",
  "cut",
  "sort",
  "uname",
  "mktemp",
  "tee",
  "xargs",
  "find",
  "ln",
  "stat",
];

export type FakeTool = "gh" | "vercel" | "npm" | "node" | "claude" | "x-terminal-emulator";

export interface AppOptions {
  /** Fake tools present on PATH at start (copied from tests/e2e/fakes/bin). */
  tools?: FakeTool[];
  /** Extra files to place in the fake bin folder: name → fake in tests/e2e/fakes/bin. */
  extraBin?: Record<string, string>;
  /** Extra environment for the host (and so for every tool it starts). */
  env?: Record<string, string>;
  /** Run inside an existing world (to test a restart). */
  world?: World;
  /**
   * The session's secret service: an unlocked keyring (the default), a keyring whose
   * collection is locked and holds a key (reading it asks for an unlock nobody answers), or
   * a session bus with no secret service at all.
   */
  keyring?: "unlocked" | "locked" | "none";
  /** The program WebKitWebDriver starts instead of the built host (a wrapper, say). */
  hostBinary?: string;
  /**
   * The system bus the host sees: one with the fake PackageKit on it, or (the default) an
   * address where nothing listens, so that no test ever reaches the machine's own.
   */
  packageService?: "fake" | "none";
  /**
   * The real-CLI world (tests/e2e/services/world.ts): its gh, vercel and git wrappers replace
   * any fakes of those names, and its logins are written into the world's HOME.
   */
  realCli?: { install(world: World): void };
}

export interface World {
  root: string;
  home: string;
  documents: string;
  projects: string;
  bin: string;
  /** Where fakes keep their state and record what they were asked. */
  state: string;
  /** Lines recorded by the desktop handlers (URLs and folders the opener opened). */
  openedLog: string;
}

export interface App {
  session: wd.Session;
  world: World;
  /** Closes the window and ends every process started for it. */
  stop(): Promise<void>;
}

const SYSTEM_DIRS = ["/usr/local/bin", "/usr/bin", "/bin"];

function makeSysBin(dir: string) {
  mkdirSync(dir, { recursive: true });
  for (const name of SYSTEM_PROGRAMS) {
    const found = SYSTEM_DIRS.map((d) => path.join(d, name)).find((p) => existsSync(p));
    if (found) symlinkSync(found, path.join(dir, name));
  }
}

export function installFake(world: World, tool: string, as: string = tool): void {
  const target = path.join(world.bin, as);
  copyFileSync(path.join(fakesDir, "bin", tool), target);
  chmodSync(target, 0o755);
}

function registerOpenerHandlers(world: World) {
  const apps = path.join(world.home, ".local/share/applications");
  mkdirSync(apps, { recursive: true });
  const recorder = path.join(world.root, "record-open");
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${world.openedLog}'\n`);
  chmodSync(recorder, 0o755);
  writeFileSync(
    path.join(apps, "velarto-test-opener.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=Recorder",
      `Exec=${recorder} %u`,
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;inode/directory;",
      "NoDisplay=true",
      "",
    ].join("\n"),
  );
  const config = path.join(world.home, ".config");
  mkdirSync(config, { recursive: true });
  writeFileSync(
    path.join(config, "mimeapps.list"),
    [
      "[Default Applications]",
      "x-scheme-handler/http=velarto-test-opener.desktop",
      "x-scheme-handler/https=velarto-test-opener.desktop",
      "inode/directory=velarto-test-opener.desktop",
      "",
    ].join("\n"),
  );
}

export function makeWorld(): World {
  const root = mkdtempSync(path.join(tmpdir(), "velarto-e2e-"));
  const home = path.join(root, "home");
  const world: World = {
    root,
    home,
    documents: path.join(home, "Documents"),
    projects: path.join(home, "Documents", "VelartoProjects"),
    bin: path.join(root, "bin"),
    state: path.join(root, "state"),
    openedLog: path.join(root, "opened.log"),
  };
  for (const dir of [
    world.documents,
    world.bin,
    world.state,
    path.join(home, ".cache"),
    path.join(root, "run"),
  ])
    mkdirSync(dir, { recursive: true });
  chmodSync(path.join(root, "run"), 0o700);
  makeSysBin(path.join(root, "sysbin"));
  registerOpenerHandlers(world);
  writeFileSync(world.openedLog, "");
  // The machine PATH source of the host: the fakes folder and sysbin only.
  writeFileSync(
    path.join(root, "machine-environment"),
    `PATH="${world.bin}:${path.join(root, "sysbin")}"\n`,
  );
  return world;
}

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() =>
        typeof address === "object" && address
          ? resolve(address.port)
          : reject(new Error("no port")),
      );
    });
  });
}

async function waitFor<T>(
  what: string,
  probe: () => Promise<T | undefined>,
  timeoutMs = 30_000,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let last: unknown;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value !== undefined && value !== false) return value;
    } catch (error) {
      last = error;
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`Timed out waiting for ${what}${last ? `: ${String(last)}` : ""}`);
}

/** Processes started for this world (found by its state folder in their environment). */
export function processesOfWorld(world: World, name: string): string[] {
  return readdirSync("/proc")
    .filter((pid) => /^\d+$/.test(pid))
    .filter((pid) => {
      try {
        const environ = readFileSync(`/proc/${pid}/environ`, "utf8");
        const cmdline = readFileSync(`/proc/${pid}/cmdline`, "utf8");
        return environ.includes(`VELARTO_FAKE_STATE=${world.state}\0`) && cmdline.includes(name);
      } catch {
        return false;
      }
    });
}

function killGroup(child: ChildProcess) {
  if (!child.pid) return;
  for (const signal of ["SIGTERM", "SIGKILL"] as const) {
    try {
      process.kill(-child.pid, signal);
    } catch {
      /* gone */
    }
  }
}

export async function startApp(options: AppOptions = {}): Promise<App> {
  const world = options.world ?? makeWorld();
  for (const tool of options.tools ?? []) installFake(world, tool);
  for (const [name, fake] of Object.entries(options.extraBin ?? {})) installFake(world, fake, name);
  options.realCli?.install(world);
  const systemBus =
    options.packageService === "fake" ? await startSystemBus(world, fakesDir) : undefined;
  const port = await freePort();
  const env: Record<string, string> = {
    HOME: world.home,
    XDG_DATA_HOME: path.join(world.home, ".local/share"),
    XDG_CONFIG_HOME: path.join(world.home, ".config"),
    XDG_CACHE_HOME: path.join(world.home, ".cache"),
    XDG_RUNTIME_DIR: path.join(world.root, "run"),
    PATH: `${world.bin}:${path.join(world.root, "sysbin")}`,
    DISPLAY: inject("display"),
    LANG: "C.UTF-8",
    NO_AT_BRIDGE: "1",
    GTK_A11Y: "none",
    VELARTO_FAKE_STATE: world.state,
    VELARTO_FAKES: fakesDir,
    VELARTO_MACHINE_ENVIRONMENT: path.join(world.root, "machine-environment"),
    DBUS_SYSTEM_BUS_ADDRESS:
      systemBus?.address ?? `unix:path=${path.join(world.root, "run", "no-system-bus")}`,
    ...options.env,
  };
  const keyring = "/usr/bin/gnome-keyring-daemon";
  const mode = options.keyring ?? "unlocked";
  const secrets =
    mode === "none"
      ? []
      : [
          `echo -n velarto | ${keyring} --foreground --unlock --components=secrets >/dev/null 2>&1 &`,
          "for i in $(seq 1 50); do dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true && break; sleep 0.1; done",
        ];
  if (mode === "locked")
    secrets.push(
      // A key stored while unlocked, then the collection locked: reading or writing it needs
      // an unlock, whose prompt (on the test's display) nobody answers.
      `printf %s tok_trancado | secret-tool store --label=velarto-e2e entry access-key`,
      "dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null",
    );
  const script = [
    ...secrets,
    // Where a second start of the host finds the first (tests of the single instance).
    `printf %s "$DBUS_SESSION_BUS_ADDRESS" > '${path.join(world.root, "bus-address")}'`,
    // The host (and every tool it starts) sees only the fakes and sysbin.
    'export PATH="$VELARTO_HOST_PATH"',
    `exec /usr/bin/WebKitWebDriver --port=${port}`,
  ].join("\n");
  // A session bus that can start no service at all: no secret service to activate.
  const busConfig = path.join(world.root, "bus-without-services.conf");
  writeFileSync(
    busConfig,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=${path.join(world.root, "run")}</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
`,
  );
  const busArgs = mode === "none" ? [`--config-file=${busConfig}`] : [];
  const logPath = path.join(world.root, "driver.log");
  const log = (await import("node:fs")).openSync(logPath, "a");
  const driver = spawn("/usr/bin/dbus-run-session", [...busArgs, "--", "/bin/bash", "-c", script], {
    env: { ...env, PATH: "/usr/bin:/bin", VELARTO_HOST_PATH: env.PATH },
    stdio: ["ignore", log, log],
    detached: true,
  });
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitFor("WebKitWebDriver", async () => {
      const response = await fetch(`${base}/status`, { signal: AbortSignal.timeout(2_000) });
      return response.ok || undefined;
    });
    const session = await wd.newSession(base, options.hostBinary ?? hostBinary(), ["--automation"]);
    await waitFor("the page", () =>
      wd.execute<boolean>(
        session,
        "return document.readyState === 'complete' && !!window.__velarto && !!document.querySelector('header')",
      ),
    );
    return {
      session,
      world,
      async stop() {
        await wd.deleteSession(session);
        // Let the host and WebKit's processes end on their own first, as when a user
        // closes the window: the network process writes localStorage to disk on its way out.
        await waitFor(
          "the host's processes to end",
          async () =>
            ["velarto-hub", "WebKitNetworkProcess", "WebKitWebProcess"].every(
              (name) => processesOfWorld(world, name).length === 0,
            ) || undefined,
          10_000,
        ).catch(() => undefined);
        killGroup(driver);
        await systemBus?.stop();
      },
    };
  } catch (error) {
    killGroup(driver);
    await systemBus?.stop();
    const text = existsSync(logPath) ? readFileSync(logPath, "utf8").slice(-2000) : "";
    throw new Error(`${String(error)}\n--- driver log ---\n${text}`);
  }
}

/** Calls a host command through the page's bridge; resolves {ok} or {err}. */
export function invoke(app: App, cmd: string, args: Record<string, unknown> = {}) {
  return wd.executeAsync<{ ok?: unknown; err?: string }>(
    app.session,
    `const done = arguments[arguments.length - 1];
     window.__velarto.invoke(arguments[0], arguments[1]).then((ok) => done({ ok: ok ?? null }), (e) => done({ err: String(e && e.message || e) }));`,
    [cmd, args],
  );
}

/** Runs a page-side function of window.__velarto with JSON arguments. */
export function callPage<T = unknown>(
  app: App,
  fn: string,
  args: unknown[] = [],
  timeoutMs = 60_000,
) {
  return wd.executeAsync<T>(
    app.session,
    `const done = arguments[arguments.length - 1];
     Promise.resolve(window.__velarto[arguments[0]](...arguments[1])).then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ err: String(e && e.message || e) }));`,
    [fn, args],
    timeoutMs,
  );
}

export async function saveScreenshot(app: App, name: string): Promise<string> {
  mkdirSync(artifactsDir, { recursive: true });
  const file = path.join(artifactsDir, `${name}.png`);
  writeFileSync(file, Buffer.from(await wd.screenshot(app.session), "base64"));
  return file;
}

export { waitFor };

/** The environment a program started beside the host sees: its world and its session bus. */
export function hostEnvironment(world: World): Record<string, string> {
  return {
    HOME: world.home,
    XDG_DATA_HOME: path.join(world.home, ".local/share"),
    XDG_CONFIG_HOME: path.join(world.home, ".config"),
    XDG_CACHE_HOME: path.join(world.home, ".cache"),
    XDG_RUNTIME_DIR: path.join(world.root, "run"),
    PATH: `${world.bin}:${path.join(world.root, "sysbin")}`,
    DISPLAY: inject("display"),
    LANG: "C.UTF-8",
    NO_AT_BRIDGE: "1",
    GTK_A11Y: "none",
    VELARTO_FAKE_STATE: world.state,
    DBUS_SESSION_BUS_ADDRESS: readFileSync(path.join(world.root, "bus-address"), "utf8"),
  };
}
