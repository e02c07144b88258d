import { readdirSync } from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runTool, type ToolResult } from "./runner";
import { failed, ScriptedTools, succeeded } from "./setup/testing/scripted-tools";
import { addProject, loadProjects, type ProjectRecord } from "./store";
import { installFakeHost, type FakeHost } from "./testing/fake-host";
import {
  canGoBackTo,
  finishGoingBack,
  folderChangesFor,
  goBackTo,
  LIVE_UNKNOWN,
  liveStateOf,
  loadVersions,
  readLiveState,
  previousVersion,
  wentBackMessage,
  type Version,
} from "./versions";
import { GOING_BACK_UNFINISHED, publishChanges } from "./publish";
import { REMOTE_AHEAD_MESSAGE } from "./git";
import { gitWorld } from "./testing/real-git";
import { metaValue, PLATFORMS, recorded, recording } from "./testing/recordings";
import { deploymentAddress } from "./vercel-output";

vi.mock("./runner", () => ({ runTool: vi.fn(), openClaudeCode: vi.fn() }));

const FOLDER = "/home/ana/Documents/VelartoProjects/loja-de-bolos";
const PROJECT: ProjectRecord = {
  id: "17",
  name: "loja-de-bolos",
  vercelUrl: "https://loja-de-bolos.vercel.app",
  localPath: FOLDER,
  apiKey: "pk_live_1",
  createdAt: "2026-12-01T10:00:00.000Z",
  publishedAt: "2026-12-01T10:00:00.000Z",
  publishedCommit: "aaa111",
  vercelTeamId: "team_ana",
};

let tools: ScriptedTools;
let host: FakeHost;

beforeEach(() => {
  window.localStorage.clear();
  addProject(PROJECT);
  tools = new ScriptedTools();
  vi.mocked(runTool).mockImplementation(tools.run);
  host = installFakeHost();
  host.handle("path.join", ({ parts }) => (parts as string[]).join("/"));
});

afterEach(() => host.uninstall());

const version = (fields: Partial<Version> & { id: string }): Version => ({
  url: `https://loja-de-bolos-${fields.id}-ana.vercel.app`,
  state: "ready",
  createdAt: 1000,
  commit: null,
  message: null,
  live: false,
  ...fields,
});

describe("loadVersions", () => {
  it("lists Vercel's production deployments newest first, with the commit and the live one", async () => {
    tools
      .on("vercel ls", recorded("ls-production"))
      .on("vercel inspect", recorded("inspect-production"));
    const versions = await loadVersions(PROJECT);
    expect(versions.map((v) => [v.state, v.live])).toEqual([
      ["ready", true],
      ["ready", false],
      ["failed", false],
      ["ready", false],
    ]);
    expect(versions[1]).toMatchObject({
      commit: "3f9c2ab0d1e2f3a4b5c6d7e8f9a0b1c2d3e4f5a6",
      message: "Atualização pelo Velarto Hub em 14/12/2026 às 10:30",
    });
    expect(tools.calls.every((call) => call.folder === FOLDER)).toBe(true);
    expect(tools.lines).toContain(
      "vercel ls loja-de-bolos --prod --json --limit 20 --scope team_ana",
    );
  });

  it.each(PLATFORMS)(
    "reads the recordings of %s alike: the live one, the failed one, the commit and its message",
    async (platform) => {
      tools
        .on("vercel ls", recorded("ls-production", platform))
        .on("vercel inspect", recorded("inspect-production", platform));
      const versions = await loadVersions(PROJECT);
      const made = (name: string) => deploymentAddress(recorded(name, platform).stdout);
      const withMeta = recording("deploy-ready-with-meta", platform);
      expect(versions.find((v) => v.url === made("deploy-build-failed"))?.state).toBe("failed");
      expect(versions.find((v) => v.url === made("deploy-ready-with-meta"))).toMatchObject({
        state: "ready",
        commit: metaValue(withMeta.command, "velartoCommit"),
        message: metaValue(withMeta.command, "velartoMessage"),
      });
      const live = versions.filter((v) => v.live);
      expect(live).toHaveLength(1);
      expect(live[0]?.url).toBe(
        `https://${(JSON.parse(recorded("inspect-production", platform).stdout) as { url: string }).url}`,
      );
    },
  );

  it("fails rather than list no live version when Vercel cannot say which one is live", async () => {
    tools
      .on("vercel ls", recorded("ls-production"))
      .on("vercel inspect", failed({ stderr: "Error: Can't find the deployment" }));
    await expect(loadVersions(PROJECT)).rejects.toMatchObject({ message: LIVE_UNKNOWN });
  });

  it("fails with the account's sentence when the token was revoked", async () => {
    tools
      .on("vercel ls", recorded("whoami-revoked"))
      .on("vercel inspect", recorded("whoami-revoked"));
    await expect(loadVersions(PROJECT)).rejects.toMatchObject({
      message: "A conta da Vercel não está conectada.",
      action: { kind: "setup", id: "vercel-auth" },
    });
  });
});

describe("what the card says", () => {
  it.each([
    ["the newest serves the site", [version({ id: "b", live: true, createdAt: 2 })], "live"],
    [
      "the newest still builds",
      [version({ id: "b", state: "building" }), version({ id: "a", live: true })],
      "publishing",
    ],
    [
      "the newest failed while an older one serves the site",
      [
        version({ id: "b", state: "failed", createdAt: 3 }),
        version({ id: "a", live: true, createdAt: 1 }),
      ],
      "failed",
    ],
    ["nothing published", [], "unknown"],
  ])("%s", (_label, versions, kind) => {
    expect(liveStateOf(versions).kind).toBe(kind);
  });

  it("a failed newest says since when the older version serves", () => {
    const state = liveStateOf([
      version({ id: "b", state: "failed", createdAt: 3 }),
      version({ id: "a", live: true, createdAt: 1 }),
    ]);
    expect(state).toMatchObject({ kind: "failed", since: 1, failed: { id: "b" } });
  });

  it("the previous version is the ready one right below the live one", () => {
    const list = [
      version({ id: "d", state: "failed" }),
      version({ id: "c", live: true }),
      version({ id: "x", state: "failed" }),
      version({ id: "b" }),
      version({ id: "a" }),
    ];
    expect(previousVersion(list)?.id).toBe("b");
  });
});

describe("the card's state, read from the CLI's recorded answers", () => {
  const listed = recorded("ls-production");
  const inspected = recorded("inspect-production");
  const deployments = () =>
    (JSON.parse(listed.stdout) as { deployments: Record<string, unknown>[] }).deployments;
  // The recorded list with one newer production deployment on top, in `state`.
  const withNewest = (state: string | undefined): ToolResult => {
    const [top] = deployments();
    const newer = {
      ...top,
      id: "dpl_newer",
      url: "loja-de-bolos-newer-ana.vercel.app",
      state,
      createdAt: (top!.createdAt as number) + 60_000,
    };
    const stdout = JSON.stringify({ deployments: [newer, ...deployments()] });
    return { ...listed, stdout };
  };
  const liveSince = JSON.parse(inspected.stdout).createdAt as number;

  it.each([
    ["QUEUED", { kind: "publishing" }],
    ["INITIALIZING", { kind: "publishing" }],
    ["BUILDING", { kind: "publishing" }],
    ["DEPLOYING", { kind: "publishing" }],
    ["ANALYZING", { kind: "publishing" }],
    ["ERROR", { kind: "failed", since: liveSince }],
    ["CANCELED", { kind: "stopped", why: "canceled", since: liveSince }],
    ["BLOCKED", { kind: "stopped", why: "blocked", since: liveSince }],
    ["READY", { kind: "older", createdAt: liveSince }],
    ["SOMETHING_NEW", { kind: "strange", since: liveSince }],
    ["", { kind: "strange", since: liveSince }],
    [undefined, { kind: "strange", since: liveSince }],
  ])("a newest deployment in state %j reads as %j", async (state, expected) => {
    tools.on("vercel ls", withNewest(state)).on("vercel inspect", inspected);
    const read = await readLiveState(PROJECT);
    expect(read?.state).toMatchObject(expected);
  });

  it("the recorded list as it is: the newest serves the site", async () => {
    tools.on("vercel ls", listed).on("vercel inspect", inspected);
    const read = await readLiveState(PROJECT);
    expect(read).toMatchObject({ state: { kind: "live", since: liveSince }, runs: 2 });
    expect(tools.lines).toEqual([
      "vercel ls loja-de-bolos --prod --json --limit 5 --scope team_ana",
      "vercel inspect https://loja-de-bolos.vercel.app --json --scope team_ana",
    ]);
  });

  it("a linked folder is listed by its link, not by the app's name", async () => {
    host.handle("fs.exists", ({ path }) => path === `${FOLDER}/.vercel/project.json`);
    tools.on("vercel ls", listed).on("vercel inspect", inspected);
    await readLiveState(PROJECT);
    expect(tools.lines[0]).toBe("vercel ls --prod --json --limit 5 --scope team_ana");
    expect(tools.calls[0]?.folder).toBe(FOLDER);
  });

  it("while the newest builds, or when the list is as last read, the CLI runs once", async () => {
    tools.on("vercel ls", withNewest("BUILDING")).on("vercel inspect", inspected);
    expect((await readLiveState(PROJECT))?.runs).toBe(1);
    tools.on("vercel ls", listed);
    const first = await readLiveState(PROJECT);
    const again = await readLiveState(PROJECT, {
      known: { live: first!.live!, listed: first!.listed },
    });
    expect(again).toMatchObject({ state: first!.state, runs: 1 });
    expect(tools.lines.filter((line) => line.startsWith("vercel inspect"))).toHaveLength(1);
  });

  it("a live version further back than the list read still says which one is live", async () => {
    const newer = deployments().filter((d) => d.state === "READY");
    const stdout = JSON.stringify({ deployments: newer.slice(1) });
    tools.on("vercel ls", { ...listed, stdout }).on("vercel inspect", inspected);
    expect((await readLiveState(PROJECT))?.state).toEqual({ kind: "older", createdAt: liveSince });
  });

  it("an inspect that fails is a failed read, not a site without a live version", async () => {
    tools.on("vercel ls", listed).on("vercel inspect", recorded("whoami-revoked"));
    expect(await readLiveState(PROJECT)).toBeNull();
  });

  it("a failure the user left behind by going back is not the last publication", async () => {
    const failedAt = (deployments()[0]!.createdAt as number) + 60_000;
    tools.on("vercel ls", withNewest("ERROR")).on("vercel inspect", inspected);
    const after = { ...PROJECT, publishedAt: new Date(failedAt + 5_000).toISOString() };
    expect((await readLiveState(after))?.state).toEqual({ kind: "older", createdAt: liveSince });
  });
});

describe("going back, with real git", () => {
  let world: ReturnType<typeof gitWorld>;
  let vercel: ReturnType<typeof scriptedVercel>;

  interface Deployment {
    id: string;
    url: string;
    createdAt: number;
    meta: Record<string, string>;
  }

  /** Vercel as the CLI shows it: production deployments, the one serving the app's address. */
  function scriptedVercel() {
    const deployments: Deployment[] = [];
    let live = "";
    const state = {
      deployments,
      refuseRollback: false,
      failDeploy: false,
      /** What each deploy found in the folder it ran in. */
      uploaded: [] as string[][],
      get live() {
        return live;
      },
      publish(commit: string | null, createdAt: number): Deployment {
        const id = `dpl_${deployments.length + 1}`;
        const deployment = {
          id,
          url: `loja-de-bolos-${id.toLowerCase().replace("_", "")}-ana.vercel.app`,
          createdAt,
          meta: commit ? { velartoCommit: commit } : ({} as Record<string, string>),
        };
        deployments.unshift(deployment);
        live = id;
        return deployment;
      },
    };
    const byAddress = (address: string) =>
      address.replace(/^https:\/\//, "") === "loja-de-bolos.vercel.app"
        ? deployments.find((d) => d.id === live)
        : deployments.find((d) => d.url === address.replace(/^https:\/\//, ""));
    const facts = (d: Deployment) =>
      succeeded(
        JSON.stringify({ id: d.id, url: d.url, readyState: "READY", createdAt: d.createdAt }),
      );
    world.tools
      .on("vercel project inspect", succeeded('{"id":"prj_loja","name":"loja-de-bolos"}'))
      .on("vercel ls", () =>
        succeeded(
          JSON.stringify({
            deployments: deployments.map((d) => ({ ...d, state: "READY", target: "production" })),
          }),
        ),
      )
      .on("vercel inspect", (call) => {
        const found = byAddress(call.args[1] ?? "");
        return found ? facts(found) : failed({ stderr: "Error: Can't find the deployment" });
      })
      .on("vercel rollback", (call) => {
        if (state.refuseRollback) return recorded("rollback-older-refused");
        live = byAddress(call.args[1] ?? "")!.id;
        return recorded("rollback-previous");
      })
      .on("vercel promote", (call) => {
        live = byAddress(call.args[1] ?? "")!.id;
        return succeeded();
      })
      .on("vercel deploy", (call) => {
        state.uploaded.push(listFiles(call.folder!));
        if (state.failDeploy) return recorded("deploy-build-failed");
        const metaAt = call.args.indexOf("--meta");
        const commit = call.args[metaAt + 1]?.replace("velartoCommit=", "") ?? null;
        const made = state.publish(commit, Date.now());
        return succeeded(
          `https://${made.url}`,
          "▲ Aliased         https://loja-de-bolos.vercel.app\n",
        );
      });
    return state;
  }

  function listFiles(root: string, under = ""): string[] {
    return readdirSync(path.join(root, under), { withFileTypes: true }).flatMap((entry) => {
      const name = under ? `${under}/${entry.name}` : entry.name;
      if (name === ".git") return [];
      return entry.isDirectory() ? listFiles(root, name) : [name];
    });
  }

  let project: ProjectRecord;
  /** Version 1 (the template), version 2 (one publication) and the newest, 3, live. */
  let v1: Version, v2: Version, v3: Version;

  function versionOfDeployment(d: Deployment): Version {
    return {
      id: d.id,
      url: `https://${d.url}`,
      state: "ready",
      createdAt: d.createdAt,
      commit: d.meta.velartoCommit ?? null,
      message: null,
      live: vercel.live === d.id,
    };
  }

  const refresh = () => {
    [v3, v2, v1] = vercel.deployments.map(versionOfDeployment);
  };

  beforeEach(() => {
    window.localStorage.clear();
    world = gitWorld();
    vi.mocked(runTool).mockImplementation(world.run);
    world.write(".vercel/project.json", '{"projectId":"prj_1","orgId":"team_1"}');
    world.write(".env.local", "NEXT_PUBLIC_PROJECT_KEY=pk_de_hoje\n");
    vercel = scriptedVercel();
    const first = world.git(["rev-parse", "HEAD"]);
    vercel.publish(first, Date.UTC(2026, 11, 10, 9, 0));
    world.write("app/page.tsx", "bolo de cenoura\n");
    const second = world.commit("Cenoura");
    vercel.publish(second, Date.UTC(2026, 11, 12, 9, 0));
    world.write("app/page.tsx", "bolo de chocolate\n");
    const third = world.commit("Chocolate");
    world.git(["push", "--quiet", "origin", "main"]);
    vercel.publish(third, Date.UTC(2026, 11, 14, 9, 0));
    project = { ...PROJECT, localPath: world.folder, publishedCommit: third };
    addProject(project);
    refresh();
  });

  afterEach(() => world.remove());

  const onGitHub = (file: string) => world.git(["show", `origin/main:${file}`]);
  const stored = () => loadProjects()[0]!;

  it("the previous version goes back through Vercel's rollback, after the folder and GitHub hold it", async () => {
    const went = await goBackTo(project, v2, () => undefined);
    expect(went.way).toBe("rollback");
    expect(vercel.live).toBe(v2.id);
    // The site moves last: the push comes before the rollback.
    const push = world.lines.findIndex((line) => line.startsWith("git push"));
    const rollback = world.lines.findIndex((line) => line.startsWith("vercel rollback"));
    expect(push).toBeGreaterThan(-1);
    expect(push).toBeLessThan(rollback);
    expect(world.read("app/page.tsx")).toBe("bolo de cenoura\n");
    expect(onGitHub("app/page.tsx")).toBe("bolo de cenoura");
    expect(world.git(["log", "-1", "--format=%s"])).toBe(wentBackMessage(v2));
    expect(stored().publishedCommit).toBe(world.git(["rev-parse", "HEAD"]));
    expect(stored().goingBack).toBeUndefined();
    expect(went.saved).toBe(false);
  });

  it("an older version is published again from exactly its commit's files", async () => {
    world.write("segredos/chave.txt", "não vai para lugar nenhum");
    world.write(".gitignore", `${world.read(".gitignore")}segredos/\n`);
    world.commit("Ignora os segredos");
    world.git(["push", "--quiet", "origin", "main"]);
    const went = await goBackTo(project, v1, () => undefined);
    expect(went.way).toBe("republish");
    expect(world.lines.some((line) => line.startsWith("vercel rollback"))).toBe(false);
    const [uploaded] = vercel.uploaded;
    expect(uploaded).toContain("app/page.tsx");
    expect(uploaded).toContain(".vercel/project.json");
    expect(uploaded).not.toContain("segredos/chave.txt");
    expect(uploaded).not.toContain(".env.local");
    expect(vercel.deployments[0]!.meta.velartoCommit).toBe(world.git(["rev-parse", "HEAD"]));
    // The copy it deployed from is gone.
    expect(world.git(["worktree", "list"]).split("\n")).toHaveLength(1);
  });

  it("keeps what the folder held that was not published, in a commit before the files change", async () => {
    world.write("fotos/bolo.jpg", "uma foto");
    const went = await goBackTo(project, v2, () => undefined);
    expect(went.saved).toBe(true);
    const subjects = world.git(["log", "-2", "--format=%s"]).split("\n");
    expect(subjects[1]).toMatch(/^Guardado antes de voltar para a versão de /);
    expect(world.git(["show", "HEAD~1:fotos/bolo.jpg"])).toBe("uma foto");
  });

  it("today's ignore rules hold: nothing they leave out is brought back, committed or overwritten", async () => {
    // Version 2 knew nothing of the reference files nor of the secrets folder; they came later.
    world.write("_legacy_reference/index.html", "<h1>antigo</h1>");
    world.write("segredos/chave.txt", "de hoje");
    world.write(".gitignore", `${world.read(".gitignore")}_legacy_reference/\nsegredos/\n`);
    world.commit("Referências");
    world.git(["push", "--quiet", "origin", "main"]);
    // A secret an older version had committed by mistake stays as it is today.
    await goBackTo(project, v1, () => undefined);
    expect(world.read(".gitignore")).toContain("segredos/");
    expect(world.read(".gitignore")).toContain("_legacy_reference/");
    const tracked = world.git(["ls-files"]).split("\n");
    expect(tracked).not.toContain("_legacy_reference/index.html");
    expect(tracked).not.toContain("segredos/chave.txt");
    expect(world.read("segredos/chave.txt")).toBe("de hoje");
    expect(world.read(".env.local")).toBe("NEXT_PUBLIC_PROJECT_KEY=pk_de_hoje\n");
    expect(vercel.uploaded[0]).not.toContain("_legacy_reference/index.html");
  });

  it("a file an older version tracked but today's rules ignore is not restored over today's", async () => {
    world.write("config/local.json", "antigo");
    const tracked = world.commit("Config local");
    world.git(["push", "--quiet", "origin", "main"]);
    const made = vercel.publish(tracked, Date.UTC(2026, 11, 14, 12, 0));
    world.git(["rm", "--quiet", "--cached", "config/local.json"]);
    world.write(".gitignore", `${world.read(".gitignore")}config/local.json\n`);
    world.write("config/local.json", "de hoje");
    world.commit("Ignora a config local");
    world.git(["push", "--quiet", "origin", "main"]);
    vercel.publish(world.git(["rev-parse", "HEAD"]), Date.UTC(2026, 11, 14, 13, 0));
    await goBackTo(project, versionOfDeployment(made), () => undefined);
    expect(world.read("config/local.json")).toBe("de hoje");
    expect(world.git(["ls-files", "config"])).toBe("");
  });

  it("a file tracked today that today's rules ignore stays through going back and forward again", async () => {
    // Committed once (before the rule), ignored since, still tracked: only history holds it else.
    world.write("dados.db", "os dados da loja");
    world.git(["add", "dados.db"]);
    world.write(".gitignore", `${world.read(".gitignore")}dados.db\n`);
    const withData = world.commit("Banco de dados");
    world.git(["push", "--quiet", "origin", "main"]);
    vercel.publish(withData, Date.UTC(2026, 11, 14, 13, 0));
    const newest = versionOfDeployment(vercel.deployments.at(-1)!);
    world.write("dados.db", "os dados de hoje");

    await goBackTo(project, v2, () => undefined);
    expect(world.read("dados.db")).toBe("os dados de hoje");
    await goBackTo(stored(), newest, () => undefined);
    expect(world.read("dados.db")).toBe("os dados de hoje");
  });

  it("with GitHub ahead, nothing moves anywhere", async () => {
    const other = world.otherClone();
    world.git(["commit", "--quiet", "--allow-empty", "-m", "Editado no site"], other);
    world.git(["push", "--quiet", "origin", "main"], other);
    world.write("fotos/bolo.jpg", "uma foto");
    const head = world.git(["rev-parse", "HEAD"]);
    await expect(goBackTo(project, v2, () => undefined)).rejects.toMatchObject({
      message: REMOTE_AHEAD_MESSAGE,
    });
    expect(world.git(["rev-parse", "HEAD"])).toBe(head);
    expect(world.git(["status", "--porcelain"])).toBe("?? fotos/");
    expect(world.lines.filter((line) => line.startsWith("vercel"))).toEqual([]);
    expect(vercel.live).toBe(v3.id);
    expect(stored().goingBack).toBeUndefined();
  });

  it("a version without a known commit is not offered, and going back to it touches nothing", async () => {
    const unknown: Version = { ...v2, commit: null };
    expect(canGoBackTo(unknown)).toBe(false);
    await expect(goBackTo(project, unknown, () => undefined)).rejects.toMatchObject({ step: 1 });
    expect(world.lines).toEqual([]);
  });

  it("a failure after GitHub moved leaves a record, and finishing ends it", async () => {
    vercel.refuseRollback = true;
    vercel.failDeploy = true;
    await expect(goBackTo(project, v2, () => undefined)).rejects.toMatchObject({ step: 3 });
    expect(stored().goingBack).toMatchObject({ id: v2.id, commit: v2.commit });
    expect(onGitHub("app/page.tsx")).toBe("bolo de cenoura");
    expect(vercel.live).toBe(v3.id);
    // Publishing waits until the going back is finished.
    await expect(publishChanges(stored(), () => undefined)).rejects.toMatchObject({
      message: GOING_BACK_UNFINISHED,
    });

    vercel.refuseRollback = false;
    vercel.failDeploy = false;
    const went = await finishGoingBack(stored(), () => undefined);
    expect(vercel.live).toBe(v2.id);
    expect(went.way).toBe("rollback");
    expect(stored().goingBack).toBeUndefined();
    expect(world.git(["rev-parse", "HEAD"])).toBe(world.git(["rev-parse", "origin/main"]));
  });

  it("names what leaves or changes in the folder before it asks", async () => {
    world.write("fotos/bolo.jpg", "uma foto");
    world.write("contrato.pdf", "pdf");
    world.write(".gitignore", `${world.read(".gitignore")}tmp/\n`);
    const changes = await folderChangesFor(project, v2);
    expect(changes).toEqual({ named: ["contrato.pdf", "fotos/bolo.jpg", "app/page.tsx"], more: 0 });
  });
});
