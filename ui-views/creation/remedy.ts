// What a remedy button does, the same in every dialog that shows a failure.
import { useState } from "preact/hooks";
import { askClaudeToFixBuild } from "../../ui-core/build-fix";
import type { CreationAction, CreationError } from "../../ui-core/creation-error";
import { errorText } from "../../ui-core/errors";
import type { SetupController } from "../../ui-core/setup/controller";
import { useFixingBuild } from "../fix-build";
import { useToast } from "../ui/toast";

export interface RemedyContext {
  readonly setup: SetupController;
  readonly openSettings: () => void;
  /** The app's folder, where Claude Code opens to fix a failed build. */
  readonly folder: () => string | Promise<string>;
  /** The failure shown, whose details hold the build's last lines. */
  readonly failure: CreationError | null;
  readonly onError: (message: string, details?: string) => void;
  /** Told which app's fix request the button started, so that it can show it being prepared. */
  readonly onFixing?: (folder: string) => void;
}

async function fixBuild(context: RemedyContext): Promise<void> {
  const folder = await context.folder();
  context.onFixing?.(folder);
  const outcome = await askClaudeToFixBuild(folder, { log: context.failure?.details ?? "" });
  if (outcome.kind === "failed") context.onError(outcome.message, outcome.details);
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

export interface Remedy {
  readonly onRemedy: (action: CreationAction) => void;
  /** The request to fix this app's build that the button started is being prepared. */
  readonly preparing: boolean;
}

/** A dialog's handler for its remedy buttons; a remedy that fails says why in a toast. */
export function useRemedy(context: Omit<RemedyContext, "onError" | "onFixing">): Remedy {
  const toast = useToast();
  const [fixing, setFixing] = useState<string | null>(null);
  const preparing = useFixingBuild(fixing);
  return {
    onRemedy: (action) =>
      applyRemedy(action, {
        ...context,
        onFixing: setFixing,
        onError: (message, details) =>
          toast(
            details
              ? { tone: "error", title: message, description: details }
              : { tone: "error", title: message },
          ),
      }),
    preparing,
  };
}
