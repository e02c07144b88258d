import { Check, RefreshCw, Sparkles } from "lucide-preact";
import type { Requirement, RequirementState } from "../../ui-core/setup/requirements";
import { Button } from "../ui/button";
import { Spinner } from "../ui/spinner";

export interface StatusControlProps {
  req: Requirement;
  state: RequirementState;
  busy: boolean;
  wide: boolean;
  onFix: () => void;
}

/** The label of the fix button: the long one on wide windows, one short word on narrow ones. */
export function fixLabel(req: Requirement, failed: boolean, wide: boolean): string {
  if (failed) return wide ? "Tentar de novo" : "Tentar";
  if (wide) return req.actionLabel;
  return req.kind === "account" ? "Conectar" : "Instalar";
}

/** What stands at the right of a requirement row: a spinner, the ok pill or the fix button. */
export function StatusControl({ req, state, busy, wide, onFix }: StatusControlProps) {
  switch (state.status) {
    case "checking":
      return <Spinner label="Verificando" class="text-zinc-500" />;
    case "working":
      return <Spinner class="text-brand-400" />;
    case "ok":
      return (
        <span class="inline-flex shrink-0 items-center gap-1 rounded-full border border-emerald-500/30 bg-emerald-500/10 px-2.5 py-1 text-xs font-medium text-emerald-400">
          <Check size={12} strokeWidth={2.5} aria-hidden="true" />
          {req.kind === "account" ? "Conectado" : "Instalado"}
        </span>
      );
    case "missing":
    case "error": {
      const failed = state.status === "error";
      const Icon = failed ? RefreshCw : Sparkles;
      return (
        <Button size="sm" disabled={busy} onClick={onFix}>
          <Icon size={14} aria-hidden="true" />
          {fixLabel(req, failed, wide)}
        </Button>
      );
    }
  }
}
