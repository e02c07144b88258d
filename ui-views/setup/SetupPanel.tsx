import { useId } from "preact/hooks";
import { MonitorCog, RefreshCw, ShieldCheck, WandSparkles } from "lucide-preact";
import { whatIsLeft, type SetupController } from "../../ui-core/setup/controller";
import type { OpenDialog } from "../open-dialog";
import { Button, TALL_BUTTON_CLASS } from "../ui/button";
import { cn } from "../ui/cn";
import { Spinner } from "../ui/spinner";
import { useSetup } from "../useSetup";
import { useSystemFacts } from "../useSystemFacts";
import { setupProgress, type SetupProgress } from "./progress";
import { RequirementRow } from "./RequirementRow";
import { useWideWindow } from "./useWideWindow";

/**
 * The full panel stands on the main view only while no main dialog is open (the settings
 * dialog does not count) and setup is needed or an action runs on a computer not yet ready.
 */
export function shouldShowFullPanel(setup: SetupController, openDialog: OpenDialog): boolean {
  if (openDialog !== null) return false;
  return setup.summary === "needs-setup" || (setup.busy && setup.summary !== "ready");
}

function subtitle(setup: SetupController, progress: SetupProgress): string {
  if (progress.checking) return "Verificando o que já está instalado...";
  if (setup.summary === "ready") return "Este computador já pode criar aplicativos.";
  if (setup.busy) return "Trabalhando nisso. Você pode acompanhar abaixo.";
  // After a failure one more click would not do it: the panel says what is left, as the toast did.
  if (setup.pending.some((item) => item.state.status === "error")) {
    const left = whatIsLeft(setup.pending.map((item) => item.req.id));
    return `${progress.ready} de ${progress.total} itens prontos. ${left}`;
  }
  return `${progress.ready} de ${progress.total} itens prontos. Um clique resolve o resto.`;
}

export interface SetupPanelProps {
  setup: SetupController;
  /** The form used inside dialogs: smaller head, no icon tile, no "Verificar de novo". */
  compact?: boolean;
}

/** The seven requirements with their states and actions, a summary, progress and fix-all. */
export function SetupPanel({ setup: controller, compact = false }: SetupPanelProps) {
  const setup = useSetup(controller);
  const wide = useWideWindow();
  const progress = setupProgress(setup);
  const os = useSystemFacts()?.os;
  const ready = setup.summary === "ready";
  const { busy } = setup;
  const titleId = useId();

  return (
    <section
      aria-labelledby={titleId}
      class={cn(
        "overflow-hidden rounded-2xl border bg-zinc-900/40",
        ready ? "border-emerald-500/25" : "border-zinc-800",
      )}
    >
      <div class={cn("flex flex-col gap-4 sm:flex-row sm:items-center", compact ? "p-4" : "p-5")}>
        <div class="flex min-w-0 flex-1 items-center gap-3">
          {compact ? null : (
            <div
              data-panel-icon=""
              class="grid size-10 shrink-0 place-items-center rounded-xl border border-zinc-800 bg-zinc-950 text-brand-400"
            >
              {ready ? (
                <ShieldCheck size={20} aria-hidden="true" />
              ) : (
                <MonitorCog size={20} aria-hidden="true" />
              )}
            </div>
          )}
          <div class="min-w-0">
            <h2
              id={titleId}
              class={cn("font-semibold text-zinc-50", compact ? "text-sm" : "text-base")}
            >
              {ready ? "Tudo pronto!" : "Preparar o computador"}
            </h2>
            <p class="text-sm text-zinc-400">{subtitle(setup, progress)}</p>
          </div>
        </div>
        {setup.summary === "needs-setup" ? (
          <Button
            variant="primary"
            disabled={busy}
            class={cn("w-full sm:w-auto", !compact && TALL_BUTTON_CLASS)}
            onClick={() => void setup.fixAll()}
          >
            {busy ? <Spinner /> : <WandSparkles size={16} aria-hidden="true" />}
            {busy ? "Preparando..." : "Corrigir e Instalar Tudo"}
          </Button>
        ) : null}
      </div>

      {ready ? null : <ProgressBar percent={progress.checking ? 0 : progress.percent} />}

      {progress.toolsPending && !progress.checking && os !== undefined ? (
        <div class="flex items-start gap-2 bg-zinc-950/60 px-4 py-2.5 text-xs text-zinc-400 sm:px-5">
          <ShieldCheck size={14} class="mt-px shrink-0 text-brand-400" aria-hidden="true" />
          {os === "linux" ? (
            <p>
              Durante a instalação, o sistema pode pedir a sua senha de usuário para instalar
              programas. Digite-a e confirme.
            </p>
          ) : (
            <p>
              Durante a instalação, o Windows pode perguntar se permite alterações no computador.
              Clique em <span class="font-medium text-zinc-200">“Sim”</span>.
            </p>
          )}
        </div>
      ) : null}

      <ul class="divide-y divide-zinc-800/70 border-t border-zinc-800/70">
        {setup.items.map((item) => (
          <RequirementRow
            key={item.req.id}
            item={item}
            busy={busy}
            wide={wide}
            onFix={() => void setup.fix(item.req.id)}
            onSwitch={() => void setup.switchAccount(item.req.id)}
            onDisconnect={() => void setup.disconnect(item.req.id)}
            onCheckAgain={() => void setup.checkAgain(item.req.id)}
          />
        ))}
      </ul>

      {!compact && !progress.checking ? (
        <div class="flex justify-end border-t border-zinc-800/70 px-4 py-2.5 sm:px-5">
          <button
            type="button"
            disabled={busy}
            class="inline-flex items-center gap-1.5 rounded-md text-xs text-zinc-500 transition-colors enabled:hover:text-zinc-300 disabled:cursor-not-allowed disabled:opacity-50"
            onClick={() => void setup.recheck()}
          >
            <RefreshCw size={12} aria-hidden="true" />
            Verificar de novo
          </button>
        </div>
      ) : null}
    </section>
  );
}

function ProgressBar({ percent }: { percent: number }) {
  return (
    <div
      role="progressbar"
      aria-label="Itens prontos"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
      class="h-1.5 bg-zinc-800"
    >
      <div
        class="h-full bg-linear-to-r from-brand-600 to-brand-400 transition-[width] duration-700"
        style={{ width: `${percent}%` }}
      />
    </div>
  );
}
