// A clean copy of the folder's current commit, for the Vercel CLI to upload: the CLI reads
// .vercelignore and its own defaults but not .gitignore, so deploying the folder itself would
// send whatever git leaves out (a secret the user had git ignore, the reference files). A git
// worktree inside git's own folder holds exactly the commit's files and stays out of sight.
import { CreationError } from "./creation-error";
import { errorText } from "./errors";
import { git, gitFailure } from "./git";
import { fileService, pathService } from "./host";

const EXPORT_NAME = "velarto-publicacao";
export const EXPORT_FAILURE = "Não foi possível preparar os arquivos para publicar.";

async function exportFolder(folder: string, step: number): Promise<string> {
  const where = await git(["rev-parse", "--git-path", EXPORT_NAME], folder);
  if (!where.success) throw gitFailure(step, EXPORT_FAILURE, where);
  return pathService.resolve(folder, where.stdout.trim());
}

/** Removes the copy, also one a crash left behind. */
async function removeExport(folder: string, copy: string): Promise<void> {
  await git(["worktree", "remove", "--force", copy], folder);
  await git(["worktree", "prune"], folder);
}

/** Copies the folder's Vercel link, which git never holds, into the copy. */
async function copyLink(folder: string, copy: string, step: number): Promise<void> {
  const link = await pathService.join(folder, ".vercel", "project.json");
  try {
    const text = await fileService.readTextFile(link);
    await fileService.mkdir(await pathService.join(copy, ".vercel"), true);
    await fileService.writeTextFile(await pathService.join(copy, ".vercel", "project.json"), text);
  } catch (error) {
    throw new CreationError(step, EXPORT_FAILURE, {
      details: errorText(error),
    });
  }
}

/**
 * Runs `work` in a clean copy of the commit checked out in `folder` (HEAD), linked to the same
 * Vercel project, and removes the copy afterwards whatever happens. Fails with a CreationError
 * of `step` when the copy cannot be made.
 */
export async function inCommitExport<T>(
  folder: string,
  step: number,
  work: (copy: string) => Promise<T>,
): Promise<T> {
  const copy = await exportFolder(folder, step);
  await removeExport(folder, copy);
  const added = await git(["worktree", "add", "--detach", "--force", copy, "HEAD"], folder);
  if (!added.success) throw gitFailure(step, EXPORT_FAILURE, added);
  try {
    await copyLink(folder, copy, step);
    return await work(copy);
  } finally {
    await removeExport(folder, copy);
  }
}
