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
        VELARTO_REAL_VERCEL_WORK: windowsPath(WORK),
        VELARTO_REAL_VERCEL_USER: USER,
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

/** The host's pieces as the page's runner puts them together (ui-core/runner.ts). */
function asThePageReadsIt(name: string): Recording {
  const raw = JSON.parse(
    readFileSync(path.join(WORK, "registro", `${name}.json`), "utf8"),
  ) as HostRecording;
  const join = (pieces: string[]) => pieces.map(cleanOutput).join("\n").trim();
  const result: ToolResult = {
    success: raw.code === 0,
    stdout: join(raw.stdout),
    stderr: join(raw.stderr),
    code: raw.code,
    timedOut: false,
    spawnFailed: false,
  };
  return { command: raw.command, result };
}

function stored(name: string): Recording {
  return JSON.parse(readFileSync(path.join(FIXTURES, `${name}.json`), "utf8")) as Recording;
}

/** Checks a recording against the stored one, or stores it. */
function checkRecording(name: string): void {
  const live = asThePageReadsIt(name);
  if (RECORD) {
    mkdirSync(FIXTURES, { recursive: true });
    writeFileSync(path.join(FIXTURES, `${name}.json`), `${JSON.stringify(live, null, 2)}\n`);
    return;
  }
  expect(reading(stored(name))).toEqual(reading(live));
}

/** The login and settings `vercel login` leaves in %APPDATA%\com.vercel.cli\Data. */
function writeVercelLogin(): void {
  const appData = process.env.VELARTO_WINDOWS_APPDATA_UNIX;
  if (!appData)
    throw new Error("VELARTO_WINDOWS_APPDATA_UNIX is unset: run scripts/windows-tests.sh");
  const folder = path.join(appData, "com.vercel.cli/Data");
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
  vercel.failingProjects.set("bolo-quebrado", FAILING_BUILD_LOG);
  proxy = await startProxy(certificates, [vercel]);
  writeVercelLogin();
  rmSync(WORK, { recursive: true, force: true });
  for (const folder of ["Loja de Bolos Ação", "Bolo Quebrado"]) {
    mkdirSync(path.join(WORK, "Projetos", folder), { recursive: true });
    writeFileSync(path.join(WORK, "Projetos", folder, "index.html"), "<h1>Bolos da Ana</h1>\n");
  }
});

afterAll(async () => {
  const unknown = [...(proxy?.refused ?? []), ...(vercel?.unknown ?? [])];
  await proxy?.stop();
  vercel?.stop();
  certificates?.remove();
  expect(unknown).toEqual([]);
});

// In order: each case works on what the ones before it left in Vercel.
describe("the real Vercel CLI through npm's vercel.cmd under Wine", () => {
  it("answers --version and whoami", async () => {
    await expectCasePasses("VersionAndWhoamiThroughNpmsLauncher");
    checkRecording("version");
    checkRecording("whoami");
  });

  it("links a folder and finds no Git connection to remove", async () => {
    await expectCasePasses("LinkThenGitDisconnect");
    expect(vercel.project("loja-de-bolos")).toBeDefined();
    checkRecording("link-plain-folder");
    checkRecording("git-disconnect-nothing-connected");
  });

  it("sets a variable from standard input, byte for byte", async () => {
    await expectCasePasses("EnvAddTakesTheValueFromStandardInput");
    const variable = vercel
      .project("loja-de-bolos")
      ?.env.find((v) => v.key === "NEXT_PUBLIC_PROJECT_KEY");
    expect(variable?.value).toBe(ENV_VALUE);
    expect(variable?.target).toEqual(["production"]);
  });

  it("deploys with meta values, then lists and inspects as JSON", async () => {
    await expectCasePasses("DeployWithMetaValuesGoesLive");
    const [deployment] = vercel.deploymentsOf("loja-de-bolos");
    expect(deployment?.state).toBe("READY");
    checkRecording("deploy-ready-with-meta");
    checkRecording("ls-production");
    checkRecording("inspect-production");
  });

  it("refuses a % argument before anything starts", async () => {
    const before = vercel.deployments.length;
    await expectCasePasses("APercentInAnArgumentIsRefusedBeforeAnythingStarts");
    expect(vercel.deployments.length).toBe(before);
  });

  it("reports a failed build with its log", async () => {
    await expectCasePasses("AFailedBuildEndsWithItsLog");
    expect(vercel.deploymentsOf("bolo-quebrado").map((d) => d.state)).toEqual(["ERROR"]);
    checkRecording("deploy-build-failed");
  });

  it("ends the whole tree when the time-out strikes mid-deploy", async () => {
    // A build that outlasts the case: the kill comes while Vercel is still building.
    vercel.buildMilliseconds = 60_000;
    try {
      await expectCasePasses("ATimeOutMidDeployEndsTheWholeTree");
      expect(vercel.deploymentsOf("loja-de-bolos").at(-1)?.state).toMatch(/^(QUEUED|BUILDING)$/);
    } finally {
      vercel.buildMilliseconds = 1500;
    }
  });

  it("finds vercel.cmd only once the PATH refresh has run", async () => {
    await expectCasePasses("TheLauncherIsFoundOnlyAfterThePathRefresh");
  });
});
