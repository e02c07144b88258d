import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { GITHUB_OFFLINE_MESSAGE, VERCEL_OFFLINE_MESSAGE } from "../network";
import { openUrl, runTool, type ToolResult } from "../runner";
import { installFakeHost, type FakeHost } from "../testing/fake-host";
import {
  classifyNpmFailure,
  classifyWingetFailure,
  connectAccount,
  findVercelLink,
  installProgressPhrase,
  installTool,
  loginGitHub,
  loginVercel,
  logoutAccount,
  refreshPath,
} from "./installers";
import { resetGhFlags } from "./gh-flags";
import type { LoginPrompt, RequirementId } from "./requirements";
import { SetupError } from "./setup-error";
import {
  failed,
  recordingChild,
  ScriptedTools,
  succeeded,
  type ToolCall,
  setupError,
} from "./testing/scripted-tools";
import { isGhProbe, scriptGhRelease } from "./testing/gh-releases";

vi.mock("../runner", () => ({ runTool: vi.fn(), openUrl: vi.fn(), launchedAs: vi.fn() }));

let tools: ScriptedTools;
let host: FakeHost;

beforeEach(() => {
  tools = new ScriptedTools();
  scriptGhRelease(tools);
  resetGhFlags();
  vi.mocked(runTool).mockImplementation(tools.run);
  vi.mocked(openUrl).mockReset().mockResolvedValue(undefined);
  host = installFakeHost();
  host.handle("refresh_path", () => null);
});

afterEach(() => host.uninstall());

/** Twenty numbered lines, so the 15-line cut is visible. */
const LONG_OUTPUT = Array.from({ length: 20 }, (_, i) => `line ${i + 1}`).join("\n");
const LAST_15 = Array.from({ length: 15 }, (_, i) => `line ${i + 6}`).join("\n");

/** Feeds chunks to the run's output handler, then answers with `outcome`. */
function speaking(chunks: string[], outcome: ToolResult) {
  return (call: ToolCall) => {
    for (const chunk of chunks) call.options.onLine?.(chunk, "stderr");
    return outcome;
  };
}

describe("installProgressPhrase", () => {
  it.each([
    ["Found Git [Git.Git] Version 2.47.1", "Encontrado. Preparando download..."],
    ["  Downloading https://github.com/git-for-windows/x.exe", "Baixando..."],
    ["Successfully verified installer hash", "Download concluído."],
    ["Starting package install...", "Instalando... (se o Windows perguntar, clique em “Sim”)"],
    ["Successfully installed", "Instalado!"],
    ["added 292 packages in 40s", "Instalado!"],
    ["added 1 package in 2s", "Instalado!"],
    // Rows are tried in order: "found " comes first.
    ["found 0 vulnerabilities\nadded 292 packages in 40s", "Encontrado. Preparando download..."],
    ["notfound", null],
    ["added", null],
    ["npm warn deprecated", null],
  ])("%j gives %j", (chunk, phrase) => {
    expect(installProgressPhrase(chunk)).toBe(phrase);
  });
});

describe("classifyWingetFailure", () => {
  it.each([
    [
      "winget absent",
      { spawnFailed: true, code: null, stderr: LONG_OUTPUT },
      "O instalador do Windows (winget) não está disponível neste computador. Atualize o “Instalador de Aplicativo” pela Microsoft Store e tente de novo.",
      LONG_OUTPUT,
    ],
    [
      "time-out",
      { timedOut: true, code: null, stdout: LONG_OUTPUT + "\nnetwork" },
      "A instalação do Git demorou demais. Tente novamente.",
      [...LAST_15.split("\n").slice(1), "network"].join("\n"),
    ],
    [
      "exit code 1602",
      { stdout: "Installer failed with exit code: 1602" },
      "A instalação do Git foi cancelada. Clique em instalar de novo e, quando o Windows perguntar, clique em “Sim”.",
      "Installer failed with exit code: 1602",
    ],
    [
      "cancel and network together",
      { stderr: "Operation CANCELLED by user\nnetwork unreachable" },
      "A instalação do Git foi cancelada. Clique em instalar de novo e, quando o Windows perguntar, clique em “Sim”.",
      "Operation CANCELLED by user\nnetwork unreachable",
    ],
    [
      "UAC refusal",
      { stdout: "0x800704C7 : The operation was canceled" },
      "A instalação do Git foi cancelada. Clique em instalar de novo e, quando o Windows perguntar, clique em “Sim”.",
      "0x800704C7 : The operation was canceled",
    ],
    [
      "no connection",
      { stdout: "InternetOpenUrl() failed.\n0x80072EE7 : server name could not be resolved" },
      "Não foi possível baixar o Git. Verifique sua internet e tente de novo.",
      "InternetOpenUrl() failed.\n0x80072EE7 : server name could not be resolved",
    ],
    [
      "download failure",
      { stdout: "Download request status is not success." },
      "Não foi possível baixar o Git. Verifique sua internet e tente de novo.",
      "Download request status is not success.",
    ],
    [
      "anything else",
      { stdout: LONG_OUTPUT },
      "Não foi possível instalar o Git. Tente novamente em instantes.",
      LAST_15,
    ],
  ])("%s", (_name, fields, message, details) => {
    const error = classifyWingetFailure(failed(fields), "Git");
    expect(error).toBeInstanceOf(SetupError);
    expect(error.message).toBe(message);
    expect(error.details).toBe(details);
  });
});

describe("classifyNpmFailure", () => {
  it.each([
    [
      "npm absent",
      { spawnFailed: true, code: null, stderr: "programa não encontrado" },
      "Para instalar o Vercel, o Node.js precisa estar instalado primeiro.",
      "programa não encontrado",
    ],
    [
      "time-out",
      { timedOut: true, code: null, stdout: "ETIMEDOUT" },
      "A instalação do Vercel demorou demais. Tente novamente.",
      "ETIMEDOUT",
    ],
    [
      "DNS failure",
      {
        stderr: "npm error code ENOTFOUND\nnpm error A complete log of this run can be found in: x",
      },
      "Não foi possível baixar o Vercel. Verifique sua internet e tente de novo.",
      "npm error code ENOTFOUND\nnpm error A complete log of this run can be found in: x",
    ],
    [
      "connection refused (npm 11 behind a proxy that is down)",
      { stderr: "npm error code ECONNREFUSED\nnpm error syscall connect" },
      "Não foi possível baixar o Vercel. Verifique sua internet e tente de novo.",
      "npm error code ECONNREFUSED\nnpm error syscall connect",
    ],
    [
      "network word in any case",
      { stderr: "npm error Network request failed" },
      "Não foi possível baixar o Vercel. Verifique sua internet e tente de novo.",
      "npm error Network request failed",
    ],
    [
      "locked file",
      { stderr: "npm error code EBUSY\nnpm error syscall rename" },
      "O Windows bloqueou a instalação do Vercel. Feche outros programas e tente novamente.",
      "npm error code EBUSY\nnpm error syscall rename",
    ],
    [
      "lower-case eacces",
      { stderr: "Error: eacces: permission denied" },
      "O Windows bloqueou a instalação do Vercel. Feche outros programas e tente novamente.",
      "Error: eacces: permission denied",
    ],
    [
      "anything else keeps the last 15 lines",
      { stdout: LONG_OUTPUT, stderr: "npm error code E404" },
      "Não foi possível instalar o Vercel. Tente novamente em instantes.",
      [...LAST_15.split("\n").slice(1), "npm error code E404"].join("\n"),
    ],
  ])("%s", (_name, fields, message, details) => {
    const error = classifyNpmFailure(failed(fields), "Vercel");
    expect(error.message).toBe(message);
    expect(error.details).toBe(details);
  });
});

describe("refreshPath", () => {
  it("calls the host command with no arguments", async () => {
    await refreshPath();
    expect(host.calls).toEqual([{ cmd: "refresh_path", args: {} }]);
  });

  it("ignores a failure of the host command", async () => {
    host.handle("refresh_path", () => {
      throw new Error("recusado");
    });
    await expect(refreshPath()).resolves.toBeUndefined();
  });
});

describe("installTool", () => {
  const WINGET_ARGS = (pkg: string) =>
    `winget install --id ${pkg} -e --silent --accept-source-agreements --accept-package-agreements --disable-interactivity`;

  /** Records reports, the PATH refresh and the check in one timeline. */
  function timeline() {
    const events: string[] = [];
    host.handle("refresh_path", () => {
      events.push("refresh");
      return null;
    });
    return { events, report: (phrase: string) => events.push(phrase) };
  }

  it.each<[RequirementId, string, string]>([
    ["node", "OpenJS.NodeJS.LTS", "node --version"],
    ["git", "Git.Git", "git --version"],
    ["gh", "GitHub.cli", "gh --version"],
  ])(
    "installs %s with winget package %s, then refreshes PATH and checks",
    async (id, pkg, check) => {
      const { events, report } = timeline();
      tools.on(
        WINGET_ARGS(pkg),
        speaking(["Found x", "Downloading y", "Successfully installed"], succeeded()),
      );
      tools.on(check, () => {
        events.push("check");
        return succeeded("1.0");
      });
      await installTool(id, report);
      expect(tools.lines).toEqual([WINGET_ARGS(pkg), check]);
      expect(tools.calls[0].folder).toBeNull();
      expect(tools.calls[0].options.timeoutMs).toBe(1200000);
      expect(events).toEqual([
        "Iniciando instalação...",
        "Encontrado. Preparando download...",
        "Baixando...",
        "Instalado!",
        "Conferindo instalação...",
        "refresh",
        "check",
      ]);
    },
  );

  it.each<[RequirementId, string]>([
    ["vercel", "vercel"],
    ["claude", "@anthropic-ai/claude-code"],
  ])("installs %s globally with npm package %s", async (id, pkg) => {
    const { events, report } = timeline();
    tools.on(`npm install -g ${pkg}`, speaking(["", "added 292 packages in 40s"], succeeded()));
    tools.on(id, succeeded("1.0"));
    await installTool(id, report);
    expect(tools.lines).toEqual([`npm install -g ${pkg}`, `${id} --version`]);
    expect(tools.calls[0].options.timeoutMs).toBe(600000);
    expect(events).toEqual([
      "Baixando e instalando...",
      "Instalado!",
      "Conferindo instalação...",
      "refresh",
    ]);
  });

  it("counts winget's already-installed answer on a failed exit as installed", async () => {
    const { events, report } = timeline();
    tools.on(
      "winget",
      failed({
        code: -1978335189,
        stdout:
          "Found an existing package already installed.\nNo newer package versions are available from the configured sources.",
      }),
    );
    tools.on("git", succeeded("git version 2.39.5"));
    await installTool("git", report);
    expect(events.slice(-2)).toEqual(["Conferindo instalação...", "refresh"]);
    expect(tools.lines.at(-1)).toBe("git --version");
  });

  it("fails with the classified winget error and neither refreshes nor checks", async () => {
    tools.on("winget", failed({ stdout: "0x80072efd : network error" }));
    const error = await setupError(installTool("gh", () => {}));
    expect(error.message).toBe(
      "Não foi possível baixar o GitHub. Verifique sua internet e tente de novo.",
    );
    expect(error.details).toBe("0x80072efd : network error");
    expect(tools.lines).toHaveLength(1);
    expect(host.calls).toEqual([]);
  });

  it("reports winget missing with the whole output", async () => {
    const error = await setupError(installTool("node", () => {}));
    expect(error.message).toContain("“Instalador de Aplicativo”");
    expect(error.details).toBe("programa não encontrado");
  });

  it("reports npm missing as Node.js missing", async () => {
    const error = await setupError(installTool("claude", () => {}));
    expect(error.message).toBe(
      "Para instalar o Claude Code, o Node.js precisa estar instalado primeiro.",
    );
  });

  it("reports a tool that installed but is still not found, even when PATH refresh failed", async () => {
    host.handle("refresh_path", () => {
      throw new Error("sem acesso");
    });
    tools.on("npm", succeeded("added 1 package in 1s"));
    const error = await setupError(installTool("vercel", () => {}));
    expect(error.message).toBe(
      "O Vercel foi instalado, mas o computador ainda não o reconhece. Feche e abra o Velarto Hub novamente.",
    );
    expect(error.details).toBeUndefined();
  });

  it("refuses what has no package without running anything", async () => {
    const error = await setupError(installTool("github-auth", () => {}));
    expect(error.message).toBe("Conta do GitHub não pode ser instalado automaticamente.");
    expect(error.details).toBeUndefined();
    expect(tools.calls).toEqual([]);
  });
});

describe("loginGitHub", () => {
  const LOGIN =
    "gh auth login --hostname github.com --git-protocol https --web --clipboard --skip-ssh-key --scopes repo,read:org,gist,workflow";

  it("runs the device login with its own environment and answers the chunks in order", async () => {
    const child = recordingChild();
    const prompts: LoginPrompt[] = [];
    tools.on(LOGIN, (call) => {
      call.options.onSpawn?.(child);
      const say = (chunk: string) => call.options.onLine?.(chunk, "stderr");
      say("");
      say("! First copy your one-time code: abcd-12ef");
      say("Press Enter to open github.com in your browser... ");
      say("✓ Authentication complete.");
      say("✓ Logged in as octocat");
      return succeeded();
    });
    tools.on("gh auth setup-git", failed());
    tools.on("gh config set", failed());

    await loginGitHub((prompt) => prompts.push(prompt));

    expect(tools.lines.filter((line) => !isGhProbe(line))).toEqual([
      LOGIN,
      "gh auth setup-git --hostname github.com",
      "gh config set git_protocol https --host github.com",
    ]);
    const [login, setupGit, config] = tools.calls.filter(
      (call) => !isGhProbe([call.id, ...call.args].join(" ")),
    );
    expect(login.folder).toBeNull();
    expect(login.options).toMatchObject({
      timeoutMs: 900000,
      baseEnv: false,
      env: { NO_COLOR: "1", GH_NO_UPDATE_NOTIFIER: "1" },
    });
    expect(Object.keys(login.options.env!)).toHaveLength(2);
    for (const followUp of [setupGit, config]) {
      expect(followUp.options).toEqual({ timeoutMs: 60000 });
    }
    expect(child.written).toEqual(["\n"]);
    const confirm = {
      message: "Confirme o código abaixo na página do GitHub que abriu no navegador.",
      code: "ABCD-12EF",
      url: "https://github.com/login/device",
    };
    const done = { message: "Conta conectada! Finalizando...", code: "ABCD-12EF" };
    expect(prompts).toEqual([{ message: "Abrindo o GitHub no navegador..." }, confirm, done, done]);
  });

  it("never shows a link read from the output, and completion without a code has none", async () => {
    const prompts: LoginPrompt[] = [];
    tools.on(
      LOGIN,
      speaking(
        [
          "First copy your one-time code: WXYZ-9876 Open this URL: https://evil.example/login/device",
          "Logged in as mona",
        ],
        succeeded(),
      ),
    );
    tools.on("gh", succeeded());
    await loginGitHub((prompt) => prompts.push(prompt));
    expect(prompts[1].url).toBe("https://github.com/login/device");
    expect(prompts[2]).toEqual({ message: "Conta conectada! Finalizando...", code: "WXYZ-9876" });

    prompts.length = 0;
    tools.on(LOGIN, speaking(["✓ Authentication complete."], succeeded()));
    await loginGitHub((prompt) => prompts.push(prompt));
    expect(prompts.at(-1)).toEqual({ message: "Conta conectada! Finalizando..." });
  });

  it("does not write before the child handle is known", async () => {
    tools.on(LOGIN, speaking(["Press Enter to open github.com in your browser..."], succeeded()));
    tools.on("gh", succeeded());
    await expect(loginGitHub(() => {})).resolves.toBeUndefined();
  });

  it.each([
    [
      "time-out",
      { timedOut: true, code: null, stderr: "denied" },
      "O tempo para confirmar no GitHub acabou. Clique em conectar de novo.",
      "denied",
    ],
    [
      "refused",
      { stderr: "error: access_denied" },
      "A conexão foi recusada na página do GitHub. Clique em conectar e escolha “Authorize”.",
      "error: access_denied",
    ],
    [
      "code expired",
      { stderr: "The device code has EXPIRED" },
      "O código expirou. Clique em conectar de novo.",
      "The device code has EXPIRED",
    ],
    [
      "gh absent",
      { spawnFailed: true, code: null, stderr: "programa não encontrado" },
      "Não foi possível conectar a conta do GitHub. Tente novamente.",
      "programa não encontrado",
    ],
    [
      "anything else",
      { stdout: LONG_OUTPUT },
      "Não foi possível conectar a conta do GitHub. Tente novamente.",
      LAST_15,
    ],
  ])("%s fails without the follow-up commands", async (_name, fields, message, details) => {
    tools.on(LOGIN, failed(fields));
    const error = await setupError(loginGitHub(() => {}));
    expect(error.message).toBe(message);
    expect(error.details).toBe(details);
    expect(tools.lines.filter((line) => !isGhProbe(line))).toEqual([LOGIN]);
  });

  it.each([
    // Debian 12: neither flag exists, and gh would refuse the whole command.
    [
      "2.23.0",
      "gh auth login --hostname github.com --git-protocol https --web --scopes repo,read:org,gist,workflow",
    ],
    ["2.83.0", LOGIN],
  ] as const)("passes gh %s only the flags it lists", async (release, line) => {
    scriptGhRelease(tools, release);
    tools.on("gh auth login", speaking(["✓ Logged in as octocat"], succeeded()));
    tools.on("gh auth setup-git", succeeded());
    tools.on("gh config set", succeeded());
    await loginGitHub(() => {});
    expect(tools.lines).toContain(line);
  });

  it("recognises the code in both forms and opens the device page itself, once", async () => {
    for (const [chunk, message] of [
      [
        "! First copy your one-time code: ABCD-1234",
        "Confirme o código abaixo na página do GitHub que abriu no navegador.",
      ],
      [
        "! One-time code (ABCD-1234) copied to clipboard",
        "O código abaixo já foi copiado: cole-o na página do GitHub que abriu no navegador e confirme.",
      ],
    ]) {
      vi.mocked(openUrl).mockClear();
      const prompts: LoginPrompt[] = [];
      let release!: () => void;
      tools.on(LOGIN, async (call) => {
        const say = (text: string) => call.options.onLine?.(text, "stderr");
        say(chunk);
        say("Open this URL to continue in your web browser: https://github.com/login/device");
        await new Promise<void>((resolve) => (release = resolve));
        say("✓ Logged in as octocat");
        return succeeded();
      });
      const login = loginGitHub((prompt) => prompts.push(prompt));
      await vi.waitFor(() => expect(prompts.at(-1)?.message).toBe(message));
      expect(prompts.at(-1)).toEqual({
        message,
        code: "ABCD-1234",
        url: "https://github.com/login/device",
      });
      expect(vi.mocked(openUrl).mock.calls).toEqual([["https://github.com/login/device"]]);
      release();
      await login;
    }
  });

  it("says so when the browser cannot be opened, and never after the account is connected", async () => {
    vi.mocked(openUrl).mockRejectedValue(new Error("sem navegador"));
    const prompts: LoginPrompt[] = [];
    let release!: () => void;
    tools.on(LOGIN, async (call) => {
      call.options.onLine?.(
        "Open this URL to continue in your web browser: https://github.com/login/device",
        "stderr",
      );
      call.options.onLine?.("! First copy your one-time code: ABCD-1234", "stderr");
      await new Promise<void>((resolve) => (release = resolve));
      return succeeded();
    });
    const login = loginGitHub((prompt) => prompts.push(prompt));
    await vi.waitFor(() =>
      expect(prompts.at(-1)?.message).toBe(
        "Não consegui abrir o navegador. Clique no link abaixo, digite o código e confirme.",
      ),
    );
    expect(vi.mocked(openUrl)).toHaveBeenCalledTimes(1);
    release();
    await login;

    // A page that opens only after gh reported success leaves the success on screen.
    let opened!: () => void;
    vi.mocked(openUrl).mockImplementation(() => new Promise<void>((resolve) => (opened = resolve)));
    prompts.length = 0;
    tools.on(
      LOGIN,
      speaking(
        ["! First copy your one-time code: ABCD-1234", "✓ Logged in as octocat"],
        succeeded(),
      ),
    );
    await loginGitHub((prompt) => prompts.push(prompt));
    opened();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(prompts.at(-1)?.message).toBe("Conta conectada! Finalizando...");
  });

  it("names the connection when gh cannot reach GitHub", async () => {
    tools.on(
      LOGIN,
      failed({
        stderr:
          "\nerror connecting to github.com\ncheck your internet connection or https://githubstatus.com",
      }),
    );
    const error = await setupError(loginGitHub(() => {}));
    expect(error.message).toBe(GITHUB_OFFLINE_MESSAGE);
  });
});

describe("findVercelLink", () => {
  it.each([
    [
      "  Visit https://vercel.com/oauth/device?user_code=WXYZ-9876",
      "https://vercel.com/oauth/device?user_code=WXYZ-9876",
    ],
    [
      "(see https://vercel.com/oauth/device?user_code=WXYZ-9876).",
      "https://vercel.com/oauth/device?user_code=WXYZ-9876",
    ],
    ["Open [https://vercel.com/login/x],", "https://vercel.com/login/x"],
    ["Go to https://Vercel.COM/Device", "https://Vercel.COM/Device"],
    ["https://example.com/a then https://vercel.com/b", "https://vercel.com/b"],
    ["https://vercel.com", undefined],
    ["https://vercel.com/ and more", undefined],
    ["https://example.com/page", undefined],
    ["http://vercel.com/device", undefined],
    ["no address here", undefined],
  ])("%j gives %j", (chunk, link) => {
    expect(findVercelLink(chunk)).toBe(link);
  });
});

describe("loginVercel", () => {
  it("reports the link and the code as they come, each report standing alone", async () => {
    const prompts: LoginPrompt[] = [];
    tools.on(
      "vercel login",
      speaking(
        [
          "Vercel CLI 60.1.3 (Node.js 20.20.2)",
          "  Visit https://vercel.com/oauth/device (then confirm).",
          "Your code: WXYZ-9876",
          "lower-case abcd-efgh is not a code",
          "Waiting for authentication...",
          "  Congratulations! You are now signed in.",
        ],
        succeeded(),
      ),
    );
    await loginVercel((prompt) => prompts.push(prompt));
    const confirm = "Confirme o acesso na página da Vercel que abriu no navegador.";
    expect(prompts).toEqual([
      { message: "Abrindo a Vercel no navegador..." },
      { message: confirm, url: "https://vercel.com/oauth/device" },
      { message: confirm, code: "WXYZ-9876" },
      { message: "Conta conectada! Finalizando..." },
    ]);
    expect(tools.calls[0].folder).toBeNull();
    expect(tools.calls[0].options).toMatchObject({ timeoutMs: 900000 });
    expect(tools.calls[0].options.baseEnv).toBeUndefined();
    expect(tools.calls[0].options.env).toBeUndefined();
  });

  it("takes the code from inside the address", async () => {
    const prompts: LoginPrompt[] = [];
    tools.on(
      "vercel login",
      speaking(["Visit https://vercel.com/oauth/device?user_code=WXYZ-9876"], succeeded()),
    );
    await loginVercel((prompt) => prompts.push(prompt));
    expect(prompts[1]).toEqual({
      message: "Confirme o acesso na página da Vercel que abriu no navegador.",
      url: "https://vercel.com/oauth/device?user_code=WXYZ-9876",
      code: "WXYZ-9876",
    });
  });

  it.each([
    [
      "vercel absent",
      { spawnFailed: true, code: null, stderr: "programa não encontrado" },
      "Instale a Vercel antes de conectar a conta.",
      "programa não encontrado",
    ],
    [
      "time-out",
      { timedOut: true, code: null, stderr: "Waiting..." },
      "O tempo para confirmar na Vercel acabou. Clique em conectar de novo.",
      "Waiting...",
    ],
    [
      "tool's own time-out",
      { stderr: "Error: Authentication Timed Out" },
      "O tempo para confirmar na Vercel acabou. Clique em conectar de novo.",
      "Error: Authentication Timed Out",
    ],
    [
      "refused",
      { stderr: "Login REJECTED" },
      "A conexão foi recusada na página da Vercel. Clique em conectar e confirme.",
      "Login REJECTED",
    ],
    [
      // Offline, 60.1.3 retries for a while and ends having printed only its banner.
      "offline",
      { stderr: "Vercel CLI 60.1.3 (Node.js 20.20.2)" },
      VERCEL_OFFLINE_MESSAGE,
      "Vercel CLI 60.1.3 (Node.js 20.20.2)",
    ],
    [
      "anything else",
      { stdout: LONG_OUTPUT },
      "Não foi possível conectar a conta da Vercel. Tente novamente.",
      LAST_15,
    ],
  ])("%s", async (_name, fields, message, details) => {
    tools.on("vercel login", failed(fields));
    const error = await setupError(loginVercel(() => {}));
    expect(error.message).toBe(message);
    expect(error.details).toBe(details);
  });
});

describe("connectAccount", () => {
  it.each<[RequirementId, string, string]>([
    ["github-auth", "gh auth login", "gh auth status --hostname github.com"],
    ["vercel-auth", "vercel login", "vercel whoami"],
  ])("%s logs in, reports the verification, then checks", async (id, login, check) => {
    const prompts: LoginPrompt[] = [];
    tools.on(login, succeeded());
    tools.on("gh auth setup-git", succeeded());
    tools.on("gh config", succeeded());
    tools.on(check, succeeded("mona", "account mona"));
    await connectAccount(id, (prompt) => prompts.push(prompt));
    expect(prompts.at(-1)).toEqual({ message: "Conferindo conexão..." });
    expect(tools.lines.at(-1)).toBe(check);
  });

  it("fails when the check afterwards does not find the account", async () => {
    tools.on("vercel login", succeeded());
    tools.on("vercel whoami", failed({ stderr: "Error: No existing credentials found." }));
    const error = await setupError(connectAccount("vercel-auth", () => {}));
    expect(error.message).toBe("A conexão não foi concluída. Tente novamente.");
    expect(error.details).toBeUndefined();
  });

  it("passes a login failure on without checking", async () => {
    tools.on("vercel login", failed({ stderr: "denied" }));
    await setupError(connectAccount("vercel-auth", () => {}));
    expect(tools.lines).toEqual(["vercel login"]);
  });

  it("refuses a requirement that is not an account", async () => {
    const error = await setupError(connectAccount("git", () => {}));
    expect(error.message).toBe("Conta desconhecida.");
    expect(tools.calls).toEqual([]);
  });
});

describe("logoutAccount", () => {
  it.each<[RequirementId, string | undefined, "2.23.0" | "2.83.0", string]>([
    ["github-auth", "octocat", "2.83.0", "gh auth logout --hostname github.com --user octocat"],
    // Before 2.40 a host had one account and --user did not exist.
    ["github-auth", "octocat", "2.23.0", "gh auth logout --hostname github.com"],
    ["github-auth", undefined, "2.83.0", "gh auth logout --hostname github.com"],
    ["github-auth", "", "2.83.0", "gh auth logout --hostname github.com"],
    ["vercel-auth", "mona", "2.83.0", "vercel logout"],
  ])("%s with account %j on gh %s runs `%s`", async (id, account, release, line) => {
    scriptGhRelease(tools, release);
    tools.on(line.split(" ")[0], succeeded());
    await logoutAccount(id, account);
    const actions = tools.calls.filter((call) => !isGhProbe([call.id, ...call.args].join(" ")));
    expect(actions.map((call) => [call.id, ...call.args].join(" "))).toEqual([line]);
    expect(actions[0].options).toEqual({ timeoutMs: 60000 });
    expect(actions[0].folder).toBeNull();
  });

  it.each([
    ["gh", "github-auth", "You are not logged in to any GitHub hosts."],
    ["vercel", "vercel-auth", "> NOTE: Not currently logged in, so `vercel logout` did nothing"],
  ] as const)("counts %s answering nobody logged in as done", async (tool, id, output) => {
    tools.on(tool, failed({ stderr: output }));
    await expect(logoutAccount(id)).resolves.toBeUndefined();
  });

  it.each([
    [
      "time-out",
      { timedOut: true, code: null, stderr: LONG_OUTPUT },
      "A desconexão da Conta do GitHub demorou demais. Tente novamente.",
    ],
    [
      "other failure",
      { stderr: LONG_OUTPUT },
      "Não foi possível desconectar a Conta do GitHub. Tente novamente em instantes.",
    ],
  ])("%s fails with the last 15 lines", async (_name, fields, message) => {
    tools.on("gh", failed(fields));
    const error = await setupError(logoutAccount("github-auth", "octocat"));
    expect(error.message).toBe(message);
    expect(error.details).toBe(LAST_15);
  });

  it("refuses a requirement that is not an account", async () => {
    const error = await setupError(logoutAccount("node"));
    expect(error.message).toBe("Conta desconhecida.");
    expect(tools.calls).toEqual([]);
  });
});
