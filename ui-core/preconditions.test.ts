import { truncateSync } from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { REMOTE_AHEAD_MESSAGE } from "./git";
import {
  DETACHED_HEAD,
  ensureAll,
  GITHUB_FILE_LIMIT_BYTES,
  GO_BACK_CHECKS,
  inProgressMessage,
  largeFileMessage,
  MISSING_COMMIT,
  NOT_A_REPOSITORY,
  otherBranchMessage,
  otherTrackedMessage,
  PUBLISH_CHECKS,
  UNKNOWN_COMMIT,
} from "./preconditions";
import { runTool } from "./runner";
import { gitWorld, type GitWorld } from "./testing/real-git";

vi.mock("./runner", () => ({ runTool: vi.fn(), openClaudeCode: vi.fn() }));

let world: ReturnType<typeof gitWorld>;

beforeEach(() => {
  world = gitWorld();
  vi.mocked(runTool).mockImplementation(world.run);
});

afterEach(() => world.remove());

/** Two commits that change the same line, on main and on `other`, so that joining them stops. */
function conflictingBranch(w: GitWorld): void {
  w.git(["checkout", "--quiet", "-b", "other"]);
  w.write("app/page.tsx", "de um lado\n");
  w.commit("Um lado");
  w.git(["checkout", "--quiet", "main"]);
  w.write("app/page.tsx", "do outro\n");
  w.commit("Outro lado");
}

/** Leaves git stopped in the middle of `what` with a conflict. */
function stopMidway(w: GitWorld, args: string[]): void {
  conflictingBranch(w);
  expect(() => w.git(args)).toThrow();
}

const firstFailure = async (checks = PUBLISH_CHECKS, target?: { commit: string | null }) => {
  try {
    await ensureAll(checks, { folder: world.folder, step: 1, ...(target ? { target } : {}) });
    return null;
  } catch (error) {
    return (error as Error).message;
  }
};

describe("what publishing and going back check first", () => {
  it("passes a clean folder on main, and one with work still to publish", async () => {
    expect(await firstFailure()).toBeNull();
    world.write("app/page.tsx", "bolo de cenoura\n");
    world.write("fotos/bolo.jpg", "jpg");
    expect(await firstFailure()).toBeNull();
    world.commit("Ainda não enviado");
    expect(await firstFailure()).toBeNull();
  });

  it.each([
    ["a merge", ["merge", "other"], "uma junção de alterações (merge)"],
    ["a rebase", ["rebase", "other"], "um rebase"],
    ["a cherry-pick", ["cherry-pick", "other"], "uma cópia de alterações (cherry-pick)"],
  ])("stops in the middle of %s", async (_label, args, what) => {
    stopMidway(world, args);
    expect(await firstFailure()).toBe(inProgressMessage(what));
  });

  it("stops in the middle of a revert", async () => {
    world.write("app/page.tsx", "segunda\n");
    world.commit("Segunda");
    world.write("app/page.tsx", "terceira\n");
    world.commit("Terceira");
    expect(() => world.git(["revert", "--no-edit", "HEAD~1"])).toThrow();
    expect(await firstFailure()).toBe(inProgressMessage("uma reversão (revert)"));
  });

  it("stops on a detached HEAD", async () => {
    world.git(["checkout", "--quiet", "--detach", "HEAD"]);
    expect(await firstFailure()).toBe(DETACHED_HEAD);
  });

  it.each([
    [
      "a side branch tracking GitHub's main",
      ["checkout", "--quiet", "-b", "nova-tela", "--track", "origin/main"],
      otherBranchMessage("nova-tela", "main"),
    ],
    [
      "a side branch tracking nothing",
      ["switch", "--quiet", "-c", "experimento"],
      otherBranchMessage("experimento", "main"),
    ],
  ])("stops on %s, before anything moves", async (_case, args, message) => {
    world.git(args);
    expect(await firstFailure()).toBe(message);
  });

  it("stops on main tracking a side branch of GitHub's", async () => {
    world.git(["push", "--quiet", "origin", "main:experimento"]);
    world.git(["branch", "--quiet", "--set-upstream-to=origin/experimento"]);
    expect(await firstFailure()).toBe(otherTrackedMessage("main", "origin/experimento"));
  });

  it("passes main when it tracks nothing yet: the push sets GitHub's main as its own", async () => {
    world.git(["branch", "--quiet", "--unset-upstream"]);
    expect(await firstFailure()).toBeNull();
  });

  it("stops when GitHub has commits the folder lacks, and when the folder is not a repository", async () => {
    const other = world.otherClone();
    world.git(["commit", "--quiet", "--allow-empty", "-m", "Editado no site"], other);
    world.git(["push", "--quiet", "origin", "main"], other);
    expect(await firstFailure()).toBe(REMOTE_AHEAD_MESSAGE);
    world.git(["pull", "--quiet", "--ff-only"]);
    expect(await firstFailure()).toBeNull();

    const outside = path.dirname(world.origin);
    const failure = await ensureAll(PUBLISH_CHECKS, { folder: outside, step: 1 }).catch(
      (error: unknown) => error,
    );
    expect(failure).toMatchObject({ message: NOT_A_REPOSITORY });
  });

  it("stops before committing or pushing a file above GitHub's limit, but not one git ignores", async () => {
    const size = GITHUB_FILE_LIMIT_BYTES + 1;
    world.write("node_modules/pesado.bin", "");
    truncateSync(path.join(world.folder, "node_modules/pesado.bin"), size);
    expect(await firstFailure()).toBeNull();

    world.write("videos/apresentacao.mp4", "");
    truncateSync(path.join(world.folder, "videos/apresentacao.mp4"), size);
    expect(await firstFailure()).toBe(largeFileMessage("videos/apresentacao.mp4", size));
    // Committed here but never pushed: the push would be refused just the same.
    world.commit("Vídeo");
    expect(await firstFailure()).toBe(largeFileMessage("videos/apresentacao.mp4", size));
  }, 60_000); // git compresses the 100 MB it commits

  it("going back also needs the version's commit, known and present", async () => {
    const here = world.git(["rev-parse", "HEAD"]);
    expect(await firstFailure(GO_BACK_CHECKS, { commit: here })).toBeNull();
    expect(await firstFailure(GO_BACK_CHECKS, { commit: null })).toBe(UNKNOWN_COMMIT);
    expect(
      await firstFailure(GO_BACK_CHECKS, { commit: "0123456789abcdef0123456789abcdef01234567" }),
    ).toBe(MISSING_COMMIT);
  });

  it("a version pushed from elsewhere is present once fetched", async () => {
    const other = world.otherClone();
    world.git(["checkout", "--quiet", "-b", "antiga"], other);
    world.git(["commit", "--quiet", "--allow-empty", "-m", "Noutra branch"], other);
    world.git(["push", "--quiet", "origin", "antiga"], other);
    const commit = world.git(["rev-parse", "HEAD"], other);
    expect(await firstFailure(GO_BACK_CHECKS, { commit })).toBeNull();
  });
});
