// The bare git repositories behind the simulated GitHub, and the few git operations the
// service itself performs on them (filling a repository, reading its branches). The git
// run here is isolated from the machine's and the tester's configuration, so a developer's
// ~/.gitconfig cannot change what the simulation stores.
import { execFile } from "node:child_process";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";

/** The environment every git of the service runs with: no system or global configuration. */
export function isolatedGitEnvironment(home: string): Record<string, string> {
  return {
    PATH: "/usr/bin:/bin",
    HOME: home,
    LANG: "C",
    GIT_CONFIG_NOSYSTEM: "1",
    GIT_CONFIG_GLOBAL: "/dev/null",
    GIT_TERMINAL_PROMPT: "0",
  };
}

export interface Identity {
  readonly name: string;
  readonly email: string;
}

export class GitRepositories {
  constructor(
    /** Holds OWNER/NAME.git folders; git http-backend's GIT_PROJECT_ROOT. */
    readonly root: string,
    private readonly home: string,
  ) {
    mkdirSync(root, { recursive: true });
    mkdirSync(home, { recursive: true });
  }

  /** The bare repository's folder for a canonical "owner/name". */
  folder(fullName: string): string {
    return path.join(this.root, `${fullName}.git`);
  }

  private git(args: string[], env: Record<string, string> = {}): Promise<string> {
    return new Promise((resolve, reject) => {
      execFile(
        "/usr/bin/git",
        args,
        { env: { ...isolatedGitEnvironment(this.home), ...env }, maxBuffer: 64 * 1024 * 1024 },
        (error, stdout, stderr) => {
          if (error) reject(new Error(`git ${args.join(" ")}: ${stderr.trim() || error.message}`));
          else resolve(stdout);
        },
      );
    });
  }

  private commitEnvironment(author: Identity, date: Date): Record<string, string> {
    const when = `${Math.floor(date.getTime() / 1000)} +0000`;
    return {
      GIT_AUTHOR_NAME: author.name,
      GIT_AUTHOR_EMAIL: author.email,
      GIT_AUTHOR_DATE: when,
      GIT_COMMITTER_NAME: author.name,
      GIT_COMMITTER_EMAIL: author.email,
      GIT_COMMITTER_DATE: when,
    };
  }

  /** A new empty repository whose HEAD names `main`, as GitHub's new repositories do. */
  async create(fullName: string, defaultBranch = "main"): Promise<void> {
    await this.git([
      "init",
      "--quiet",
      "--bare",
      `--initial-branch=${defaultBranch}`,
      this.folder(fullName),
    ]);
  }

  /** Deletes a repository with its whole history. */
  remove(fullName: string): void {
    rmSync(this.folder(fullName), { recursive: true, force: true });
  }

  /** Commits a folder's files (its .gitignore honoured) as the one commit of `branch`. */
  async commitFolder(
    fullName: string,
    folder: string,
    branch: string,
    message: string,
    author: Identity,
  ): Promise<string> {
    const gitDir = this.folder(fullName);
    const index = path.join(gitDir, "velarto-fill.index");
    try {
      const env = { GIT_INDEX_FILE: index };
      await this.git([`--git-dir=${gitDir}`, `--work-tree=${folder}`, "add", "--all", "."], env);
      const tree = (await this.git([`--git-dir=${gitDir}`, "write-tree"], env)).trim();
      return await this.commitTree(gitDir, tree, branch, message, author);
    } finally {
      rmSync(index, { force: true });
    }
  }

  /**
   * Gives `fullName` the files of `source`'s branch as one new commit without history, as
   * GitHub does for a repository made from a template.
   */
  async copyTree(
    source: string,
    sourceBranch: string,
    fullName: string,
    branch: string,
    message: string,
    author: Identity,
  ): Promise<string> {
    const gitDir = this.folder(fullName);
    const scratch = "refs/velarto/template";
    await this.git([
      `--git-dir=${gitDir}`,
      "fetch",
      "--quiet",
      "--no-tags",
      this.folder(source),
      `+refs/heads/${sourceBranch}:${scratch}`,
    ]);
    try {
      const tree = (
        await this.git([`--git-dir=${gitDir}`, "rev-parse", `${scratch}^{tree}`])
      ).trim();
      return await this.commitTree(gitDir, tree, branch, message, author);
    } finally {
      await this.git([`--git-dir=${gitDir}`, "update-ref", "-d", scratch]);
    }
  }

  private async commitTree(
    gitDir: string,
    tree: string,
    branch: string,
    message: string,
    author: Identity,
  ): Promise<string> {
    const env = this.commitEnvironment(author, new Date());
    const sha = (
      await this.git([`--git-dir=${gitDir}`, "commit-tree", tree, "-m", message], env)
    ).trim();
    await this.git([`--git-dir=${gitDir}`, "update-ref", `refs/heads/${branch}`, sha]);
    return sha;
  }

  /** One file written on top of `branch`, as a commit made on GitHub's website. */
  async commitFile(
    fullName: string,
    branch: string,
    file: string,
    text: string,
    message: string,
    author: Identity,
  ): Promise<string> {
    const gitDir = this.folder(fullName);
    const index = path.join(gitDir, "velarto-web.index");
    const content = path.join(gitDir, "velarto-web.blob");
    const env = { GIT_INDEX_FILE: index };
    try {
      writeFileSync(content, text);
      const parent = (await this.git([`--git-dir=${gitDir}`, "rev-parse", branch])).trim();
      await this.git([`--git-dir=${gitDir}`, "read-tree", parent], env);
      const blob = (await this.git([`--git-dir=${gitDir}`, "hash-object", "-w", content])).trim();
      await this.git(
        [`--git-dir=${gitDir}`, "update-index", "--add", "--cacheinfo", `100644,${blob},${file}`],
        env,
      );
      const tree = (await this.git([`--git-dir=${gitDir}`, "write-tree"], env)).trim();
      const sha = (
        await this.git(
          [`--git-dir=${gitDir}`, "commit-tree", tree, "-p", parent, "-m", message],
          this.commitEnvironment(author, new Date()),
        )
      ).trim();
      await this.git([`--git-dir=${gitDir}`, "update-ref", `refs/heads/${branch}`, sha]);
      return sha;
    } finally {
      rmSync(index, { force: true });
      rmSync(content, { force: true });
    }
  }

  /** Branch name → commit, for every branch. */
  async branches(fullName: string): Promise<Map<string, string>> {
    const out = await this.git([
      `--git-dir=${this.folder(fullName)}`,
      "for-each-ref",
      "--format=%(objectname) %(refname:lstrip=2)",
      "refs/heads",
    ]);
    const heads = new Map<string, string>();
    for (const line of out.split("\n")) {
      const [sha, branch] = line.split(" ");
      if (sha && branch) heads.set(branch, sha);
    }
    return heads;
  }

  /** The subject line of a commit. */
  async subject(fullName: string, sha: string): Promise<string> {
    return (
      await this.git([`--git-dir=${this.folder(fullName)}`, "log", "-1", "--format=%s", sha])
    ).trim();
  }

  /** Paths of the files on a branch (for tests that check what a repository holds). */
  async files(fullName: string, branch = "main"): Promise<string[]> {
    const out = await this.git([
      `--git-dir=${this.folder(fullName)}`,
      "ls-tree",
      "-r",
      "--name-only",
      branch,
    ]);
    return out.split("\n").filter(Boolean);
  }

  /** Commit subjects of a branch, newest first. */
  async log(fullName: string, branch = "main"): Promise<string[]> {
    const out = await this.git([
      `--git-dir=${this.folder(fullName)}`,
      "log",
      "--format=%s",
      branch,
    ]);
    return out.split("\n").filter(Boolean);
  }
}
