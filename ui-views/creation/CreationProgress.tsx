import { Check } from "lucide-preact";
import { CREATION_STEPS } from "../../ui-core/pipeline";
import { cn } from "../ui/cn";
import { DIALOG_FOCUS_PROPS } from "../ui/dialog";
import { Spinner } from "../ui/spinner";

export const STEP_COUNT = CREATION_STEPS.length;

/** The bar's fill: the middle of the running step, or full once past the last step. */
export function creationPercentage(step: number, count: number = STEP_COUNT): number {
  if (step > count) return 100;
  return Math.round(((step - 0.5) / count) * 100);
}

export type StepState = "done" | "active" | "pending";

function stepState(index: number, step: number): StepState {
  if (index < step) return "done";
  return index === step ? "active" : "pending";
}

const BADGE_LOOK = {
  done: "border-emerald-500/40 bg-emerald-500/10 text-emerald-400",
  active: "border-brand-500/40 bg-brand-500/10 text-brand-400",
  pending: "border-zinc-800 bg-zinc-900 text-zinc-600",
} as const satisfies Record<StepState, string>;

const LABEL_LOOK = {
  done: "text-zinc-500",
  active: "font-medium text-zinc-50",
  pending: "text-zinc-600",
} as const satisfies Record<StepState, string>;

export interface CreationProgressProps {
  /** The running step (from 1), or anything past the last once the work is finished. */
  step: number;
  /** What happens now; shown under the running step. */
  detail: string;
  /** The steps shown; the creation's by default (publishing has its own). */
  steps?: readonly string[];
  /** The heading once every step is done. */
  doneLabel?: string;
}

/** What the live region reads: the running step, not every line of its detail. */
export function stepAnnouncement(step: number, steps: readonly string[] = CREATION_STEPS): string {
  const label = steps[step - 1];
  return label ? `Etapa ${step} de ${steps.length}: ${label}` : "";
}

/** The steps of a long piece of work with a progress bar; each new step is announced politely. */
export function CreationProgress({
  step,
  detail,
  steps = CREATION_STEPS,
  doneLabel = "Projeto criado com sucesso!",
}: CreationProgressProps) {
  const count = steps.length;
  const finished = step > count;
  const percentage = creationPercentage(step, count);
  return (
    <div {...DIALOG_FOCUS_PROPS} class="flex flex-col gap-4 outline-none">
      <span aria-live="polite" class="sr-only">
        {stepAnnouncement(step, steps)}
      </span>
      <div class="flex flex-col gap-2">
        <div class="flex items-baseline justify-between gap-3">
          <p class="text-sm font-medium text-zinc-100">
            {finished ? doneLabel : `Etapa ${step}/${count}`}
          </p>
          <span class="font-mono text-xs text-zinc-400">{percentage}%</span>
        </div>
        <div
          role="progressbar"
          aria-label="Progresso da criação"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percentage}
          class="h-1.5 overflow-hidden rounded-full bg-zinc-800"
        >
          <div
            class={cn(
              "h-full rounded-full transition-[width] duration-700 ease-[cubic-bezier(0,0,.2,1)]",
              finished ? "bg-emerald-500" : "bg-linear-to-r from-brand-600 to-brand-400",
            )}
            style={{ width: `${percentage}%` }}
          />
        </div>
      </div>
      <ol class="flex flex-col gap-2.5">
        {steps.map((label, position) => {
          const index = position + 1;
          const state = stepState(index, step);
          return (
            <li key={label} data-state={state} class="flex flex-col gap-1">
              <div class="flex items-center gap-2.5">
                <span
                  aria-hidden="true"
                  class={cn(
                    "grid size-5 shrink-0 place-items-center rounded-full border",
                    BADGE_LOOK[state],
                  )}
                >
                  {state === "done" ? (
                    <Check size={12} strokeWidth={3} />
                  ) : state === "active" ? (
                    <Spinner size={12} />
                  ) : (
                    <span class="text-[10px] font-semibold">{index}</span>
                  )}
                </span>
                <span class={cn("min-w-0 text-sm", LABEL_LOOK[state])}>
                  <span class="mr-1.5 font-mono text-xs opacity-70">
                    {index}/{count}
                  </span>
                  {label}
                </span>
              </div>
              {state === "active" && detail !== "" ? (
                <p class="truncate pl-7.5 font-mono text-xs text-zinc-500" title={detail}>
                  {detail}
                </p>
              ) : null}
            </li>
          );
        })}
      </ol>
    </div>
  );
}
