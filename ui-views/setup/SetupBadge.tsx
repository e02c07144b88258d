import { CircleAlert, CircleCheck } from "lucide-preact";
import type { SetupController } from "../../ui-core/setup/controller";
import { cn } from "../ui/cn";
import { onePerDoubleClick } from "../ui/single-click";
import { Spinner } from "../ui/spinner";
import { useSetup } from "../useSetup";
import { useWideWindow } from "./useWideWindow";

export type BadgeLook = "ready" | "checking" | "preparing" | "attention";

/** The badge's looks, by the condition that chose them. */
export const BADGE_LOOKS = {
  ready: {
    wide: "Pronto para criar",
    narrow: "Pronto",
    tint: "border-emerald-500/30 bg-emerald-500/10 text-emerald-300 hover:bg-emerald-500/15",
    spinning: false,
  },
  checking: {
    wide: "Verificando o computador...",
    narrow: "Verificando",
    tint: "border-zinc-700 bg-zinc-900 text-zinc-400 hover:bg-zinc-800",
    spinning: true,
  },
  preparing: {
    wide: "Preparando o computador...",
    narrow: "Preparando",
    tint: "border-brand-500/30 bg-brand-500/10 text-brand-400 hover:bg-brand-500/15",
    spinning: true,
  },
  attention: {
    wide: "Atenção: dependências faltando",
    narrow: "Atenção",
    tint: "border-amber-500/40 bg-amber-500/10 text-amber-300 hover:bg-amber-500/15",
    spinning: false,
  },
} as const satisfies Record<BadgeLook, unknown>;

/** The first condition that holds picks the look. */
export function badgeLook(setup: SetupController): BadgeLook {
  if (setup.summary === "ready") return "ready";
  if (setup.summary === "checking") return "checking";
  if (setup.busy) return "preparing";
  return "attention";
}

export interface SetupBadgeProps {
  setup: SetupController;
  /** Asks the main view to open the setup dialog. */
  onOpen: () => void;
}

/** The header pill that tells how ready the computer is and opens the setup dialog. */
export function SetupBadge({ setup: controller, onOpen }: SetupBadgeProps) {
  const setup = useSetup(controller);
  const wide = useWideWindow();
  const key = badgeLook(setup);
  const look = BADGE_LOOKS[key];
  return (
    <button
      type="button"
      title="Ver preparação do computador"
      data-look={key}
      onClick={onePerDoubleClick(onOpen)}
      class={cn(
        "inline-flex h-7 shrink-0 items-center gap-1.5 rounded-full border px-3 text-xs font-medium whitespace-nowrap transition-colors",
        look.tint,
      )}
    >
      {look.spinning ? (
        <Spinner size={14} />
      ) : key === "ready" ? (
        <CircleCheck size={14} aria-hidden="true" />
      ) : (
        <CircleAlert size={14} aria-hidden="true" />
      )}
      {wide ? look.wide : look.narrow}
    </button>
  );
}
