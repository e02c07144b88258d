// The real GitHub CLI from Debian (2.23, what Debian 12 users have) against the app's
// own argument vectors, flag detection and classifiers, and against the fake gh that
// the end-to-end tests use in its 2.23 voice.
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { classifyGhFailure, combinedOutput, REFUSED_ARGUMENTS } from "../../ui-core/classify";
import { ghWasOffline, GITHUB_OFFLINE_MESSAGE } from "../../ui-core/network";
import { helpFlags } from "../../ui-core/setup/gh-flags";
import { GH_COMMANDS } from "../../ui-core/tool-commands";
import {
  asToolResult,
  fakesDir,
  realTool,
  run,
  runFake,
  throwawayHome,
  type Output,
} from "./harness";

const RELEASE = "2.23.0";
const releaseDir = path.join(fakesDir, "releases", `gh-${RELEASE}`);
const gh = (args: string[], options: Parameters<typeof run>[2]) =>
  run(realTool("gh"), args, options);

let home: string;
let state: string;
const fake = (args: string[], env: Record<string, string> = {}) =>
  runFake("gh", args, { home, state, env });

beforeAll(async () => {
  home = throwawayHome();
  state = mkdtempSync(path.join(tmpdir(), "velarto-fake-state-"));
  writeFileSync(path.join(state, "gh-release"), RELEASE);
  const version = await gh(["--version"], { home });
  // The fake's texts are this release's: a newer gh here would make every comparison moot.
  expect(version.stdout.split("\n")[0]).toMatch(/^gh version 2\.23\.0 /);
});

/** The gh help file name of a command ("auth login" → auth-login.help). */
const helpFiles = () => readdirSync(releaseDir).filter((file) => file.endsWith(".help"));

describe("the fake gh speaks like the real gh 2.23", () => {
  it("prints the same version text", async () => {
    const real = await gh(["--version"], { home });
    expect(real.stdout).toBe(readFileSync(path.join(releaseDir, "version"), "utf8"));
    expect((await fake(["--version"])).stdout).toBe(real.stdout);
  });

  it.each(helpFiles())("%s is the real help text", async (file) => {
    const command = file.replace(/\.help$/, "").split("-");
    // "auth-setup-git" is "auth setup-git".
    const args =
      command[0] === "auth" || command[0] === "config" || command[0] === "repo"
        ? [command[0], command.slice(1).join("-")]
        : command;
    const real = await gh([...args, "--help"], { home });
    expect(real.code).toBe(0);
    expect(real.stdout).toBe(readFileSync(path.join(releaseDir, file), "utf8"));
    expect((await fake([...args, "--help"])).stdout).toBe(real.stdout);
  });

  it.each([
    [["auth", "login", "--hostname", "github.com", "--skip-ssh-key"]],
    [["auth", "login", "--clipboard"]],
    [["auth", "logout", "--hostname", "github.com", "--user", "octocat"]],
    [["repo", "create", "loja", "--bogus"]],
  ])("refuses %j the same way, before doing anything", async (args) => {
    const real = await gh(args, { home, env: { GH_TOKEN: "dummy" } });
    const faked = await fake(args);
    expect(real.code).toBe(1);
    expect(real.stderr).toMatch(/^unknown flag: --/);
    expect(faked).toEqual(real);
  });

  it("says the same when nobody is logged in", async () => {
    const real = await gh(["auth", "status", "--hostname", "github.com"], { home });
    expect(real.code).toBe(1);
    expect(await fake(["auth", "status", "--hostname", "github.com"])).toEqual(real);
    expect(classifyGhFailure(1, asToolResult(real), "x").message).toBe(
      "A conta do GitHub não está conectada.",
    );
  });

  it("says the same when a request cannot reach the server (the name cannot be resolved)", async () => {
    // A .invalid host never resolves, whatever the machine's network.
    const real = await gh(["api", "--hostname", "velarto-offline.invalid", "user"], {
      home,
      env: { GH_TOKEN: "dummy", HTTPS_PROXY: "", HTTP_PROXY: "", https_proxy: "", http_proxy: "" },
    });
    expect(real.code).toBe(1);
    writeFileSync(path.join(state, "gh-auth"), "octocat");
    writeFileSync(path.join(state, "offline"), "");
    const faked = await fake(GH_COMMANDS.currentUser());
    expect(faked.stderr.replace("api.github.com", "velarto-offline.invalid")).toBe(real.stderr);
    expect(faked.code).toBe(real.code);
  });

  it("reports a stored token it cannot verify offline in the words of a revoked one", async () => {
    const stored = throwawayHome();
    mkdirSync(path.join(stored, ".config/gh"), { recursive: true });
    writeFileSync(
      path.join(stored, ".config/gh/hosts.yml"),
      "github.com:\n    oauth_token: gho_dummy\n    user: octocat\n    git_protocol: https\n",
    );
    const real = await gh(GH_COMMANDS.authStatusOfHost(), { home: stored });
    expect(real.code).toBe(1);
    // Nothing in it names the connection: this is why the app asks the API before it says
    // "not connected".
    expect(ghWasOffline(combinedOutput(asToolResult(real)))).toBe(false);
    writeFileSync(path.join(state, "gh-auth"), "octocat");
    writeFileSync(path.join(state, "offline"), "");
    const faked = await runFake("gh", GH_COMMANDS.authStatusOfHost(), { home: stored, state });
    expect(faked).toEqual(real);
  });
});

describe("the app's parsers and classifiers on the real gh", () => {
  it("learns the login and logout flags of this release from its help", async () => {
    const login = helpFlags((await gh(GH_COMMANDS.authHelp("login"), { home })).stdout);
    const logout = helpFlags((await gh(GH_COMMANDS.authHelp("logout"), { home })).stdout);
    expect([...login].sort()).toEqual([
      "git-protocol",
      "help",
      "hostname",
      "scopes",
      "web",
      "with-token",
    ]);
    expect(logout.has("user")).toBe(false);
  });

  it.each([
    ["an API request", GH_COMMANDS.currentUser()],
    ["a repository creation", GH_COMMANDS.repoCreate("loja", "orvessa/velarto-template")],
    ["the device login", GH_COMMANDS.login(new Set(["web"]))],
  ])("names the connection when %s cannot get out", async (_name, args) => {
    // Without GH_TOKEN for the login, so it starts its device flow.
    const env: Record<string, string> = args[1] === "login" ? {} : { GH_TOKEN: "dummy" };
    const real = await gh(args, { home: throwawayHome(), env });
    expect(real.code).not.toBe(0);
    const result = asToolResult(real);
    expect(ghWasOffline(combinedOutput(result))).toBe(true);
    expect(classifyGhFailure(2, result, "x").message).toBe(GITHUB_OFFLINE_MESSAGE);
  });
});

describe("every command line the app gives gh passes the real parser", () => {
  const SAMPLES: Record<keyof typeof GH_COMMANDS, string[][]> = {
    version: [GH_COMMANDS.version()],
    authStatus: [GH_COMMANDS.authStatus()],
    authStatusOfHost: [GH_COMMANDS.authStatusOfHost()],
    authHelp: [GH_COMMANDS.authHelp("login"), GH_COMMANDS.authHelp("logout")],
    repoDeleteHelp: [GH_COMMANDS.repoDeleteHelp()],
    login: [],
    logout: [],
    setupGit: [GH_COMMANDS.setupGit()],
    gitProtocol: [GH_COMMANDS.gitProtocol()],
    currentUser: [GH_COMMANDS.currentUser()],
    currentUserWithHeaders: [GH_COMMANDS.currentUserWithHeaders()],
    authRefresh: [GH_COMMANDS.authRefresh("delete_repo")],
    repoCreate: [GH_COMMANDS.repoCreate("loja-de-bolos", "orvessa/velarto-template")],
    repoView: [GH_COMMANDS.repoView("loja-de-bolos")],
    repoFacts: [
      GH_COMMANDS.repoFacts({ fullName: "octocat/loja-de-bolos" }),
      GH_COMMANDS.repoFacts({ id: "610000001" }),
    ],
    repoClone: [GH_COMMANDS.repoClone("loja-de-bolos", "/tmp/velarto-clone-target")],
    repoList: [GH_COMMANDS.repoList(1000)],
    // Both forms: this release's `--yes`, and `--confirm` of the releases before 2.22.
    repoDelete: [
      GH_COMMANDS.repoDelete("octocat/loja-de-bolos", new Set(["yes"])),
      GH_COMMANDS.repoDelete("octocat/loja-de-bolos", new Set()),
    ],
  };

  let flags: { login: ReadonlySet<string>; logout: ReadonlySet<string> };
  beforeAll(async () => {
    flags = {
      login: helpFlags((await gh(GH_COMMANDS.authHelp("login"), { home })).stdout),
      logout: helpFlags((await gh(GH_COMMANDS.authHelp("logout"), { home })).stdout),
    };
    SAMPLES.login.push(GH_COMMANDS.login(flags.login));
    SAMPLES.logout.push(
      GH_COMMANDS.logout(flags.logout),
      GH_COMMANDS.logout(flags.logout, "octocat"),
    );
  });

  it("has a sample of every command", () => {
    expect(Object.keys(SAMPLES).sort()).toEqual(Object.keys(GH_COMMANDS).sort());
  });

  it.each(Object.keys(GH_COMMANDS) as (keyof typeof GH_COMMANDS)[])("%s", async (key) => {
    expect(SAMPLES[key].length).toBeGreaterThan(0);
    for (const args of SAMPLES[key]) {
      // With a token the parser is reached and the run then stops at the network.
      const output: Output = await gh(args, {
        home: throwawayHome(),
        cwd: mkdtempSync(path.join(tmpdir(), "velarto-cwd-")),
        env: { GH_TOKEN: "dummy" },
      });
      const text = `${output.stdout}\n${output.stderr}`;
      expect(text, `gh ${args.join(" ")}`).not.toMatch(REFUSED_ARGUMENTS);
      expect(text, `gh ${args.join(" ")}`).not.toMatch(/^Usage:/m);
    }
  });
});
