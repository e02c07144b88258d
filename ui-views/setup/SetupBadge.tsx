import { CircleAlert, CircleCheck } from "lucide-preact";
import type { SetupController } from "../../ui-core/setup/controller";
import { cn } from "../ui/cn";
import { Spinner } from "../ui/spinner";

// Stand-in until the setup views land: the header pill that opens the setup dialog.
export function SetupBadge({ setup, onOpen }: { setup: SetupController; onOpen: () => void }) {
  const look =
    setup.summary === "ready"
      ? {
          label: "Pronto para criar",
          tint: "border-emerald-500/30 text-emerald-300",
          icon: <CircleCheck size={14} aria-hidden="true" />,
        }
      : setup.summary === "checking"
        ? {
            label: "Verificando o computador...",
            tint: "border-zinc-700 text-zinc-400",
            icon: <Spinner size={14} />,
          }
        : setup.busy
          ? {
              label: "Preparando o computador...",
              tint: "border-brand-500/30 text-brand-400",
              icon: <Spinner size={14} />,
            }
          : {
              label: "Atenção: dependências faltando",
              tint: "border-amber-500/40 text-amber-300",
              icon: <CircleAlert size={14} aria-hidden="true" />,
            };
  return (
    <button
      type="button"
      title="Ver preparação do computador"
      onClick={onOpen}
      class={cn(
        "inline-flex h-7 shrink-0 items-center gap-1.5 rounded-full border px-3 text-xs font-medium transition-colors hover:bg-zinc-900",
        look.tint,
      )}
    >
      {look.icon}
      {look.label}
    </button>
  );
}
