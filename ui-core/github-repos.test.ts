import { readFileSync } from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  checkRepositoryDeletion,
  cloneRepository,
  DELETE_FAILURE,
  DELETE_PERMISSION_MISSING,
  DELETE_SCOPE_GRANTED,
  DELETE_SCOPE_REASON,
  deleteRepository,
  repositoryInvisible,
  hasDeleteScope,
  LIST_FAILURE,
  listAppRepositories,
  readAppRepositories,
  readLoginFacts,
  repositoryOfFolder,
  repositoryOfRemote,
  requestDeleteScope,
} from "./github-repos";
import { GITHUB_OFFLINE_MESSAGE } from "./network";
import { launchedAs, openUrl, runTool, type ToolResult } from "./runner";
import { resetGhFlags } from "./setup/gh-flags";
import type { LoginPrompt } from "./setup/requirements";
import { ghReleaseText } from "./setup/testing/gh-releases";
import { failed, ScriptedTools, succeeded, type ToolCall } from "./setup/testing/scripted-tools";
import { operationError } from "./testing/operation-failure";
import { installFakeHost, type FakeHost } from "./testing/fake-host";

vi.mock("./runner", () => ({ runTool: vi.fn(), openUrl: vi.fn(), launchedAs: vi.fn() }));

/** What gh 2.23 printed against the simulated GitHub (tests/e2e/app-life-outputs.e2e.ts). */
function recorded(name: string): ToolResult {
  const file = path.join(process.cwd(), "ui-core/fixtures/gh-2.23.0", `${name}.json`);
  return (JSON.parse(readFileSync(file, "utf8")) as { result: ToolResult }).result;
}

/**
 * Output as the runner hands it over from the host: one piece per line, line ends and empty
 * lines dropped, and a long line cut where a read paused (here, in the middle), the pieces
 * joined with line breaks.
 */
function asHostDelivers(text: string): string {
  return text
    .split(/\r?\n/)
    .filter((line) => line !== "")
    .flatMap((line) =>
      line.length > 80 ? [line.slice(0, line.length / 2), line.slice(line.length / 2)] : [line],
    )
    .join("\n");
}

const TEMPLATE = "orvessa/velarto-template";
const API_USER = "gh api --hostname github.com --include user";
const OFFLINE = failed({
  stderr:
    "error connecting to api.github.com\ncheck your internet connection or https://githubstatus.com",
});

let tools: ScriptedTools;
let host: FakeHost;

beforeEach(() => {
  tools = new ScriptedTools()
    .on("gh --version", succeeded(ghReleaseText("2.23.0", "version")))
    .on("gh repo delete --help", succeeded(ghReleaseText("2.23.0", "repo-delete.help")));
  resetGhFlags();
  vi.mocked(runTool).mockImplementation(tools.run);
  vi.mocked(launchedAs).mockReturnValue("gh");
  vi.mocked(openUrl).mockReset().mockResolvedValue(undefined);
  host = installFakeHost();
  host.handle("path.dirname", ({ path: p }) => path.posix.dirname(p as string));
  host.handle("path.basename", ({ path: p }) => path.posix.basename(p as string));
  host.handle("fs.exists", () => false);
});

afterEach(() => host.uninstall());

describe("repositoryOfRemote", () => {
  it.each([
    ["https://github.com/octocat/loja-de-bolos.git", "octocat/loja-de-bolos"],
    ["https://github.com/octocat/loja-de-bolos", "octocat/loja-de-bolos"],
    ["https://github.com/Octocat/Loja.v2/\n", "Octocat/Loja.v2"],
    ["https://octocat@github.com/octocat/loja.git", "octocat/loja"],
    ["git@github.com:octocat/loja.git", "octocat/loja"],
    ["ssh://git@github.com/octocat/loja.git", "octocat/loja"],
    ["https://gitlab.com/octocat/loja.git", null],
    ["https://github.com.evil.example/octocat/loja.git", null],
    ["https://github.com/octocat", null],
    ["https://github.com/octocat/loja/tree/main", null],
    ["https://github.com/octocat/..", null],
    ["/home/ana/repos/loja.git", null],
  ])("%j → %j", (address, expected) => {
    expect(repositoryOfRemote(address)).toBe(expected);
  });

  it("reads the folder's origin, and a folder git cannot read has none", async () => {
    tools.on(
      "git config --get remote.origin.url",
      succeeded("https://github.com/octocat/loja.git"),
    );
    await expect(repositoryOfFolder("/p/loja")).resolves.toBe("octocat/loja");
    expect(tools.calls[0]!.folder).toBe("/p/loja");
    tools.on(
      "git config --get remote.origin.url",
      failed({ stderr: "error: No such remote 'origin'" }),
    );
    await expect(repositoryOfFolder("/p/loja")).resolves.toBeNull();
  });
});

describe("the apps made from the template", () => {
  it("are the user's repositories whose recorded template is the app template, in any case", () => {
    const stdout = recorded("repo-list").stdout;
    const apps = readAppRepositories(stdout, "ORVESSA/Velarto-Template");
    expect(apps?.map((app) => app.fullName).sort()).toEqual([
      "octocat/Cardapio",
      "octocat/loja-de-bolos",
    ]);
    expect(apps?.[0]?.createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    expect(readAppRepositories(asHostDelivers(stdout), TEMPLATE)).toEqual(apps);
    expect(readAppRepositories(stdout, "someone/other-template")).toEqual([]);
    expect(readAppRepositories("not json", TEMPLATE)).toBeNull();
  });

  it("lists with one gh run for every repository of an account, and words its failures", async () => {
    tools.on("gh repo list", recorded("repo-list"));
    expect(await listAppRepositories(TEMPLATE)).toHaveLength(2);
    expect(tools.lines).toEqual([
      "gh repo list --json name,nameWithOwner,createdAt,templateRepository --limit 1000",
    ]);

    tools.on("gh repo list", OFFLINE);
    expect((await operationError(listAppRepositories(TEMPLATE))).message).toBe(
      GITHUB_OFFLINE_MESSAGE,
    );
    tools.on("gh repo list", succeeded("Welcome to GitHub CLI!"));
    const junk = await operationError(listAppRepositories(TEMPLATE));
    expect(junk.message).toBe(LIST_FAILURE);
    expect(junk.details).toBe("Welcome to GitHub CLI!");
  });
});

describe("the delete_repo permission", () => {
  it.each([
    ["api-user-without-delete-scope", ["gist", "read:org", "repo", "workflow"], false],
    ["api-user-with-delete-scope", ["delete_repo", "gist", "read:org", "repo", "workflow"], true],
  ])("%s: the login and its scopes", async (name, scopes, may) => {
    const result = recorded(name);
    expect(readLoginFacts(result.stdout)).toEqual({ login: "octocat", scopes });
    expect(readLoginFacts(asHostDelivers(result.stdout))).toEqual({ login: "octocat", scopes });
    tools.on(API_USER, result);
    await expect(hasDeleteScope()).resolves.toBe(may);
  });

  it("a token whose scopes GitHub does not list may try (the deletion then tells)", async () => {
    const stdout = recorded("api-user-with-delete-scope").stdout.replace(
      /^X-Oauth-Scopes:.*\r?\n/im,
      "",
    );
    expect(readLoginFacts(stdout)).toEqual({ login: "octocat", scopes: null });
    tools.on(API_USER, succeeded(stdout));
    await expect(hasDeleteScope()).resolves.toBe(true);
    expect(readLoginFacts("HTTP/1.1 200 OK\n\nnot json")).toBeNull();
  });

  /** The refresh as gh 2.23 printed it, line by line, then its recorded result. */
  const refreshing = (name: string) => (call: ToolCall) => {
    const result = recorded(name);
    for (const line of result.stderr.split("\n")) call.options.onLine?.(line, "stderr");
    return result;
  };
  const REFRESH = "gh auth refresh --hostname github.com --scopes delete_repo";

  it("is asked through the device page as the login is, saying why, and checked afterwards", async () => {
    const logins = [
      recorded("api-user-without-delete-scope"),
      recorded("api-user-with-delete-scope"),
    ];
    tools.on(API_USER, () => logins.shift()!);
    tools.on(REFRESH, refreshing("auth-refresh"));
    const prompts: LoginPrompt[] = [];

    await requestDeleteScope((prompt) => prompts.push(prompt));

    expect(tools.lines).toEqual([API_USER, REFRESH, API_USER]);
    expect(tools.calls[1]!.options).toMatchObject({
      baseEnv: false,
      env: { NO_COLOR: "1", GH_NO_UPDATE_NOTIFIER: "1" },
    });
    const code = /one-time code: (\S+)/.exec(recorded("auth-refresh").stderr)![1];
    expect(openUrl).toHaveBeenCalledExactlyOnceWith("https://github.com/login/device");
    expect(prompts[0]).toEqual({ message: DELETE_SCOPE_REASON });
    expect(prompts).toContainEqual({
      message: "Confirme o código abaixo na página do GitHub que abriu no navegador.",
      code,
      url: "https://github.com/login/device",
    });
    expect(prompts.at(-1)).toEqual({ message: DELETE_SCOPE_GRANTED, code });
  });

  it.each([
    {
      what: "refused on GitHub's page",
      refresh: refreshing("auth-refresh-denied"),
      after: "api-user-with-delete-scope",
      message:
        "A permissão foi recusada na página do GitHub. Para excluir o repositório, clique em “Tentar novamente” e escolha “Authorize”.",
      code: undefined,
    },
    {
      what: "a token from the environment",
      refresh: () =>
        failed({
          stderr:
            "The value of the GH_TOKEN environment variable is being used for authentication.\nTo refresh credentials stored in GitHub CLI, first clear the value from the environment.",
        }),
      after: "api-user-with-delete-scope",
      message: expect.stringContaining("GH_TOKEN"),
      code: "token-from-environment",
    },
    {
      what: "confirmed by another account (gh 2.23 stores it)",
      refresh: refreshing("auth-refresh"),
      after: "other-account",
      message:
        "A permissão foi confirmada com a conta “mona” do GitHub, e não com “octocat”, a dona do app. Conecte de novo a conta “octocat” e tente excluir outra vez.",
      code: "other-account",
    },
    {
      what: "confirmed without the scope",
      refresh: refreshing("auth-refresh"),
      after: "api-user-without-delete-scope",
      message: DELETE_PERMISSION_MISSING,
      code: "delete-permission",
    },
  ])("fails when $what", async ({ refresh, after, message, code }) => {
    const otherAccount = succeeded(
      recorded("api-user-with-delete-scope").stdout.replace('"login":"octocat"', '"login":"mona"'),
    );
    const logins = [
      recorded("api-user-without-delete-scope"),
      after === "other-account" ? otherAccount : recorded(after),
    ];
    tools.on(API_USER, () => logins.shift()!);
    tools.on(REFRESH, refresh);
    const error = await operationError(requestDeleteScope(() => {}));
    expect(error.message).toEqual(message);
    expect(error.code).toBe(code);
  });
});

describe("deleteRepository", () => {
  const DELETE = "gh repo delete octocat/loja --yes";

  beforeEach(() => {
    tools.on(API_USER, recorded("api-user-with-delete-scope"));
  });

  it.each([
    ["repo-delete", "deleted"],
    ["repo-delete-gone", "gone"],
  ])("%s answers %s", async (name, outcome) => {
    tools.on(DELETE, recorded(name));
    await expect(deleteRepository("octocat/loja")).resolves.toBe(outcome);
    expect(tools.lines).toContain(DELETE);
  });

  it.each([
    ["a login that sees only public repositories", "X-Oauth-Scopes: public_repo, delete_repo"],
    ["a token whose scopes GitHub does not list", ""],
  ])("a 404 to %s is never read as gone", async (_case, header) => {
    const user = recorded("api-user-with-delete-scope");
    tools.on(
      API_USER,
      succeeded(user.stdout.replace(/^x-oauth-scopes:.*$/im, header), user.stderr),
    );
    tools.on(DELETE, recorded("repo-delete-gone"));
    const error = await operationError(deleteRepository("octocat/loja"));
    expect(error.message).toBe(repositoryInvisible("octocat/loja"));
  });

  it.each([
    ["api-user-with-delete-scope", "ready"],
    ["api-user-without-delete-scope", "needs-permission"],
  ])("checked beforehand with %s: %s, nothing deleted", async (account, state) => {
    tools.on(API_USER, recorded(account));
    await expect(checkRepositoryDeletion("Octocat/loja")).resolves.toBe(state);
    expect((await operationError(checkRepositoryDeletion("orvessa/loja"))).code).toBe("not-owner");
    expect(tools.lines).toEqual([API_USER, API_USER]);
  });

  it("uses --confirm with a release older than 2.22, whose help lists no --yes", async () => {
    tools.on(
      "gh repo delete --help",
      succeeded(
        "USAGE\n  gh repo delete <repository> [flags]\n\nFLAGS\n  --confirm   confirm deletion without prompting\n",
      ),
    );
    tools.on("gh repo delete octocat/loja --confirm", succeeded());
    await expect(deleteRepository("octocat/loja")).resolves.toBe("deleted");
  });

  it.each([
    {
      what: "GitHub refuses it without the permission",
      result: "repo-delete-refused",
      message: DELETE_PERMISSION_MISSING,
      code: "delete-permission",
    },
    {
      what: "GitHub fails",
      result: "repo-delete-failed",
      message: DELETE_FAILURE,
      code: undefined,
    },
  ])("fails when $what", async ({ result, message, code }) => {
    tools.on(DELETE, recorded(result));
    const error = await operationError(deleteRepository("octocat/loja"));
    expect(error).toMatchObject({ message, details: recorded(result).stderr });
    expect(error.code).toBe(code);
  });

  it.each([
    {
      what: "of another account",
      account: "api-user-with-delete-scope",
      name: "orvessa/loja",
      code: "not-owner",
    },
    {
      what: "without the permission",
      account: "api-user-without-delete-scope",
      name: "octocat/loja",
      code: "delete-permission",
    },
  ])("never asks GitHub to delete a repository $what", async ({ account, name, code }) => {
    tools.on(API_USER, recorded(account));
    tools.on("gh repo delete", succeeded());
    expect((await operationError(deleteRepository(name))).code).toBe(code);
    expect(tools.lines.filter((line) => line.startsWith("gh repo delete "))).toEqual([]);
  });
});

describe("cloneRepository", () => {
  const FOLDER = "/home/ana/Documents/VelartoProjects/loja";

  it("clones into the projects folder, run from it", async () => {
    tools.on("gh repo clone octocat/loja", succeeded("", `Cloning into '${FOLDER}'...`));
    await cloneRepository("octocat/loja", FOLDER);
    expect(tools.calls.map((call) => [call.args, call.folder])).toEqual([
      [["repo", "clone", "octocat/loja", FOLDER], "/home/ana/Documents/VelartoProjects"],
    ]);
  });

  it("never writes into a folder that exists", async () => {
    host.handle("fs.exists", ({ path: p }) => p === FOLDER);
    const error = await operationError(cloneRepository("octocat/loja", FOLDER));
    expect(error.code).toBe("folder-exists");
    expect(error.message).toContain("“loja”");
    expect(tools.calls).toEqual([]);
  });

  it.each([
    [
      "a repository that is not there",
      recorded("repo-clone-missing"),
      "Não encontrei o repositório “octocat/Cardapio” na sua conta do GitHub.",
    ],
    ["no internet", OFFLINE, GITHUB_OFFLINE_MESSAGE],
  ])("words %s", async (_what, result, message) => {
    tools.on("gh repo clone", result);
    expect((await operationError(cloneRepository("octocat/Cardapio", FOLDER))).message).toBe(
      message,
    );
  });
});
