// What a remedy button does, the same in every dialog that shows a failure.
import type { CreationAction } from "../../ui-core/creation-error";
import { errorText } from "../../ui-core/errors";
import type { SetupController } from "../../ui-core/setup/controller";

export interface RemedyContext {
  readonly setup: SetupController;
  readonly openSettings: () => void;
  /** Hands the failed build to Claude Code in the app's folder. */
  readonly fixBuild: () => Promise<void>;
  readonly onError: (message: string) => void;
}

export function applyRemedy(action: CreationAction, context: RemedyContext): void {
  switch (action.kind) {
    case "settings":
      context.openSettings();
      return;
    case "fix-build":
      context.fixBuild().catch((failure: unknown) => context.onError(errorText(failure)));
      return;
    case "setup":
    case "reconnect":
      void context.setup.reconnect(action.id);
  }
}
