// The real Vercel CLI (60.1.3, the release that installs from the registry here)
// against the host's and the page's argument vectors, the app's classifiers, and the
// fake vercel of the end-to-end tests. Offline, the CLI retries for about 15 s before
// it gives up, so the runs go in parallel, all started once.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { classifyVercelFailure, combinedOutput, REFUSED_ARGUMENTS } from "../../ui-core/classify";
import { VERCEL_OFFLINE_MESSAGE, vercelWasOffline } from "../../ui-core/network";
import { VERCEL_COMMANDS } from "../../ui-core/tool-commands";
import {
  asToolResult,
  CLOSED_PORT_URL,
  fakesDir,
  hostBuild,
  inBatches,
  realTool,
  repoRoot,
  run,
  runFake,
  throwawayHome,
  type Output,
} from "./harness";

const releaseDir = path.join(fakesDir, "releases", "vercel-60.1.3");
/** The team every project command names, as the link below records it. */
const TEAM = "team_ana";
// A syntactically valid token gets a command past the credential check to its parser and
// then to the network, which is the closed port.
const OFFLINE_ACCOUNT = ["--token", "dummytoken123", "--api", CLOSED_PORT_URL];

/** The host's own vector for `vercel env add`, printed by a small program built with it. */
function hostEnvAddArguments(): string[] {
  const printed = execFileSync(path.join(hostBuild, "print_vercel_env_arguments"), [
    "NEXT_PUBLIC_API_URL",
    "production",
    TEAM,
  ]);
  return JSON.parse(printed.toString("utf8")) as string[];
}

// The one-time telemetry notice is the real CLI's, not part of any answer.
const withoutNotice = (text: string) =>
  text
    .split("\n")
    .filter((line) => !/telemetry|^> This information|^> You can learn more/.test(line))
    .join("\n");

/** The banner, the refusal and the list of accepted options, as the fake must print them. */
const refusalLines = (output: Output) =>
  output.stderr.split("\n").filter((line) => /^Vercel CLI \d|^✗ |accepts: /.test(line));

interface Run {
  args: string[];
  input?: string;
  loggedOut?: boolean;
}

const RUNS = {
  version: { args: ["--version"] },
  loggedOutWhoami: { args: ["whoami"], loggedOut: true },
  oldEnvAdd: {
    args: ["env", "add", "NEXT_PUBLIC_API_URL", "--environment", "production", ...OFFLINE_ACCOUNT],
  },
  refusedWhoami: { args: ["whoami", "--bogus", ...OFFLINE_ACCOUNT] },
  refusedLogin: { args: ["login", "--bogus", ...OFFLINE_ACCOUNT] },
  refusedLogout: { args: ["logout", "--bogus", ...OFFLINE_ACCOUNT] },
  refusedLink: { args: ["link", "--bogus", ...OFFLINE_ACCOUNT] },
  refusedDeploy: { args: ["deploy", "--bogus", ...OFFLINE_ACCOUNT] },
  refusedEnv: { args: ["env", "add", "X", "production", "--bogus", ...OFFLINE_ACCOUNT] },
} satisfies Record<string, Run>;

// Every command line the app gives the CLI, with sample arguments, one list per command.
const SAMPLES: Record<keyof typeof VERCEL_COMMANDS, string[][]> = {
  version: [VERCEL_COMMANDS.version()],
  whoami: [VERCEL_COMMANDS.whoami()],
  login: [VERCEL_COMMANDS.login()],
  logout: [VERCEL_COMMANDS.logout()],
  currentUser: [VERCEL_COMMANDS.currentUser()],
  teamList: [VERCEL_COMMANDS.teamList()],
  link: [VERCEL_COMMANDS.link("loja-de-bolos", TEAM)],
  projectInspect: [VERCEL_COMMANDS.projectInspect("loja-de-bolos", TEAM)],
  projectInspectIn: [VERCEL_COMMANDS.projectInspectIn("prj_loja", TEAM)],
  projectRemove: [VERCEL_COMMANDS.projectRemove("prj_loja", TEAM)],
  projectList: [
    VERCEL_COMMANDS.projectList(TEAM, 100),
    VERCEL_COMMANDS.projectList(TEAM, 100, 1799076300349),
  ],
  envPullProduction: [VERCEL_COMMANDS.envPullProduction(".vercel/.env.production.local", TEAM)],
  gitDisconnect: [VERCEL_COMMANDS.gitDisconnect(TEAM)],
  deploy: [
    VERCEL_COMMANDS.deploy(TEAM),
    VERCEL_COMMANDS.deploy(TEAM, ["velartoCommit=3f9c2ab", "velartoMessage=Atualização às 10:30"]),
    // The subject the Windows suite sends through a .cmd launcher (quotes, &, ^, !, accents).
    (
      JSON.parse(
        readFileSync(
          path.join(repoRoot, "ui-core/fixtures/windows-launcher/deploy-special-subject.json"),
          "utf8",
        ),
      ) as { deploy: string[] }
    ).deploy,
  ],
  inspect: [VERCEL_COMMANDS.inspect("https://loja-de-bolos.vercel.app", TEAM)],
  buildLogs: [VERCEL_COMMANDS.buildLogs("https://loja-de-bolos-abc123def-ana.vercel.app", TEAM)],
  listProduction: [VERCEL_COMMANDS.listProduction("loja-de-bolos", 20, TEAM)],
  listLinkedProduction: [VERCEL_COMMANDS.listLinkedProduction(20, TEAM)],
  rollback: [VERCEL_COMMANDS.rollback("https://loja-de-bolos-abc123def-ana.vercel.app", TEAM)],
  promote: [VERCEL_COMMANDS.promote("https://loja-de-bolos-abc123def-ana.vercel.app", TEAM)],
};

const APP_VECTORS: [string, string[]][] = Object.entries(SAMPLES).flatMap(([key, lines]) =>
  lines.map((args) => [key, args] as [string, string[]]),
);

let outputs: Record<keyof typeof RUNS, Output>;
let appOutputs: Output[];
let hostVector: string[];

beforeAll(async () => {
  const home = throwawayHome();
  // A folder linked to a project, as the pipeline's folder is when it sets the variables.
  const project = mkdtempSync(path.join(tmpdir(), "velarto-linked-"));
  mkdirSync(path.join(project, ".vercel"));
  writeFileSync(
    path.join(project, ".vercel/project.json"),
    '{"projectId":"prj_loja","orgId":"team_ana","projectName":"loja-de-bolos"}\n',
  );
  hostVector = hostEnvAddArguments();
  const vectors: Run[] = [
    // The login refuses a token; without one it starts its device flow, at the closed port.
    ...APP_VECTORS.map(([key, args]) => ({
      args: [...args, ...(key === "login" ? ["--api", CLOSED_PORT_URL] : OFFLINE_ACCOUNT)],
    })),
    { args: [...hostVector, ...OFFLINE_ACCOUNT], input: "https://api.velarto.app/api/v1" },
  ];
  const runs = [...Object.values(RUNS), ...vectors] as Run[];
  const results = await inBatches(
    runs.map(
      (entry) => () =>
        run(realTool("vercel"), entry.args, {
          home: entry.loggedOut ? throwawayHome() : home,
          cwd: project,
          input: entry.input,
          timeoutMs: 90_000,
        }),
    ),
    4,
  );
  const keys = Object.keys(RUNS) as (keyof typeof RUNS)[];
  outputs = Object.fromEntries(keys.map((key, index) => [key, results[index]])) as Record<
    keyof typeof RUNS,
    Output
  >;
  appOutputs = results.slice(keys.length);
}, 300_000);

describe("the fake vercel speaks like the real Vercel CLI 60.1.3", () => {
  let state: string;
  let home: string;
  const fake = (args: string[], loggedIn = true) => {
    state = mkdtempSync(path.join(tmpdir(), "velarto-fake-state-"));
    if (loggedIn) writeFileSync(path.join(state, "vercel-auth"), "ana\n");
    home = throwawayHome();
    return runFake("vercel", args, { home, state, cwd: home });
  };

  it("prints the same version and banner", async () => {
    const real = outputs.version;
    expect(real.stdout).toBe("60.1.3\n");
    const faked = await fake(["--version"]);
    expect(faked.stdout).toBe(real.stdout);
    expect(faked.stderr.split("\n")[0]).toBe(real.stderr.split("\n")[0]);
    expect(readFileSync(path.join(releaseDir, "banner"), "utf8").trim()).toMatch(
      /^Vercel CLI 60\.1\.3 /,
    );
  });

  it.each([
    ["refusedWhoami", ["whoami", "--bogus"]],
    ["refusedLogin", ["login", "--bogus"]],
    ["refusedLogout", ["logout", "--bogus"]],
    ["refusedLink", ["link", "--bogus"]],
    ["refusedDeploy", ["deploy", "--bogus"]],
    ["refusedEnv", ["env", "add", "X", "production", "--bogus"]],
  ] as const)("refuses an unknown option of %s with the same list", async (key, args) => {
    const real = outputs[key];
    expect(real.code).toBe(1);
    expect(refusalLines(real)).toHaveLength(3);
    const faked = await fake([...args]);
    expect(faked.code).toBe(1);
    // Node's version in the banner is the machine's: compare the rest.
    const banner = (lines: string[]) => [
      lines[0].replace(/\(Node\.js [^)]*\)/, ""),
      ...lines.slice(1),
    ];
    expect(banner(refusalLines(faked))).toEqual(banner(refusalLines(real)));
  });

  it("answers whoami the same way when nobody is logged in", async () => {
    const real = outputs.loggedOutWhoami;
    const faked = await fake(["whoami"], false);
    expect(faked.code).toBe(real.code);
    expect(withoutNotice(faked.stderr).split("\n").slice(1)).toEqual(
      withoutNotice(real.stderr).split("\n").slice(1),
    );
  });
});

describe("the app's classifiers on the real Vercel CLI", () => {
  it("an option the release does not know is a plain failure, never a reconnect", () => {
    const result = asToolResult(outputs.oldEnvAdd);
    expect(combinedOutput(result)).toMatch(/unknown or unexpected option: --environment/);
    // The list of accepted options names "--scope".
    expect(combinedOutput(result)).toMatch(/--scope/);
    const error = classifyVercelFailure(
      4,
      result,
      "Falha ao definir NEXT_PUBLIC_API_URL na Vercel.",
    );
    expect(error.message).toBe("Falha ao definir NEXT_PUBLIC_API_URL na Vercel.");
    expect(error.action).toBeUndefined();
  });

  it("logged out is the account, not the connection", () => {
    const result = asToolResult(outputs.loggedOutWhoami);
    expect(vercelWasOffline(combinedOutput(result))).toBe(false);
    expect(classifyVercelFailure(1, result, "x").message).toBe(
      "A conta da Vercel não está conectada.",
    );
  });
});

describe("every command line the app gives the Vercel CLI passes the real parser", () => {
  it("the host sets a variable with the environment as a positional argument", () => {
    expect(hostVector).toEqual([
      "env",
      "add",
      "NEXT_PUBLIC_API_URL",
      "production",
      "--force",
      "--no-sensitive",
      "--yes",
      "--scope",
      TEAM,
    ]);
  });

  it.each([...APP_VECTORS.map(([key]) => key), "env add (host)"].map((key, index) => [key, index]))(
    "%s is accepted, and offline it names the connection",
    (_key, index) => {
      const output = appOutputs[index as number];
      const text = combinedOutput(asToolResult(output));
      expect(text).not.toMatch(REFUSED_ARGUMENTS);
      if (output.code !== 0) {
        expect(vercelWasOffline(text), text).toBe(true);
        expect(classifyVercelFailure(4, asToolResult(output), "x").message).toBe(
          VERCEL_OFFLINE_MESSAGE,
        );
      }
    },
  );
});
