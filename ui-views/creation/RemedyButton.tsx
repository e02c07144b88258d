import { Settings, Sparkles, User, Wrench } from "lucide-preact";
import type { LucideIcon } from "lucide-preact";
import { FIX_BUILD_LABEL } from "../../ui-core/build-fix";
import type { CreationAction } from "../../ui-core/creation-error";
import { REQUIREMENT_BY_ID } from "../../ui-core/setup/requirements";
import { FixBuildContent } from "../fix-build";
import { Button } from "../ui/button";
import { Spinner } from "../ui/spinner";

const REMEDY_ICONS = {
  settings: Settings,
  setup: Sparkles,
  reconnect: User,
  "fix-build": Wrench,
} as const satisfies Record<CreationAction["kind"], LucideIcon>;

/** The button's text: taken from the requirement catalogue for the setup remedies. */
export function remedyLabel(action: CreationAction): string {
  switch (action.kind) {
    case "settings":
      return "Abrir Configurações";
    case "setup":
      return REQUIREMENT_BY_ID[action.id].actionLabel;
    case "reconnect":
      return `Reconectar ${REQUIREMENT_BY_ID[action.id].label}`;
    case "fix-build":
      return FIX_BUILD_LABEL;
  }
}

export interface RemedyButtonProps {
  action: CreationAction;
  /** A setup action runs: the button waits with a spinner. */
  busy: boolean;
  /** The request to fix the build is being prepared: the fix button waits and says so. */
  preparing?: boolean;
  onClick: (action: CreationAction) => void;
}

/** The one thing the user can do about a failed creation before trying again. */
export function RemedyButton({ action, busy, preparing = false, onClick }: RemedyButtonProps) {
  const Icon = REMEDY_ICONS[action.kind];
  const waiting = action.kind === "fix-build" && preparing;
  return (
    <Button
      size="sm"
      disabled={busy || waiting}
      aria-busy={waiting || undefined}
      onClick={() => onClick(action)}
    >
      {waiting ? (
        <FixBuildContent preparing />
      ) : (
        <>
          {busy ? <Spinner size={14} /> : <Icon size={14} aria-hidden="true" />}
          {remedyLabel(action)}
        </>
      )}
    </Button>
  );
}
