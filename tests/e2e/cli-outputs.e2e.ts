// What the real Vercel CLI 60.1.3 prints to the app, recorded from the simulated world into
// ui-core/fixtures, where the unit tests of its parsers read it. Run with VELARTO_RECORD=1 to
// write the recordings anew; otherwise this checks that the recordings still say what the
// CLI says now, as the app reads them (the ids and times in them differ from run to run).
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { deploymentAddress } from "../../ui-core/vercel-output";
import { FAILING_BUILD_LOG, reading, type Recording } from "./cli-output-reading";
import { makeWorld, type World } from "./harness/app";
import { repoRoot } from "./harness/paths";
import { startRealCliWorld, type RealCliWorld } from "./services/world";
import { runAsApp } from "./fixtures/world-tools";

const FIXTURES = path.join(repoRoot, "ui-core/fixtures/vercel-60.1.3");
const RECORD = process.env.VELARTO_RECORD === "1";

let services: RealCliWorld;
let world: World;
let folder: string;

const live = new Map<string, Recording>();

async function record(name: string, tool: "gh" | "vercel", command: string[], cwd = folder) {
  const result = await runAsApp(world, tool, command, cwd);
  live.set(name, { command, result });
  return result;
}

function stored(name: string): Recording {
  return JSON.parse(readFileSync(path.join(FIXTURES, `${name}.json`), "utf8")) as Recording;
}

beforeAll(async () => {
  services = await startRealCliWorld();
  world = makeWorld();
  services.install(world);
  mkdirSync(world.projects, { recursive: true });
  const created = await runAsApp(
    world,
    "gh",
    [
      "repo",
      "create",
      "loja-de-bolos",
      "--template",
      services.github.template,
      "--private",
      "--clone",
    ],
    world.projects,
  );
  if (!created.success) throw new Error(`gh repo create failed: ${created.stderr}`);
  folder = path.join(world.projects, "loja-de-bolos");

  await record("link-created", "vercel", ["link", "--yes", "--project", "loja-de-bolos"]);
  await record("git-disconnect", "vercel", ["git", "disconnect", "--yes"]);
  await record("git-disconnect-nothing-connected", "vercel", ["git", "disconnect", "--yes"]);
  await record("deploy-ready", "vercel", ["deploy", "--prod", "--yes"]);
  services.vercel.failNextBuild(FAILING_BUILD_LOG, "loja-de-bolos");
  const failed = await record("deploy-build-failed", "vercel", ["deploy", "--prod", "--yes"]);
  const second = await record("deploy-ready-with-meta", "vercel", [
    "deploy",
    "--prod",
    "--yes",
    "--meta",
    "velartoCommit=3f9c2ab0d1e2f3a4b5c6d7e8f9a0b1c2d3e4f5a6",
    "--meta",
    "velartoMessage=Atualização pelo Velarto Hub em 14/12/2026 às 10:30",
  ]);
  await record("deploy-ready-again", "vercel", ["deploy", "--prod", "--yes"]);
  const production = "https://loja-de-bolos.vercel.app";
  await record("ls-production", "vercel", [
    "ls",
    "loja-de-bolos",
    "--prod",
    "--json",
    "--limit",
    "20",
  ]);
  await record("inspect-production", "vercel", ["inspect", production, "--json"]);
  await record("inspect-logs-failed", "vercel", [
    "inspect",
    deploymentAddress(failed.stdout)!,
    "--logs",
  ]);
  const first = deploymentAddress(live.get("deploy-ready")!.result.stdout)!;
  await record("rollback-older-refused", "vercel", ["rollback", first, "--yes"]);
  await record("rollback-previous", "vercel", [
    "rollback",
    deploymentAddress(second.stdout)!,
    "--yes",
  ]);
  const after = await record("deploy-after-rollback", "vercel", ["deploy", "--prod", "--yes"]);
  await record("inspect-production-after-rollback", "vercel", ["inspect", production, "--json"]);
  await record("promote", "vercel", ["promote", deploymentAddress(after.stdout)!, "--yes"]);
  // Someone else has the project's own address: Vercel gives it another.
  const other = path.join(world.projects, "cardapio");
  mkdirSync(other);
  writeFileSync(path.join(other, "index.html"), "<h1>Cardápio</h1>\n");
  services.vercel.takenDomains.add("cardapio.vercel.app");
  await record("link-plain-folder", "vercel", ["link", "--yes", "--project", "cardapio"], other);
  await record("deploy-alias-taken", "vercel", ["deploy", "--prod", "--yes"], other);
  services.vercel.tokenRevoked = true;
  await record("whoami-revoked", "vercel", ["whoami"]);
  await record("deploy-revoked", "vercel", ["deploy", "--prod", "--yes"]);

  if (RECORD) {
    mkdirSync(FIXTURES, { recursive: true });
    for (const [name, recording] of live) {
      writeFileSync(path.join(FIXTURES, `${name}.json`), `${JSON.stringify(recording, null, 2)}\n`);
    }
  }
}, 240_000);

afterAll(async () => {
  const unknown = services?.unknownRequests() ?? [];
  await services?.stop();
  if (world) rmSync(world.root, { recursive: true, force: true });
  expect(unknown).toEqual([]);
});

describe("the recorded outputs of the Vercel CLI 60.1.3", () => {
  it.each([
    "link-created",
    "git-disconnect",
    "git-disconnect-nothing-connected",
    "deploy-ready",
    "deploy-build-failed",
    "deploy-ready-with-meta",
    "deploy-ready-again",
    "ls-production",
    "inspect-production",
    "inspect-logs-failed",
    "rollback-older-refused",
    "rollback-previous",
    "deploy-after-rollback",
    "inspect-production-after-rollback",
    "promote",
    "link-plain-folder",
    "deploy-alias-taken",
    "whoami-revoked",
    "deploy-revoked",
  ])("%s reads as the CLI's output does now", (name) => {
    const now = live.get(name)!;
    expect(reading(stored(name))).toEqual(reading(now));
  });
});
