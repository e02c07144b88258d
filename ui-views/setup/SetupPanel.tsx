import { WandSparkles } from "lucide-preact";
import type { SetupController } from "../../ui-core/setup/controller";
import type { OpenDialog } from "../open-dialog";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { Spinner } from "../ui/spinner";

/** The full panel stands on the main view only while no main dialog is open and setup is needed. */
export function shouldShowFullPanel(setup: SetupController, openDialog: OpenDialog): boolean {
  if (openDialog !== null) return false;
  return setup.summary === "needs-setup" || (setup.busy && setup.summary !== "ready");
}

// Stand-in until the setup views land: title, summary line and the fix-all button.
export function SetupPanel({
  setup,
  compact = false,
}: {
  setup: SetupController;
  compact?: boolean;
}) {
  const ready = setup.summary === "ready";
  const readyCount = setup.items.length - setup.pending.length;
  const subtitle =
    setup.summary === "checking"
      ? "Verificando o que já está instalado..."
      : ready
        ? "Este computador já pode criar aplicativos."
        : setup.busy
          ? "Trabalhando nisso. Você pode acompanhar abaixo."
          : `${readyCount} de ${setup.items.length} itens prontos. Um clique resolve o resto.`;
  return (
    <section
      class={cn(
        "flex flex-col gap-3 rounded-2xl border bg-zinc-900/40 sm:flex-row sm:items-center",
        ready ? "border-emerald-500/25" : "border-zinc-800",
        compact ? "p-4" : "p-5",
      )}
    >
      <div class="min-w-0 flex-1">
        <h2 class={cn("font-semibold text-zinc-50", compact ? "text-sm" : "text-base")}>
          {ready ? "Tudo pronto!" : "Preparar o computador"}
        </h2>
        <p class="text-sm text-zinc-400">{subtitle}</p>
      </div>
      {setup.summary === "needs-setup" ? (
        <Button variant="primary" disabled={setup.busy} onClick={() => void setup.fixAll()}>
          {setup.busy ? <Spinner /> : <WandSparkles size={16} aria-hidden="true" />}
          {setup.busy ? "Preparando..." : "Corrigir e Instalar Tudo"}
        </Button>
      ) : null}
    </section>
  );
}
