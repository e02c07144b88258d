// Preparing a Linux computer: the package service for system tools, npm in the user's
// own prefix, and failures that name what happens on Linux.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runTool, type ToolResult } from "../runner";
import { setSystemFacts, type SystemFacts } from "../system";
import { installFakeHost, type FakeHost } from "../testing/fake-host";
import {
  classifyNpmFailure,
  classifyPackageServiceFailure,
  installTool,
  packageServiceProgress,
  systemPackagesFor,
} from "./installers";
import type { RequirementId } from "./requirements";
import {
  failed,
  ScriptedTools,
  setupError,
  succeeded,
  type ToolCall,
} from "./testing/scripted-tools";

vi.mock("../runner", () => ({ runTool: vi.fn(), openUrl: vi.fn(), launchedAs: vi.fn() }));

const DEBIAN: SystemFacts = { os: "linux", distribution: "debian" };
const FEDORA: SystemFacts = { os: "linux", distribution: "fedora" };
const ARCH: SystemFacts = { os: "linux", distribution: "other" };

let tools: ScriptedTools;
let host: FakeHost;
let events: string[];

beforeEach(() => {
  tools = new ScriptedTools();
  vi.mocked(runTool).mockImplementation(tools.run);
  host = installFakeHost();
  events = [];
  host.handle("refresh_path", () => {
    events.push("refresh");
    return null;
  });
  setSystemFacts(DEBIAN);
});

afterEach(() => {
  host.uninstall();
  setSystemFacts(null);
});

const report = (phrase: string) => events.push(phrase);

/** Feeds each line to the run's output handler, then answers with `outcome`. */
function speaking(lines: string[], outcome: ToolResult) {
  return (call: ToolCall) => {
    for (const line of lines) call.options.onLine?.(line + "\n", "stdout");
    return outcome;
  };
}

// What our host's package-service client prints on a real install (PackageKit's states).
const INSTALL_LINES = [
  "Resolving: nodejs npm",
  "Status: setup",
  "Installing: nodejs;18.19.0+dfsg-6~deb12u2;amd64;debian npm;9.2.0~ds1-1;all;debian",
  "Status: waiting-for-auth",
  "Status: download",
  "Percentage: 30",
  "Percentage: 60",
  "Status: install",
  "Percentage: 90",
  "Finished: success",
];

describe("packageServiceProgress", () => {
  it("gives one phrase per state, the percentage while it is known, and skips the rest", () => {
    const next = packageServiceProgress();
    expect(INSTALL_LINES.map(next)).toEqual([
      "Procurando o pacote...",
      null,
      null,
      "Digite sua senha quando o sistema pedir...",
      "Baixando...",
      "Baixando... 30%",
      "Baixando... 60%",
      "Instalando...",
      "Instalando... 90%",
      "Instalado!",
    ]);
  });

  it("says installed when everything was there already and ignores a percentage before any state", () => {
    const next = packageServiceProgress();
    expect(next("Percentage: 10")).toBeNull();
    expect(next("Already installed: git")).toBe("Instalado!");
  });
});

describe("installTool on Linux", () => {
  it.each<[SystemFacts, RequirementId, string, string]>([
    [DEBIAN, "node", "packagekit install nodejs npm", "node --version"],
    [DEBIAN, "git", "packagekit install git", "git --version"],
    [DEBIAN, "gh", "packagekit install gh", "gh --version"],
    [FEDORA, "node", "packagekit install nodejs nodejs-npm", "node --version"],
    [ARCH, "gh", "packagekit install gh", "gh --version"],
  ])("%o installs %s through the package service", async (facts, id, line, check) => {
    setSystemFacts(facts);
    tools.on(line, speaking(INSTALL_LINES, succeeded()));
    tools.on(check, succeeded("1.0"));
    await installTool(id, report);
    expect(tools.lines).toEqual([line, check]);
    expect(tools.calls[0].options.timeoutMs).toBe(1200000);
    expect(events).toContain("Digite sua senha quando o sistema pedir...");
    expect(events.slice(-3)).toEqual(["Instalado!", "Conferindo instalação...", "refresh"]);
    expect(events.join("\n")).not.toMatch(/Windows|winget|Microsoft/);
  });

  it("without a package service names the command for the distribution, or its packages", async () => {
    const noService = failed({
      code: 127,
      stderr:
        "Error: no-package-service: The name org.freedesktop.PackageKit was not provided by any .service files",
    });
    const cases: [SystemFacts, string | undefined, RegExp][] = [
      [DEBIAN, "sudo apt install -y nodejs npm", /rode o comando abaixo/],
      [FEDORA, "sudo dnf install -y nodejs nodejs-npm", /rode o comando abaixo/],
      [ARCH, undefined, /\(pacotes: nodejs, npm\) pelo gerenciador de pacotes do seu sistema/],
    ];
    for (const [facts, command, sentence] of cases) {
      setSystemFacts(facts);
      tools.on("packagekit install", noService);
      const error = await setupError(installTool("node", report));
      expect(error.message).toMatch(
        /^Este computador não tem um serviço de instalação de programas\./,
      );
      expect(error.message).toMatch(sentence);
      expect(error.command).toBe(command);
    }
  });

  it("npm refused by the system's prefix gets the user's own and installs there", async () => {
    const prefixes: string[] = [];
    host.handle("use_user_npm_prefix", () => {
      prefixes.push("asked");
      return "/home/ana/.local";
    });
    const refused = failed({
      code: 243,
      stderr: [
        "npm error code EACCES",
        "npm error syscall mkdir",
        "npm error path /usr/lib/node_modules/vercel",
        "npm error errno -13",
        "npm error Error: EACCES: permission denied, mkdir '/usr/lib/node_modules/vercel'",
      ].join("\n"),
    });
    let attempts = 0;
    tools.on("npm install -g vercel", () =>
      ++attempts === 1 ? refused : succeeded("\nadded 292 packages in 40s\n"),
    );
    tools.on("npm config set prefix /home/ana/.local", succeeded());
    tools.on("vercel --version", succeeded("Vercel CLI 60.1.3"));
    await installTool("vercel", report);
    expect(tools.lines).toEqual([
      "npm install -g vercel",
      "npm config set prefix /home/ana/.local",
      "npm install -g vercel",
      "vercel --version",
    ]);
    expect(prefixes).toEqual(["asked"]);
    expect(events).toContain("Preparando uma pasta de programas só sua...");
  });

  it("npm refused again in the user's prefix says so without naming Windows", async () => {
    host.handle("use_user_npm_prefix", () => "/home/ana/.local");
    tools.on("npm install -g vercel", failed({ code: 243, stderr: "npm error code EACCES" }));
    tools.on("npm config set prefix", succeeded());
    const error = await setupError(installTool("vercel", report));
    expect(error.message).toBe(
      "O sistema não deixou gravar o Vercel na pasta de programas do npm (falta de permissão). Tente novamente; se continuar, peça ajuda e envie os detalhes técnicos.",
    );
    expect(tools.lines.filter((line) => line === "npm install -g vercel")).toHaveLength(2);
  });

  it("a user prefix the host cannot prepare ends with both reasons in the details", async () => {
    host.handle("use_user_npm_prefix", () => {
      throw new Error("Não foi possível criar a pasta /home/ana/.local/bin.");
    });
    tools.on("npm install -g vercel", failed({ code: 243, stderr: "npm error code EACCES" }));
    const error = await setupError(installTool("vercel", report));
    expect(error.message).toMatch(/^O sistema não deixou instalar o Vercel/);
    expect(error.details).toBe(
      "npm error code EACCES\nNão foi possível criar a pasta /home/ana/.local/bin.",
    );
    expect(tools.lines).toEqual(["npm install -g vercel"]);
  });

  it("on Windows a refused npm install is not retried elsewhere", async () => {
    setSystemFacts({ os: "windows", distribution: null });
    tools.on("npm install -g vercel", failed({ code: 243, stderr: "npm error code EPERM" }));
    const error = await setupError(installTool("vercel", report));
    expect(error.message).toMatch(/^O Windows bloqueou/);
    expect(tools.lines).toEqual(["npm install -g vercel"]);
  });
});

describe("classifyPackageServiceFailure", () => {
  const byHand = systemPackagesFor("gh", "debian")!;
  it.each<[string, Partial<ToolResult>, string, boolean]>([
    [
      "a cancelled password prompt",
      { code: 1, stderr: "Error: not-authorized: Failed to obtain authentication." },
      "A instalação do GitHub CLI foi cancelada: o sistema pediu sua senha e ela não foi confirmada. Clique em instalar de novo e digite sua senha quando o sistema pedir.",
      false,
    ],
    [
      "a package the distribution does not have",
      { code: 1, stderr: "Error: package-not-found: gh" },
      "O GitHub CLI não foi encontrado entre os pacotes deste sistema. Instale-o pelo site do programa e depois clique em “Verificar de novo”.",
      false,
    ],
    [
      "no network",
      { code: 1, stderr: "Error: no-network: Cannot download packages whilst offline" },
      "Não foi possível baixar o GitHub CLI. Verifique sua internet e tente de novo.",
      false,
    ],
    [
      "a download that failed",
      {
        code: 1,
        stderr: "Error: package-download-failed: Failed to fetch http://deb.debian.org/…",
      },
      "Não foi possível baixar o GitHub CLI. Verifique sua internet e tente de novo.",
      false,
    ],
    [
      "another program holding the lock",
      { code: 1, stderr: "Error: cannot-get-lock: Cannot get lock" },
      "Outro programa está instalando ou atualizando pacotes agora. Espere ele terminar e clique em instalar o GitHub CLI de novo.",
      false,
    ],
    [
      "a host that cannot start it",
      { spawnFailed: true, code: null, stderr: "Programa não encontrado: packagekit" },
      "Não foi possível usar o serviço de instalação do sistema. Para instalar o GitHub CLI, abra o Terminal, rode o comando abaixo, digite sua senha e depois clique em “Verificar de novo”.",
      true,
    ],
    [
      "a time-out",
      { timedOut: true, code: null, stdout: "Status: waiting-for-auth" },
      "A instalação do GitHub CLI demorou demais. Tente novamente.",
      false,
    ],
    [
      "anything else",
      { code: 1, stderr: "Error: internal-error: boom" },
      "O serviço de instalação do sistema não conseguiu instalar o GitHub CLI. Tente novamente em instantes.",
      false,
    ],
  ])("%s", (_name, fields, message, withCommand) => {
    const error = classifyPackageServiceFailure(failed(fields), "GitHub CLI", byHand);
    expect(error.message).toBe(message);
    expect(error.command).toBe(withCommand ? "sudo apt install -y gh" : undefined);
    expect(error.message).not.toMatch(/Windows|winget|Microsoft/);
  });

  it("keeps the Linux npm sentences free of Windows words", () => {
    for (const stderr of ["npm error code EACCES", "npm error code EPERM", "npm error code E404"]) {
      expect(
        classifyNpmFailure(failed({ code: 1, stderr }), "Vercel", "linux").message,
      ).not.toMatch(/Windows/);
    }
  });
});
