import type { CreationAction, CreationError } from "../../ui-core/creation-error";
import { CREATION_STEPS } from "../../ui-core/pipeline";
import { DIALOG_FOCUS_PROPS } from "../ui/dialog";
import { TechnicalDetails } from "../ui/details";
import { RemedyButton } from "./RemedyButton";
/** "Não deu certo na etapa 4 de 5 (conectando com a vercel e gerando link)." */
export function failedStepLine(step: number, steps: readonly string[] = CREATION_STEPS): string {
  const label: string | undefined = steps[step - 1];
  const named = label ? ` (${label.replace(/\.\.\.$/, "").toLowerCase()})` : "";
  return `Não deu certo na etapa ${step} de ${steps.length}${named}.`;
}

export interface CreationErrorPanelProps {
  error: CreationError;
  /** The steps the error's number refers to; the creation's by default. */
  steps?: readonly string[];
  /** A setup action runs, so the remedy cannot start another. */
  busy: boolean;
  /** The remedy's request to fix the build is being prepared. */
  preparing?: boolean;
  onRemedy: (action: CreationAction) => void;
}

/** What failed, what to do about it, and the technical text for support. */
export function CreationErrorPanel({
  error,
  steps,
  busy,
  preparing,
  onRemedy,
}: CreationErrorPanelProps) {
  const details = error.details ?? "";
  return (
    <div
      role="alert"
      {...DIALOG_FOCUS_PROPS}
      class="flex flex-col gap-3 rounded-xl border border-red-500/30 bg-red-500/10 p-4 outline-none"
    >
      <div class="flex flex-col gap-1">
        <p class="text-sm font-medium text-red-200">{failedStepLine(error.step, steps)}</p>
        <p class="text-sm text-red-300">{error.message}</p>
      </div>
      <div class="flex flex-wrap items-center gap-x-3 gap-y-2">
        {error.action ? (
          <RemedyButton
            action={error.action}
            busy={busy}
            preparing={preparing}
            onClick={onRemedy}
          />
        ) : null}
        <p class="text-xs text-zinc-400">
          {error.action ? "Depois, clique em “Tentar novamente”." : "Clique em “Tentar novamente”."}
          {" O que já foi feito é reaproveitado."}
        </p>
      </div>
      {details.trim() !== "" ? <TechnicalDetails text={details} maxHeight="10rem" /> : null}
    </div>
  );
}
