// The Windows host's process service running the real Vercel CLI 60.1.3 under node.exe
// through npm's own vercel.cmd (scripts/windows-tool-world.sh laid them into the Wine
// prefix), against the simulated Vercel behind its TLS proxy. Each case of
// tests/host/windows/real_vercel_test.cpp runs alone under Wine, so that Vercel's state can
// be set before and read after it. What the host handed over is turned into what the page
// makes of it, and checked against ui-core/fixtures/vercel-60.1.3/windows (written anew with
// VELARTO_RECORD=1), which the parsers' unit tests read beside the Linux recordings.
// Run by scripts/windows-tests.sh, which sets up Wine and exports the tool world's folders.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { cleanOutput, type ToolResult } from "../../ui-core/runner";
import { VERCEL_COMMANDS } from "../../ui-core/tool-commands";
import { FAILING_BUILD_LOG, reading, type Recording } from "../e2e/cli-output-reading";
import { repoRoot } from "../e2e/harness/paths";
import { makeCertificates, type Certificates } from "../e2e/services/certificates";
import { startProxy, type Proxy } from "../e2e/services/proxy";
import { SimulatedVercel } from "../e2e/services/vercel";

const FIXTURES = path.join(repoRoot, "ui-core/fixtures/vercel-60.1.3/windows");
const RECORD = process.env.VELARTO_RECORD === "1";
const BUILD = path.join(repoRoot, "build-windows");
const HOST_TESTS = path.join(BUILD, "host/host_tests.exe");
const WORK = path.join(BUILD, "real-vercel");
const LAUNCHER_FIXTURE = path.join(
  repoRoot,
  "ui-core/fixtures/windows-launcher/deploy-special-subject.json",
);
const KEEP_ALIVE_SHIM = path.join(repoRoot, "tests/windows/wine-keep-alive.cjs");
const USER = "ana-velarto";
/** Goes to Vercel on standard input only; cmd would make something else of most of it. */
const ENV_VALUE = `https://api.exemplo.com/v1?x="1"&y=100% ^ | <ação> !fim!`;

/** A Linux path as Wine's programs see it. */
const windowsPath = (file: string) => `Z:${file.replace(/\//g, "\\")}`;

let certificates: Certificates;
let proxy: Proxy;
let vercel: SimulatedVercel;

/** Runs one case of the host test under Wine; resolves with what it printed. */
function hostCase(name: string): Promise<{ code: number | null; output: string }> {
  return new Promise((resolve, reject) => {
    const child = spawn("wine", [HOST_TESTS, `--gtest_filter=RealVercelTest.${name}`], {
      env: {
        ...process.env,
        // Wine turns the environment into Windows text by the locale's code page.
        LANG: "C.UTF-8",
        HTTPS_PROXY: proxy.url,
        NO_PROXY: "127.0.0.1,localhost",
        NODE_EXTRA_CA_CERTS: windowsPath(certificates.caFile),
        // Wine's sockets refuse a keep-alive set before connecting (the file says why).
        NODE_OPTIONS: `--require "Z:${KEEP_ALIVE_SHIM}"`,
        VELARTO_REAL_VERCEL_WORK: windowsPath(WORK),
        VELARTO_REAL_VERCEL_PROJECTS: `${worldFolder("VELARTO_WINDOWS_PROFILE")}\\Documents\\VelartoProjects`,
        VELARTO_REAL_VERCEL_USER: USER,
        VELARTO_REAL_VERCEL_TEAM: vercel.team.id,
        VELARTO_REAL_VERCEL_ENV_VALUE: ENV_VALUE,
      },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let output = "";
    child.stdout.on("data", (chunk: Buffer) => (output += chunk.toString("utf8")));
    child.stderr.on("data", (chunk: Buffer) => (output += chunk.toString("utf8")));
    const timer = setTimeout(() => child.kill("SIGKILL"), 240_000);
    child.on("error", reject);
    child.on("close", (code) => {
      clearTimeout(timer);
      resolve({ code, output });
    });
  });
}

async function expectCasePasses(name: string): Promise<void> {
  const { code, output } = await hostCase(name);
  expect(output, output).toContain("[  PASSED  ] 1 test.");
  expect(code, output).toBe(0);
}

interface HostRecording {
  command: string[];
  stdout: string[];
  stderr: string[];
  code: number | null;
}

/**
 * The host's pieces as the page's runner puts them together (ui-core/runner.ts); `timedOut`
 * when the run was ended by the page's time-out, whose kill closes it without a code.
 */
function asThePageReadsIt(name: string, timedOut: boolean): Recording {
  const raw = JSON.parse(
    readFileSync(path.join(WORK, "registro", `${name}.json`), "utf8"),
  ) as HostRecording;
  const join = (pieces: string[]) => pieces.map(cleanOutput).join("\n").trim();
  const result: ToolResult = {
    success: raw.code === 0 && !timedOut,
    stdout: join(raw.stdout),
    stderr: join(raw.stderr),
    code: raw.code,
    timedOut,
    spawnFailed: false,
  };
  return { command: raw.command, result };
}

function stored(name: string): Recording {
  return JSON.parse(readFileSync(path.join(FIXTURES, `${name}.json`), "utf8")) as Recording;
}

/** The meta values of the page's publication line the host case deploys with. */
function pageMeta(): Record<string, string> {
  const fixture = JSON.parse(readFileSync(LAUNCHER_FIXTURE, "utf8")) as { deploy: string[] };
  const pairs = fixture.deploy.filter((_, i) => fixture.deploy[i - 1] === "--meta");
  return Object.fromEntries(
    pairs.map((pair) => [pair.split("=")[0], pair.slice(pair.indexOf("=") + 1)]),
  );
}

/** Checks a recording, made with the page's `command`, against the stored one, or stores it. */
function checkRecording(name: string, command: string[], timedOut = false): void {
  const live = asThePageReadsIt(name, timedOut);
  expect(live.command).toEqual(command);
  if (RECORD) {
    mkdirSync(FIXTURES, { recursive: true });
    writeFileSync(path.join(FIXTURES, `${name}.json`), `${JSON.stringify(live, null, 2)}\n`);
    return;
  }
  expect(reading(stored(name))).toEqual(reading(live));
}

/** A folder of the Wine user that scripts/windows-tool-world.sh printed. */
function worldFolder(name: string): string {
  const folder = process.env[name];
  if (!folder) throw new Error(`${name} is unset: run scripts/windows-tests.sh`);
  return folder;
}

/** The login and settings `vercel login` leaves in %APPDATA%\com.vercel.cli\Data. */
function writeVercelLogin(): void {
  const folder = path.join(worldFolder("VELARTO_WINDOWS_APPDATA_UNIX"), "com.vercel.cli/Data");
  mkdirSync(folder, { recursive: true });
  writeFileSync(
    path.join(folder, "auth.json"),
    `${JSON.stringify({ token: vercel.token }, null, 2)}\n`,
  );
  // Telemetry would go to a host the proxy does not simulate.
  writeFileSync(
    path.join(folder, "config.json"),
    `${JSON.stringify({ telemetry: { enabled: false } }, null, 2)}\n`,
  );
}

beforeAll(async () => {
  if (!existsSync(HOST_TESTS))
    throw new Error(`${HOST_TESTS} is missing: run scripts/windows-tests.sh`);
  certificates = await makeCertificates();
  vercel = new SimulatedVercel({ user: USER, canSeeRepository: () => false });
  proxy = await startProxy(certificates, [vercel]);
  writeVercelLogin();
  rmSync(WORK, { recursive: true, force: true });
  // Where the app makes its projects: the user's Documents\VelartoProjects.
  const projects = path.join(
    worldFolder("VELARTO_WINDOWS_PROFILE_UNIX"),
    "Documents/VelartoProjects",
  );
  rmSync(projects, { recursive: true, force: true });
  const shop = path.join(projects, "Loja de Bolos Ação");
  mkdirSync(shop, { recursive: true });
  writeFileSync(path.join(shop, "index.html"), "<h1>Bolos da Ana</h1>\n");
});

afterAll(async () => {
  const unknown = [...(proxy?.refused ?? []), ...(vercel?.unknown ?? [])];
  await proxy?.stop();
  vercel?.stop();
  certificates?.remove();
  expect(unknown).toEqual([]);
});

// In order, as the Linux recordings were made (tests/e2e/cli-outputs.e2e.ts): each case works
// on what the ones before it left in Vercel.
describe("the real Vercel CLI through npm's vercel.cmd under Wine", () => {
  it("answers --version and whoami", async () => {
    await expectCasePasses("VersionAndWhoamiThroughNpmsLauncher");
    checkRecording("version", VERCEL_COMMANDS.version());
    checkRecording("whoami", VERCEL_COMMANDS.whoami());
  });

  it("links a folder and finds no Git connection to remove", async () => {
    await expectCasePasses("LinkThenGitDisconnect");
    expect(vercel.project("loja-de-bolos")).toBeDefined();
    checkRecording("link-plain-folder", VERCEL_COMMANDS.link("loja-de-bolos", vercel.team.id));
    checkRecording(
      "git-disconnect-nothing-connected",
      VERCEL_COMMANDS.gitDisconnect(vercel.team.id),
    );
  });

  it("sets a variable from standard input, byte for byte", async () => {
    await expectCasePasses("EnvAddTakesTheValueFromStandardInput");
    const variable = vercel
      .project("loja-de-bolos")
      ?.env.find((v) => v.key === "NEXT_PUBLIC_PROJECT_KEY");
    expect(variable?.value).toBe(ENV_VALUE);
    expect(variable?.target).toEqual(["production"]);
  });

  it("reports a failed build with its log", async () => {
    vercel.failNextBuild(FAILING_BUILD_LOG, "loja-de-bolos");
    await expectCasePasses("AFailedBuildEndsWithItsLog");
    expect(vercel.deploymentsOf("loja-de-bolos").map((d) => d.state)).toEqual(["ERROR"]);
    checkRecording("deploy-build-failed", VERCEL_COMMANDS.deploy(vercel.team.id));
  });

  it("deploys with the page's meta values, then lists and inspects as JSON", async () => {
    await expectCasePasses("DeployWithMetaValuesGoesLive");
    const newest = vercel.deploymentsOf("loja-de-bolos").at(-1);
    expect(newest?.state).toBe("READY");
    expect(newest?.meta).toEqual(pageMeta());
    checkRecording(
      "deploy-ready-with-meta",
      VERCEL_COMMANDS.deploy(
        vercel.team.id,
        Object.entries(pageMeta()).map(([key, value]) => `${key}=${value}`),
      ),
    );
    checkRecording(
      "ls-production",
      VERCEL_COMMANDS.listProduction("loja-de-bolos", 20, vercel.team.id),
    );
    checkRecording(
      "inspect-production",
      VERCEL_COMMANDS.inspect("https://loja-de-bolos.vercel.app", vercel.team.id),
    );
  });

  it("refuses a % argument before anything starts", async () => {
    const before = vercel.deployments.length;
    await expectCasePasses("APercentInAnArgumentIsRefusedBeforeAnythingStarts");
    expect(vercel.deployments.length).toBe(before);
  });

  it("ends the whole tree when the time-out strikes mid-deploy", async () => {
    // A build that outlasts the case: the kill comes while Vercel is still building.
    vercel.buildMilliseconds = 60_000;
    try {
      await expectCasePasses("ATimeOutMidDeployEndsTheWholeTree");
      expect(vercel.deploymentsOf("loja-de-bolos").at(-1)?.state).toMatch(/^(QUEUED|BUILDING)$/);
      checkRecording("deploy-timed-out", VERCEL_COMMANDS.deploy(vercel.team.id), true);
    } finally {
      vercel.buildMilliseconds = 1500;
    }
  });

  it("finds vercel.cmd only once the PATH refresh has run", async () => {
    await expectCasePasses("TheLauncherIsFoundOnlyAfterThePathRefresh");
  });
});
