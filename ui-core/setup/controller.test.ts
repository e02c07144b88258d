import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { openUrl, runTool, type ToolResult } from "../runner";
import { setSystemFacts } from "../system";
import { installFakeHost, type FakeHost } from "../testing/fake-host";
import {
  createSetupController,
  FIX_ALL_LEFT,
  type SetupController,
  type Toast,
} from "./controller";
import { SWITCH_HINTS } from "./installers";
import type { RequirementId, RequirementState, ToolRequirementId } from "./requirements";
import {
  deferred,
  failed,
  notInstalled,
  ScriptedTools,
  settle,
  succeeded,
  type Deferred,
} from "./testing/scripted-tools";
import { resetGhFlags } from "./gh-flags";
import { scriptGhHelp } from "./testing/gh-releases";

vi.mock("../runner", () => ({ runTool: vi.fn(), openUrl: vi.fn(), launchedAs: vi.fn() }));

const TOOL_IDS: ToolRequirementId[] = ["node", "git", "gh", "vercel", "claude"];
const VERSIONS: Record<ToolRequirementId, string> = {
  node: "v20.11.1",
  git: "git version 2.39.5",
  gh: "gh version 2.83.0 (2025-11-04)",
  vercel: "60.1.3",
  claude: "2.1.346 (Claude Code)",
};
const WINGET: Partial<Record<ToolRequirementId, string>> = {
  node: "OpenJS.NodeJS.LTS",
  git: "Git.Git",
  gh: "GitHub.cli",
};
const NPM: Partial<Record<ToolRequirementId, string>> = {
  vercel: "vercel",
  claude: "@anthropic-ai/claude-code",
};
const GH_LOGIN = "gh auth login";
const GH_STATUS = "gh auth status --hostname github.com";

/**
 * A computer whose tools answer like the real ones: versions, account status, installers that
 * install, logins that log in as `nextLogin`, logouts that log out. Tests override single commands.
 */
class Computer {
  readonly tools = new ScriptedTools();
  readonly installed = new Set<ToolRequirementId>();
  githubAccount: string | null = null;
  vercelAccount: string | null = null;
  nextGithubLogin = "octocat";
  nextVercelLogin = "mona";

  constructor() {
    for (const id of TOOL_IDS) {
      this.tools.on(`${id} --version`, () =>
        this.installed.has(id) ? succeeded(VERSIONS[id]) : notInstalled(),
      );
      const pkg = WINGET[id];
      if (pkg) this.tools.on(`winget install --id ${pkg}`, () => this.install(id));
      const npmPackage = NPM[id];
      if (npmPackage) this.tools.on(`npm install -g ${npmPackage}`, () => this.install(id));
    }
    this.tools.on(GH_STATUS, () =>
      this.githubAccount === null
        ? failed({
            stderr: "You are not logged into any GitHub hosts. To log in, run: gh auth login",
          })
        : succeeded(
            "",
            `github.com\n  ✓ Logged in to github.com account ${this.githubAccount} (keyring)`,
          ),
    );
    this.tools.on("vercel whoami", () =>
      this.vercelAccount === null
        ? failed({ stderr: "Error: No existing credentials found. Please run `vercel login`" })
        : succeeded(this.vercelAccount, "Vercel CLI 60.1.3"),
    );
    this.tools.on(GH_LOGIN, (call) => {
      call.options.onLine?.("! First copy your one-time code: ABCD-1234", "stderr");
      this.githubAccount = this.nextGithubLogin;
      call.options.onLine?.("✓ Authentication complete.", "stderr");
      return succeeded();
    });
    this.tools.on("gh auth setup-git", succeeded());
    this.tools.on("gh config set", succeeded());
    this.tools.on("vercel login", (call) => {
      call.options.onLine?.("Visit https://vercel.com/oauth/device?user_code=WXYZ-9876", "stderr");
      this.vercelAccount = this.nextVercelLogin;
      return succeeded();
    });
    this.tools.on("gh auth logout", () => {
      this.githubAccount = null;
      return succeeded();
    });
    this.tools.on("vercel logout", () => {
      this.vercelAccount = null;
      return succeeded();
    });
    scriptGhHelp(this.tools);
  }

  private install(id: ToolRequirementId): ToolResult {
    this.installed.add(id);
    return succeeded("Successfully installed");
  }

  /** Everything installed and both accounts connected. */
  ready(): this {
    for (const id of TOOL_IDS) this.installed.add(id);
    this.githubAccount = "octocat";
    this.vercelAccount = "mona";
    return this;
  }

  /** The command lines run since `from`. */
  linesSince(from: number): string[] {
    return this.tools.lines.slice(from);
  }
}

let computer: Computer;
let host: FakeHost;
let toasts: Toast[];
let setup: SetupController;

beforeEach(() => {
  computer = new Computer();
  resetGhFlags();
  vi.mocked(runTool).mockImplementation(computer.tools.run);
  vi.mocked(openUrl).mockResolvedValue(undefined);
  host = installFakeHost();
  host.handle("refresh_path", () => null);
  toasts = [];
  setup = createSetupController({ toast: (toast) => toasts.push(toast) });
});

afterEach(() => host.uninstall());

const statuses = () =>
  Object.fromEntries(setup.items.map((item) => [item.req.id, item.state.status]));

/** Every state of `id` published from now on, each record once. */
function track(id: RequirementId): RequirementState[] {
  const seen: RequirementState[] = [];
  let last = setup.stateOf(id);
  setup.subscribe(() => {
    const state = setup.stateOf(id);
    if (state !== last) seen.push(state);
    last = state;
  });
  return seen;
}

/** Scripts every version command to wait for the test. */
function holdVersionChecks(): Record<ToolRequirementId, Deferred<ToolResult>> {
  const held = {} as Record<ToolRequirementId, Deferred<ToolResult>>;
  for (const id of TOOL_IDS) {
    held[id] = deferred<ToolResult>();
    computer.tools.on(`${id} --version`, () => held[id].promise);
  }
  return held;
}

describe("recheck", () => {
  it("checks nothing until asked, then the five tools together and the accounts only after all of them", async () => {
    computer.ready();
    expect(computer.tools.calls).toEqual([]);
    expect(statuses()).toEqual(
      Object.fromEntries(setup.items.map((item) => [item.req.id, "checking"])),
    );
    expect(setup.summary).toBe("checking");

    const held = holdVersionChecks();
    const done = setup.recheck();
    await settle();
    expect(computer.tools.lines).toEqual(TOOL_IDS.map((id) => `${id} --version`));

    for (const id of ["node", "git", "gh", "vercel"] as const)
      held[id].resolve(succeeded(VERSIONS[id]));
    await settle();
    expect(computer.tools.lines).toHaveLength(5);
    expect(setup.stateOf("github-auth").status).toBe("checking");
    expect(setup.summary).toBe("checking");

    held.claude.resolve(succeeded(VERSIONS.claude));
    await done;
    expect(computer.linesSince(5)).toEqual([GH_STATUS, "vercel whoami"]);
    expect(setup.items.map((item) => item.state)).toEqual([
      { status: "ok", detail: "v20.11.1" },
      { status: "ok", detail: "git version 2.39.5" },
      { status: "ok", detail: "gh version 2.83.0 (2025-11-04)" },
      { status: "ok", detail: "octocat" },
      { status: "ok", detail: "60.1.3" },
      { status: "ok", detail: "mona" },
      { status: "ok", detail: "2.1.346 (Claude Code)" },
    ]);
    expect(setup.summary).toBe("ready");
    expect(setup.pending).toEqual([]);
  });

  it("runs the two account checks at the same time", async () => {
    computer.ready();
    const github = deferred<ToolResult>();
    computer.tools.on(GH_STATUS, () => github.promise);
    const done = setup.recheck();
    await settle();
    // The GitHub check is still running while the Vercel one has already been started.
    expect(computer.tools.lines.at(-1)).toBe("vercel whoami");
    github.resolve(succeeded("", "Logged in to github.com as octocat (/home/u/hosts.yml)"));
    await done;
    expect(setup.stateOf("github-auth")).toEqual({ status: "ok", detail: "octocat" });
  });

  it("sets an account missing without running its check when its tool is missing", async () => {
    computer.ready();
    computer.installed.delete("gh");
    await setup.recheck();
    expect(setup.stateOf("gh")).toEqual({ status: "missing" });
    expect(setup.stateOf("github-auth")).toEqual({ status: "missing" });
    expect(computer.tools.lines).not.toContain(GH_STATUS);
    expect(setup.stateOf("vercel-auth")).toEqual({ status: "ok", detail: "mona" });
  });

  it("checks vercel and claude even when node is missing", async () => {
    computer.ready();
    computer.installed.delete("node");
    await setup.recheck();
    expect(statuses()).toMatchObject({ node: "missing", vercel: "ok", claude: "ok" });
    expect(setup.summary).toBe("needs-setup");
    expect(setup.pending.map((item) => item.req.id)).toEqual(["node"]);
  });

  it("gives ok without a detail for a version command with empty output", async () => {
    computer.ready();
    computer.tools.on("git --version", succeeded(""));
    await setup.recheck();
    expect(setup.stateOf("git")).toEqual({ status: "ok" });
  });

  it("treats a check whose run unexpectedly rejects as missing", async () => {
    computer.ready();
    computer.tools.on("claude --version", () => Promise.reject(new Error("quebrou")));
    await expect(setup.recheck()).resolves.toBeUndefined();
    expect(setup.stateOf("claude")).toEqual({ status: "missing" });
  });

  it("clears earlier states before checking again", async () => {
    computer.ready();
    await setup.recheck();
    const held = holdVersionChecks();
    const done = setup.recheck();
    expect(new Set(Object.values(statuses()))).toEqual(new Set(["checking"]));
    for (const id of TOOL_IDS) held[id].resolve(notInstalled());
    await done;
    expect(setup.summary).toBe("needs-setup");
  });
});

describe("publishing", () => {
  it("tells subscribers of every change and keeps items stable in between", async () => {
    computer.ready();
    const listener = vi.fn();
    const unsubscribe = setup.subscribe(listener);
    await setup.recheck();
    // One clear, then one update per requirement.
    expect(listener).toHaveBeenCalledTimes(8);
    const items = setup.items;
    const version = setup.version;
    expect(setup.items).toBe(items);
    expect(setup.pending).toBe(setup.pending);

    unsubscribe();
    await setup.recheck();
    expect(listener).toHaveBeenCalledTimes(8);
    expect(setup.version).toBeGreaterThan(version);
    expect(setup.items).not.toBe(items);
  });

  it("keeps running and notifies the others when a subscriber throws", async () => {
    computer.ready();
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    setup.subscribe(() => {
      throw new Error("vista quebrada");
    });
    const listener = vi.fn();
    setup.subscribe(listener);
    await setup.recheck();
    expect(setup.summary).toBe("ready");
    expect(listener).toHaveBeenCalledTimes(8);
    expect(consoleError).toHaveBeenCalledWith(new Error("vista quebrada"));
  });
});

describe("action guard", () => {
  it("sets busy before the first wait and drops a second action", async () => {
    computer.ready();
    computer.installed.delete("git");
    await setup.recheck();
    const install = deferred<ToolResult>();
    computer.tools.on("winget install --id Git.Git", () => install.promise);
    const busyChanges: boolean[] = [];
    setup.subscribe(() => {
      if (busyChanges.at(-1) !== setup.busy) busyChanges.push(setup.busy);
    });
    const before = computer.tools.lines.length;

    const first = setup.fix("git");
    expect(setup.busy).toBe(true);
    await setup.fixAll();
    await setup.reconnect("vercel-auth");
    await setup.disconnect("github-auth");
    await setup.switchAccount("vercel-auth");
    await setup.fix("git");
    expect(computer.linesSince(before)).toEqual([
      "winget install --id Git.Git -e --silent --accept-source-agreements --accept-package-agreements --disable-interactivity",
    ]);
    expect(toasts).toEqual([]);

    computer.installed.add("git");
    install.resolve(succeeded());
    await first;
    expect(setup.busy).toBe(false);
    expect(busyChanges).toEqual([true, false]);
    expect(setup.stateOf("git")).toEqual({ status: "ok", detail: "git version 2.39.5" });
  });

  it("releases the guard after a failure and never rejects", async () => {
    computer.tools.on("winget install --id OpenJS.NodeJS.LTS", () =>
      Promise.reject(new Error("falha inesperada")),
    );
    await setup.recheck();
    await expect(setup.fix("node")).resolves.toBeUndefined();
    expect(setup.busy).toBe(false);
    // Not a SetupError: the message is kept, there are no details.
    expect(setup.stateOf("node")).toEqual({ status: "error", message: "falha inesperada" });
  });

  it("never reports checking while an action runs", async () => {
    computer.ready();
    const held = holdVersionChecks();
    const check = setup.recheck();
    expect(setup.summary).toBe("checking");
    const install = deferred<ToolResult>();
    computer.tools.on("winget install --id OpenJS.NodeJS.LTS", () => install.promise);
    const action = setup.fix("node");
    expect(setup.summary).toBe("needs-setup");
    install.resolve(succeeded());
    held.node.resolve(succeeded(VERSIONS.node));
    await action;
    expect(setup.summary).toBe("checking");
    for (const id of TOOL_IDS) held[id].resolve(succeeded(VERSIONS[id]));
    await check;
    expect(setup.summary).toBe("ready");
  });
});

describe("fix", () => {
  it("changes nothing for a requirement that is ok", async () => {
    computer.ready();
    await setup.recheck();
    const state = setup.stateOf("git");
    const before = computer.tools.lines.length;
    await setup.fix("git");
    expect(setup.stateOf("git")).toBe(state);
    expect(computer.linesSince(before)).toEqual([]);
  });

  it("shows each installer phrase as progress, then the check", async () => {
    await setup.recheck();
    const states = track("node");
    computer.tools.on("winget install --id OpenJS.NodeJS.LTS", (call) => {
      call.options.onLine?.("Downloading https://nodejs.org/x.msi", "stdout");
      call.options.onLine?.("  ██████ 20 MB / 30 MB", "stdout");
      computer.installed.add("node");
      return succeeded();
    });
    await setup.fix("node");
    expect(states).toEqual([
      { status: "working", progress: "Preparando..." },
      { status: "working", progress: "Iniciando instalação..." },
      { status: "working", progress: "Baixando..." },
      { status: "working", progress: "Conferindo instalação..." },
      { status: "ok", detail: "v20.11.1" },
    ]);
  });

  it("installs gh first for github-auth, re-checks the account, and still runs the login", async () => {
    computer.ready();
    computer.installed.delete("gh");
    await setup.recheck();
    expect(setup.stateOf("github-auth").status).toBe("missing");
    const states = track("github-auth");
    const before = computer.tools.lines.length;

    await setup.fix("github-auth");

    const lines = computer.linesSince(before);
    expect(lines[0]).toMatch(/^winget install --id GitHub\.cli /);
    // The installer verifies gh, then the controller checks it and its account.
    expect(lines.slice(1)).toEqual([
      "gh --version",
      "gh --version",
      GH_STATUS,
      // The login learns which flags this gh knows.
      "gh --version",
      "gh auth login --help",
      expect.stringMatching(/^gh auth login --hostname /),
      "gh auth setup-git --hostname github.com",
      "gh config set git_protocol https --host github.com",
      GH_STATUS,
      GH_STATUS,
    ]);
    expect(states.map((state) => state.status)).toEqual([
      "ok",
      "working",
      "working",
      "working",
      "working",
      "working",
      "ok",
    ]);
    expect(states[2]).toEqual({
      status: "working",
      progress: "Abrindo o GitHub no navegador...",
      prompt: { message: "Abrindo o GitHub no navegador..." },
    });
    expect(states[3]).toEqual({
      status: "working",
      progress: "Confirme o código abaixo na página do GitHub que abriu no navegador.",
      prompt: {
        message: "Confirme o código abaixo na página do GitHub que abriu no navegador.",
        code: "ABCD-1234",
        url: "https://github.com/login/device",
      },
    });
    expect(setup.stateOf("gh").status).toBe("ok");
  });

  it("leaves a dependant untouched when its dependency fails", async () => {
    computer.installed.add("node");
    await setup.recheck();
    computer.tools.on("npm install -g vercel", failed({ stderr: "npm error code EACCES" }));
    await setup.fix("vercel-auth");
    expect(setup.stateOf("vercel")).toEqual({
      status: "error",
      message:
        "O Windows bloqueou a instalação do Vercel. Feche outros programas e tente novamente.",
      details: "npm error code EACCES",
    });
    expect(setup.stateOf("vercel-auth")).toEqual({ status: "missing" });
    expect(computer.tools.lines).not.toContain("vercel login");
  });

  it("re-checks the account after installing its tool", async () => {
    computer.installed.add("node");
    computer.vercelAccount = "mona";
    await setup.recheck();
    expect(setup.stateOf("vercel-auth").status).toBe("missing");
    const before = computer.tools.lines.length;
    await setup.fix("vercel");
    expect(computer.linesSince(before)).toEqual([
      "npm install -g vercel",
      "vercel --version",
      "vercel --version",
      "vercel whoami",
    ]);
    expect(setup.stateOf("vercel-auth")).toEqual({ status: "ok", detail: "mona" });
  });
});

describe("fixAll", () => {
  it("goes on past a failure with every item that does not depend on it, then says what is left", async () => {
    computer.tools.on(
      "winget install --id Git.Git",
      failed({ stdout: "Downloading https://x\nInstaller hash does not match; network error" }),
    );
    await setup.recheck();
    await setup.fixAll();
    expect(statuses()).toEqual({
      node: "ok",
      git: "error",
      gh: "ok",
      "github-auth": "ok",
      vercel: "ok",
      "vercel-auth": "ok",
      claude: "ok",
    });
    expect(setup.stateOf("git")).toEqual({
      status: "error",
      message: "Não foi possível baixar o Git. Verifique sua internet e tente de novo.",
      details: "Downloading https://x\nInstaller hash does not match; network error",
    });
    expect(toasts.at(-1)).toEqual({
      tone: "error",
      title: FIX_ALL_LEFT,
      description: "Falta Git: o motivo está em cada item.",
    });
    expect(setup.busy).toBe(false);
  });

  it("leaves untried what depends on a failed item, and names it too", async () => {
    computer.tools.on(
      "winget install --id OpenJS.NodeJS.LTS",
      failed({ stdout: "Downloading https://x\nInstaller hash does not match; network error" }),
    );
    await setup.recheck();
    await setup.fixAll();
    expect(statuses()).toMatchObject({
      node: "error",
      gh: "ok",
      vercel: "missing",
      "vercel-auth": "missing",
      claude: "missing",
    });
    expect(computer.tools.lines.filter((line) => /^npm|vercel login/.test(line))).toEqual([]);
    expect(toasts.at(-1)?.description).toBe(
      "Falta Node.js, Vercel, Conta da Vercel e Claude Code: o motivo está em cada item.",
    );
  });

  it("prepares a clean computer in catalogue order", async () => {
    await setup.recheck();
    await setup.fixAll();
    expect(setup.summary).toBe("ready");
    const installs = computer.tools.lines.filter(
      (line) => /^(winget|npm|gh auth login|vercel login)/.test(line) && !line.endsWith("--help"),
    );
    expect(installs.map((line) => line.split(" ").slice(0, 4).join(" "))).toEqual([
      "winget install --id OpenJS.NodeJS.LTS",
      "winget install --id Git.Git",
      "winget install --id GitHub.cli",
      "gh auth login --hostname",
      "npm install -g vercel",
      "vercel login",
      "npm install -g @anthropic-ai/claude-code",
    ]);
  });
});

describe("reconnect", () => {
  it("runs the login again for a connected account", async () => {
    computer.ready();
    await setup.recheck();
    computer.nextVercelLogin = "outra";
    const states = track("vercel-auth");
    await setup.reconnect("vercel-auth");
    expect(states.slice(0, 2)).toEqual([
      { status: "missing" },
      { status: "working", progress: "Conectando..." },
    ]);
    expect(states).toContainEqual({
      status: "working",
      progress: "Confirme o acesso na página da Vercel que abriu no navegador.",
      prompt: {
        message: "Confirme o acesso na página da Vercel que abriu no navegador.",
        url: "https://vercel.com/oauth/device?user_code=WXYZ-9876",
        code: "WXYZ-9876",
      },
    });
    expect(setup.stateOf("vercel-auth")).toEqual({ status: "ok", detail: "outra" });
  });

  it("installs a tool again, counting winget's already-installed answer as success", async () => {
    computer.ready();
    await setup.recheck();
    computer.tools.on(
      "winget install --id Git.Git",
      failed({
        stdout:
          "Found an existing package already installed. Trying to upgrade...\nNo available upgrade found.",
      }),
    );
    await setup.reconnect("git");
    expect(setup.stateOf("git")).toEqual({ status: "ok", detail: "git version 2.39.5" });
    expect(host.calls.map((call) => call.cmd)).toEqual(["refresh_path"]);
  });
});

describe("disconnect", () => {
  it("logs the known user out and confirms", async () => {
    computer.ready();
    await setup.recheck();
    await setup.disconnect("github-auth");
    expect(computer.tools.lines).toContain("gh auth logout --hostname github.com --user octocat");
    expect(setup.stateOf("github-auth")).toEqual({ status: "missing" });
    expect(toasts).toEqual([
      {
        tone: "success",
        title: "Conta do GitHub desconectada",
        description: "Você pode conectar outra conta quando quiser.",
      },
    ]);
  });

  it.each([
    [
      "logout fails",
      failed({ stderr: "HTTP 500 from api.github.com" }),
      "Não foi possível desconectar a Conta do GitHub. Tente novamente em instantes.",
    ],
    ["logout claims success", succeeded(), "A conta continua conectada. Tente novamente."],
  ])("reports an account still connected when the %s", async (_name, logout, description) => {
    computer.ready();
    await setup.recheck();
    const states = track("github-auth");
    computer.tools.on("gh auth logout", logout);
    await setup.disconnect("github-auth");
    expect(states).toEqual([
      { status: "working", progress: "Desconectando..." },
      { status: "ok", detail: "octocat" },
    ]);
    expect(toasts).toEqual([
      { tone: "error", title: "Não foi possível desconectar a Conta do GitHub", description },
    ]);
  });

  it("logs out without --user when the account name is unknown", async () => {
    computer.ready();
    computer.tools.on(GH_STATUS, () =>
      computer.githubAccount === null
        ? failed({ stderr: "not logged in" })
        : succeeded("", "github.com: ok"),
    );
    await setup.recheck();
    expect(setup.stateOf("github-auth")).toEqual({ status: "ok" });
    await setup.disconnect("github-auth");
    expect(computer.tools.lines).toContain("gh auth logout --hostname github.com");
    expect(toasts[0].tone).toBe("success");
  });
});

describe("switchAccount", () => {
  it("logs out, logs in with the switch hint, and names the new account", async () => {
    computer.ready();
    await setup.recheck();
    computer.nextGithubLogin = "hubot";
    const states = track("github-auth");
    await setup.switchAccount("github-auth");

    const prompts = states.flatMap((state) =>
      state.status === "working" && state.prompt ? [state.prompt] : [],
    );
    expect(prompts.length).toBeGreaterThan(0);
    for (const prompt of prompts) expect(prompt.hint).toBe(SWITCH_HINTS["github-auth"]);
    expect(setup.stateOf("github-auth")).toEqual({ status: "ok", detail: "hubot" });
    expect(toasts).toEqual([
      { tone: "success", title: "Conta trocada!", description: "Agora conectado como hubot." },
    ]);

    // The hint belongs to the switch only.
    const later = track("github-auth");
    await setup.reconnect("github-auth");
    const laterPrompts = later.flatMap((state) =>
      state.status === "working" && state.prompt ? [state.prompt] : [],
    );
    expect(laterPrompts.length).toBeGreaterThan(0);
    for (const prompt of laterPrompts) expect(prompt.hint).toBeUndefined();
  });

  it("never logs in when the logout fails", async () => {
    computer.ready();
    await setup.recheck();
    computer.tools.on("vercel logout", failed({ code: null, timedOut: true }));
    await setup.switchAccount("vercel-auth");
    expect(computer.tools.lines).not.toContain("vercel login");
    expect(toasts).toEqual([
      {
        tone: "error",
        title: "Não foi possível desconectar a Conta da Vercel",
        description: "A desconexão da Conta da Vercel demorou demais. Tente novamente.",
      },
    ]);
  });

  it("reports a login that fails after the logout", async () => {
    computer.ready();
    await setup.recheck();
    computer.tools.on("vercel login", failed({ stderr: "Error: login was denied" }));
    await setup.switchAccount("vercel-auth");
    expect(setup.stateOf("vercel-auth")).toEqual({
      status: "error",
      message: "A conexão foi recusada na página da Vercel. Clique em conectar e confirme.",
      details: "Error: login was denied",
    });
    expect(toasts).toEqual([
      {
        tone: "error",
        title: "A nova conta não foi conectada",
        description: "A conexão foi recusada na página da Vercel. Clique em conectar e confirme.",
      },
    ]);
    expect(setup.busy).toBe(false);
  });

  it("says only that the account was switched when its name is unknown", async () => {
    computer.ready();
    await setup.recheck();
    computer.tools.on("vercel whoami", () =>
      computer.vercelAccount === null
        ? failed({ stderr: "not logged in" })
        : succeeded("", "Vercel CLI 60.1.3"),
    );
    await setup.switchAccount("vercel-auth");
    expect(toasts).toEqual([{ tone: "success", title: "Conta trocada!" }]);
  });
});

describe("an account that cannot be verified offline", () => {
  const OFFLINE_STATUS =
    "github.com\n  X Failed to log in to github.com account octocat (keyring)\n  - The token in keyring is invalid.";
  const API_OFFLINE =
    "error connecting to api.github.com\ncheck your internet connection or https://githubstatus.com";

  it("is shown with the connection sentence, not as disconnected", async () => {
    computer.ready();
    computer.tools.on(GH_STATUS, failed({ stderr: OFFLINE_STATUS }));
    computer.tools.on("gh api", failed({ stderr: API_OFFLINE }));
    await setup.recheck();
    expect(setup.stateOf("github-auth")).toEqual({
      status: "error",
      message: "Não foi possível falar com o GitHub. Verifique sua internet e tente de novo.",
      offline: true,
    });
    expect(setup.summary).toBe("needs-setup");
  });

  it("is looked at again before a login when the user retries", async () => {
    computer.ready();
    computer.tools.on(GH_STATUS, failed({ stderr: OFFLINE_STATUS }));
    computer.tools.on("gh api", failed({ stderr: API_OFFLINE }));
    await setup.recheck();
    // The connection is back.
    computer.tools.on(GH_STATUS, () =>
      succeeded("", "  ✓ Logged in to github.com account octocat (keyring)"),
    );
    await setup.fix("github-auth");
    expect(setup.stateOf("github-auth")).toEqual({ status: "ok", detail: "octocat" });
    expect(computer.tools.lines.some((line) => line.startsWith("gh auth login"))).toBe(false);
  });
});

describe("a tool installed by hand", () => {
  beforeEach(() => setSystemFacts({ os: "linux", distribution: "debian" }));
  afterEach(() => setSystemFacts(null));

  const NO_SERVICE = failed({
    code: 127,
    stderr: "Error: no-package-service: The name org.freedesktop.PackageKit is not activatable",
  });

  it("keeps the command in view until the check finds the tool, then shows it installed", async () => {
    computer.tools.on("packagekit install gh", NO_SERVICE);
    await setup.recheck();
    await setup.fix("gh");
    const failure = setup.stateOf("gh");
    expect(failure).toMatchObject({ status: "error", command: "sudo apt install -y gh" });

    // Not installed yet: the same failure, command and all, stays.
    await setup.checkAgain("gh");
    expect(setup.stateOf("gh")).toEqual(failure);

    computer.installed.add("gh");
    await setup.checkAgain("gh");
    expect(setup.stateOf("gh")).toEqual({ status: "ok", detail: VERSIONS.gh });
    expect(computer.tools.lines.filter((line) => line.startsWith("packagekit"))).toHaveLength(1);
  });
});
