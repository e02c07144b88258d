// What a remedy button does, the same in every dialog that shows a failure.
import { askClaudeToFixBuild } from "../../ui-core/build-fix";
import type { CreationAction, CreationError } from "../../ui-core/creation-error";
import { errorText } from "../../ui-core/errors";
import type { SetupController } from "../../ui-core/setup/controller";
import { useToast } from "../ui/toast";

export interface RemedyContext {
  readonly setup: SetupController;
  readonly openSettings: () => void;
  /** The app's folder, where Claude Code opens to fix a failed build. */
  readonly folder: () => string | Promise<string>;
  /** The failure shown, whose details hold the build's last lines. */
  readonly failure: CreationError | null;
  readonly onError: (message: string) => void;
}

async function fixBuild(context: RemedyContext): Promise<void> {
  await askClaudeToFixBuild(await context.folder(), context.failure?.details ?? "");
}

export function applyRemedy(action: CreationAction, context: RemedyContext): void {
  switch (action.kind) {
    case "settings":
      context.openSettings();
      return;
    case "fix-build":
      fixBuild(context).catch((failure: unknown) => context.onError(errorText(failure)));
      return;
    case "setup":
    case "reconnect":
      void context.setup.reconnect(action.id);
  }
}

/** A dialog's handler for its remedy buttons; a remedy that fails says why in a toast. */
export function useRemedy(
  context: Omit<RemedyContext, "onError">,
): (action: CreationAction) => void {
  const toast = useToast();
  return (action) =>
    applyRemedy(action, {
      ...context,
      onError: (message) => toast({ tone: "error", title: message }),
    });
}
