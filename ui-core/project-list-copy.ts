// The host keeps a copy of the project list in the app's data folder, so that an emptied web
// view profile (a reinstall, a lost profile) loses no app. The copy never holds a project
// key: the key stays in the web view's storage and in the app's own .env.local.
import { hostCommands } from "./host";
import type { ProjectRecord } from "./store";

/**
 * The list as the host keeps it: every field but the project key, with the revision the list
 * was stored under, so that at start the newer of the copy and the web view's list wins.
 */
export function listCopyText(list: readonly ProjectRecord[], revision: number): string {
  return JSON.stringify({ revision, projects: list.map(({ apiKey: _key, ...rest }) => rest) });
}

/**
 * The copy the host gave: its projects and revision. A copy written by an earlier release (a
 * plain list) has revision 0; null when the text is neither.
 */
export function readListCopy(text: string): { projects: unknown[]; revision: number } | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (Array.isArray(parsed)) return { projects: parsed, revision: 0 };
  const { revision, projects } = (parsed ?? {}) as { revision?: unknown; projects?: unknown };
  if (typeof revision !== "number" || !Number.isSafeInteger(revision) || revision < 0) return null;
  return Array.isArray(projects) ? { projects, revision } : null;
}

let writing: Promise<void> | null = null;
let next: string | null = null;

/**
 * Hands the host the latest list. One write at a time, and only the newest waiting list is
 * written after it: the copy always ends as the last list stored. A failed write is left to
 * the next change (the web view's list is still whole).
 */
export function mirrorProjectList(list: readonly ProjectRecord[], revision: number): void {
  next = listCopyText(list, revision);
  if (writing) return;
  writing = (async () => {
    while (next !== null) {
      const text = next;
      next = null;
      try {
        await hostCommands.writeProjectListCopy(text);
      } catch {
        // Not this moment's problem: the page's own list was stored.
      }
    }
    writing = null;
  })();
}

/** Resolves once every list handed over has been written (or refused). */
export async function listCopySettled(): Promise<void> {
  while (writing) await writing;
}
