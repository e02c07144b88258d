// The host keeps a copy of the project list in the app's data folder, so that an emptied web
// view profile (a reinstall, a lost profile) loses no app. The copy never holds a project
// key: the key stays in the web view's storage and in the app's own .env.local.
import { hostCommands } from "./host";
import type { ProjectRecord } from "./store";

/** The list as the host keeps it: every field but the project key. */
export function listCopyText(list: readonly ProjectRecord[]): string {
  return JSON.stringify(list.map(({ apiKey: _key, ...rest }) => rest));
}

let writing: Promise<void> | null = null;
let next: string | null = null;

/**
 * Hands the host the latest list. One write at a time, and only the newest waiting list is
 * written after it: the copy always ends as the last list stored. A failed write is left to
 * the next change (the web view's list is still whole).
 */
export function mirrorProjectList(list: readonly ProjectRecord[]): void {
  next = listCopyText(list);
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
