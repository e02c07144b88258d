import { describe, expect, it } from "vitest";
import { classifyGhFailure, classifyVercelFailure, combinedOutput, lastLines } from "./classify";
import { GITHUB_OFFLINE_MESSAGE, VERCEL_OFFLINE_MESSAGE } from "./network";
import type { CreationAction } from "./creation-error";
import type { ToolResult } from "./runner";

function failed(fields: Partial<ToolResult>): ToolResult {
  return {
    success: false,
    stdout: "",
    stderr: "",
    code: 1,
    timedOut: false,
    spawnFailed: false,
    ...fields,
  };
}

const numbered = (from: number, to: number) =>
  Array.from({ length: to - from + 1 }, (_, i) => `line ${from + i}`).join("\n");

describe("combinedOutput", () => {
  it.each([
    ["both streams", "out", "err", "out\nerr"],
    ["only stdout", "out", "", "out"],
    ["only stderr", "", "err", "err"],
    ["neither", "", "", ""],
    ["trimmed at both ends", "  out", "err \n", "out\nerr"],
  ])("%s", (_label, stdout, stderr, expected) => {
    expect(combinedOutput({ stdout, stderr })).toBe(expected);
  });
});

describe("lastLines", () => {
  it.each([
    ["keeps the last N non-blank lines", "a\nb\nc\nd", 2, "c\nd"],
    ["blank and white-space lines never count", "a\n\nb\n   \n\t\nc\n\n", 2, "b\nc"],
    ["fewer lines than N keeps all", "a\n\nb", 12, "a\nb"],
    ["kept lines are not trimmed", "  indented  \n\n tail", 12, "  indented  \n tail"],
    ["empty text", "", 12, ""],
    ["zero lines asked", "a\nb", 0, ""],
  ])("%s", (_label, text, count, expected) => {
    expect(lastLines(text, count)).toBe(expected);
  });

  it("defaults to 12 lines", () => {
    expect(lastLines(numbered(1, 30))).toBe(numbered(19, 30));
  });
});

interface Case {
  label: string;
  result: ToolResult;
  message: string;
  action?: CreationAction;
  details: string;
}

const FALLBACK = "Não foi possível criar o repositório no GitHub.";

// The Windows host's answer when a launcher cannot take an argument (a `%`).
const HOST_REFUSAL = (launcher: string) =>
  `Argumento recusado ao iniciar ${launcher}: o argumento 7 contém %, quebra de linha ou caractere nulo, que o cmd não deixa passar com segurança`;

// Outputs read off the real tools (gh 2.23 from Debian, Vercel CLI 60.1.3), offline.
const GH_223_REFUSAL = `unknown flag: --skip-ssh-key

Usage:  gh auth login [flags]

Flags:
  -p, --git-protocol string   The protocol to use for git operations: {ssh|https}
  -h, --hostname string       The hostname of the GitHub instance to authenticate with
  -s, --scopes strings        Additional authentication scopes to request
  -w, --web                   Open a browser to authenticate
      --with-token            Read token from standard input`;
const GH_OFFLINE =
  "error connecting to api.github.com\ncheck your internet connection or https://githubstatus.com";
const VERCEL_REFUSAL = `Vercel CLI 60.1.3 (Node.js 20.20.2)
✗ unknown or unexpected option: --environment
  Vercel CLI 60.1.3 accepts: --api, --cwd, --debug, --force, --git-branch, --global-config, --guidance, --help, --local-config, --no-color, --no-sensitive, --non-interactive, --project, --scope, --sensitive, --team, --token, --type, --value, --version, --visibility, --yes.`;

const ghCases: Case[] = [
  {
    label: "a tool that never started keeps the whole start failure",
    result: failed({
      spawnFailed: true,
      code: null,
      stderr: `Falha ao iniciar gh: not found\n${numbered(1, 20)}`,
    }),
    message: "O GitHub não está instalado neste computador.",
    action: { kind: "setup", id: "gh" },
    details: `Falha ao iniciar gh: not found\n${numbered(1, 20)}`,
  },
  {
    label: "a start the host refused for an argument is the operation's plain failure",
    result: failed({ argumentRefused: true, code: null, stderr: HOST_REFUSAL("gh.cmd") }),
    message: FALLBACK,
    details: HOST_REFUSAL("gh.cmd"),
  },
  {
    label: "a time-out, even with a not-logged-in text",
    result: failed({ timedOut: true, code: null, stderr: "not logged in" }),
    message: "O GitHub demorou demais para responder. Tente novamente.",
    details: "not logged in",
  },
  {
    label: "name taken and HTTP 401 together: the login rule comes first",
    result: failed({
      stderr: "GraphQL: Name already exists on this account\nHTTP 401: Bad credentials",
    }),
    message: "A conta do GitHub não está conectada.",
    action: { kind: "setup", id: "github-auth" },
    details: "GraphQL: Name already exists on this account\nHTTP 401: Bad credentials",
  },
  {
    label: "not logged in, any letter case",
    result: failed({ stderr: "You are NOT LOGGED IN to any GitHub hosts. Run gh auth login" }),
    message: "A conta do GitHub não está conectada.",
    action: { kind: "setup", id: "github-auth" },
    details: "You are NOT LOGGED IN to any GitHub hosts. Run gh auth login",
  },
  {
    label: "name already taken",
    result: failed({ stderr: "GraphQL: name already exists on this account (createRepository)" }),
    message: "Esse nome já está em uso na sua conta do GitHub. Escolha outro nome.",
    details: "GraphQL: name already exists on this account (createRepository)",
  },
  {
    label: "template not found on one line",
    result: failed({ stderr: "the template repository was not found" }),
    message: "O modelo de aplicativo não foi encontrado no GitHub.",
    action: { kind: "settings" },
    details: "the template repository was not found",
  },
  {
    label: "template and not found on different lines do not match the template rule",
    result: failed({ stdout: "using template orvessa/x", stderr: "remote branch not found" }),
    message: FALLBACK,
    details: "using template orvessa/x\nremote branch not found",
  },
  {
    label: "unknown repository",
    result: failed({ stderr: "GraphQL: Could not resolve to a Repository with the name 'a/b'." }),
    message: "O modelo de aplicativo não foi encontrado no GitHub.",
    action: { kind: "settings" },
    details: "GraphQL: Could not resolve to a Repository with the name 'a/b'.",
  },
  {
    label: "SSH key refused",
    result: failed({ stderr: "git@github.com: Permission denied (publickey)." }),
    message: "O repositório foi criado, mas não foi possível baixá-lo. Clique em Tentar novamente.",
    details: "git@github.com: Permission denied (publickey).",
  },
  {
    label: "a missing token scope asks for a new authorisation",
    result: failed({ stderr: "error: your token has not been granted the required scopes" }),
    message: "A conta do GitHub precisa de uma nova autorização. Conecte novamente.",
    action: { kind: "reconnect", id: "github-auth" },
    details: "error: your token has not been granted the required scopes",
  },
  {
    label: "HTTP 403",
    result: failed({ stderr: "HTTP 403: Resource not accessible by integration" }),
    message: "A conta do GitHub precisa de uma nova autorização. Conecte novamente.",
    action: { kind: "reconnect", id: "github-auth" },
    details: "HTTP 403: Resource not accessible by integration",
  },
  {
    // gh 2.23 refusing a flag of a newer release: our fault, and its flag list says "--scopes".
    label: "a refused flag gives the fallback, never a reconnect",
    result: failed({ stderr: GH_223_REFUSAL }),
    message: FALLBACK,
    details: lastLines(GH_223_REFUSAL, 12),
  },
  {
    label: "gh without a connection (real 2.23 output)",
    result: failed({ stderr: GH_OFFLINE }),
    message: GITHUB_OFFLINE_MESSAGE,
    details: GH_OFFLINE,
  },
  {
    label: "a clone without a connection (git behind gh repo clone)",
    result: failed({
      stderr:
        "Cloning into 'loja'...\nfatal: unable to access 'https://github.com/octocat/loja.git/': Could not resolve host: github.com",
    }),
    message: GITHUB_OFFLINE_MESSAGE,
    details:
      "Cloning into 'loja'...\nfatal: unable to access 'https://github.com/octocat/loja.git/': Could not resolve host: github.com",
  },
  {
    label: "anything else gives the fallback with the last 12 non-blank lines",
    result: failed({ stdout: numbered(1, 10), stderr: `\n\n${numbered(11, 20)}\n\n` }),
    message: FALLBACK,
    details: numbered(9, 20),
  },
  {
    label: "no output at all gives empty details",
    result: failed({}),
    message: FALLBACK,
    details: "",
  },
];

describe("classifyGhFailure", () => {
  it.each(ghCases)("$label", ({ result, message, action, details }) => {
    const error = classifyGhFailure(2, result, FALLBACK);
    expect(error.name).toBe("CreationError");
    expect(error.step).toBe(2);
    expect(error.message).toBe(message);
    expect(error.action).toEqual(action);
    expect(error.details).toBe(details);
  });

  it("never looks at the exit code", () => {
    const error = classifyGhFailure(1, failed({ code: 0, stderr: "HTTP 404" }), FALLBACK);
    expect(error.message).toBe("O modelo de aplicativo não foi encontrado no GitHub.");
    expect(error.step).toBe(1);
  });
});

const VERCEL_FALLBACK = "A publicação na Vercel falhou.";
const BUILD_MESSAGE =
  "O aplicativo não conseguiu ser montado na Vercel. Tente novamente; se continuar, peça ajuda e envie os detalhes técnicos.";

const vercelCases: Case[] = [
  {
    label: "a CLI that never started keeps the whole start failure",
    result: failed({ spawnFailed: true, code: null, stderr: numbered(1, 15) }),
    message: "A Vercel não está instalada neste computador.",
    action: { kind: "setup", id: "vercel" },
    details: numbered(1, 15),
  },
  {
    label: "a start the host refused for an argument is the operation's plain failure",
    result: failed({ argumentRefused: true, code: null, stderr: HOST_REFUSAL("vercel.cmd") }),
    message: VERCEL_FALLBACK,
    details: HOST_REFUSAL("vercel.cmd"),
  },
  {
    label: "a time-out",
    result: failed({ timedOut: true, code: null, stdout: "Building..." }),
    message: "A Vercel demorou demais para responder. Tente novamente.",
    details: "Building...",
  },
  {
    label: "no credentials",
    result: failed({ stderr: "Error: No existing credentials found. Please run `vercel login`" }),
    message: "A conta da Vercel não está conectada.",
    action: { kind: "setup", id: "vercel-auth" },
    details: "Error: No existing credentials found. Please run `vercel login`",
  },
  {
    label: "403 as a whole word",
    result: failed({ stderr: "Error: Request failed with status 403" }),
    message: "A Vercel recusou a publicação por falta de permissão. Conecte a conta novamente.",
    action: { kind: "reconnect", id: "vercel-auth" },
    details: "Error: Request failed with status 403",
  },
  {
    label: "403 inside a longer number does not count",
    result: failed({ stderr: "Deployment 14035 could not be completed" }),
    message: VERCEL_FALLBACK,
    details: "Deployment 14035 could not be completed",
  },
  {
    label: "rate limit",
    result: failed({ stderr: "Error: Too Many Requests" }),
    message: "Limite de uso da Vercel atingido. Tente novamente mais tarde.",
    details: "Error: Too Many Requests",
  },
  {
    label: "a build failure with 30 lines keeps the last 20 non-blank ones",
    result: failed({
      stdout: numbered(1, 28),
      stderr: '\n\nCommand "npm run build" exited with 1\nError: Build Failed\n',
    }),
    message: BUILD_MESSAGE,
    action: { kind: "fix-build" },
    details: `${numbered(11, 28)}\nCommand "npm run build" exited with 1\nError: Build Failed`,
  },
  {
    label: "a command's quotes must stay on one line",
    result: failed({ stderr: 'Command "npm run\nbuild" exited' }),
    message: VERCEL_FALLBACK,
    details: 'Command "npm run\nbuild" exited',
  },
  {
    // The list of accepted options holds "--scope": it must not send the user to reconnect.
    label: "a refused option gives the fallback with the details",
    result: failed({ stderr: VERCEL_REFUSAL }),
    message: VERCEL_FALLBACK,
    details: VERCEL_REFUSAL,
  },
  {
    label: "offline: only the banner after the CLI's retries",
    result: failed({ stderr: "Vercel CLI 60.1.3 (Node.js 20.20.2)" }),
    message: VERCEL_OFFLINE_MESSAGE,
    details: "Vercel CLI 60.1.3 (Node.js 20.20.2)",
  },
  {
    label: "offline during a deployment: the banner and a spinner step",
    result: failed({ stderr: "Vercel CLI 60.1.3 (Node.js 20.20.2)\nRetrieving project…" }),
    message: VERCEL_OFFLINE_MESSAGE,
    details: "Vercel CLI 60.1.3 (Node.js 20.20.2)\nRetrieving project…",
  },
  {
    label: "a name lookup that failed",
    result: failed({ stderr: "Error: getaddrinfo ENOTFOUND api.vercel.com" }),
    message: VERCEL_OFFLINE_MESSAGE,
    details: "Error: getaddrinfo ENOTFOUND api.vercel.com",
  },
  {
    label: "a failure with no output at all is not taken for a lost connection",
    result: failed({}),
    message: VERCEL_FALLBACK,
    details: "",
  },
  {
    label: "any other failure keeps 12 lines",
    result: failed({ stdout: numbered(1, 30) }),
    message: VERCEL_FALLBACK,
    details: numbered(19, 30),
  },
];

describe("classifyVercelFailure", () => {
  it.each(vercelCases)("$label", ({ result, message, action, details }) => {
    const error = classifyVercelFailure(4, result, VERCEL_FALLBACK);
    expect(error.step).toBe(4);
    expect(error.message).toBe(message);
    expect(error.action).toEqual(action);
    expect(error.details).toBe(details);
  });

  it("a variable that could not be set offline names the connection", () => {
    // The host command answers the CLI's trimmed standard error: the banner and a spinner step.
    const result = failed({ stderr: "Vercel CLI 60.1.3 (Node.js 20.20.2)\nRetrieving project…" });
    const error = classifyVercelFailure(
      4,
      result,
      "Falha ao definir NEXT_PUBLIC_API_URL na Vercel.",
    );
    expect(error.message).toBe(VERCEL_OFFLINE_MESSAGE);
    expect(error.action).toBeUndefined();
  });

  it("a failed host command text only meets the pattern rules", () => {
    const result = failed({ stderr: "Error: You are not authorized to access this team" });
    const error = classifyVercelFailure(
      4,
      result,
      "Falha ao definir NEXT_PUBLIC_API_URL na Vercel.",
    );
    expect(error.message).toBe("A conta da Vercel não está conectada.");
  });
});

describe("classifyVercelFailure in a team", () => {
  const TEAM = { id: "team_8fJk2LmQp0", name: "Minha Agência" };
  // What 60.1.3 prints for a --scope the signed-in account cannot reach (a team it left, one
  // removed, another account's), read off the real CLI against the simulated Vercel.
  const LOST_SCOPE = [
    "Vercel CLI 60.1.3 (Node.js 20.20.2)",
    "Error: The specified scope does not exist",
    "Learn More: https://err.sh/vercel/scope-not-existent",
  ].join("\n");

  it.each([
    ["its name when the app knows it", TEAM, "o time “Minha Agência”"],
    ["its id otherwise", { id: TEAM.id, name: null }, `o time ${TEAM.id}`],
  ])("a team the account cannot reach is named: %s", (_case, team, named) => {
    const error = classifyVercelFailure(4, failed({ stderr: LOST_SCOPE }), "x", team);
    expect(error.message).toBe(
      `A conta da Vercel conectada não alcança ${named}, onde está este app: a conta saiu desse time, ele foi removido, ou é outra conta. Conecte a conta da Vercel que participa do time.`,
    );
    expect(error.action).toEqual({ kind: "reconnect", id: "vercel-auth" });
  });

  it("a failed build stays a failed build in a team", () => {
    const build = 'Error: Command "npm run build" exited with 1';
    expect(classifyVercelFailure(4, failed({ stderr: build }), "x", TEAM).action).toEqual({
      kind: "fix-build",
    });
  });
});
