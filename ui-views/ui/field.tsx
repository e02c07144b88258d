import type { ComponentChildren } from "preact";
import { cn } from "./cn";

export interface FieldProps {
  label: ComponentChildren;
  /** Id of the control the label belongs to. */
  htmlFor: string;
  children: ComponentChildren;
  hint?: ComponentChildren;
  error?: ComponentChildren;
  class?: string;
}

/** The id of the line under a field (its error or hint), for the control's `aria-describedby`. */
export function fieldMessageId(htmlFor: string): string {
  return `${htmlFor}-message`;
}

/** A label, its control, then the error line in red or, without an error, the hint. */
export function Field({ label, htmlFor, children, hint, error, class: extra }: FieldProps) {
  const hasError = error !== undefined && error !== null && error !== false && error !== "";
  const hasHint = hint !== undefined && hint !== null && hint !== false && hint !== "";
  return (
    <div class={cn("flex flex-col gap-1.5", extra)}>
      <label for={htmlFor} class="text-sm font-medium text-zinc-200">
        {label}
      </label>
      {children}
      {hasError ? (
        <p id={fieldMessageId(htmlFor)} class="text-xs text-red-300">
          {error}
        </p>
      ) : hasHint ? (
        <div id={fieldMessageId(htmlFor)} class="text-xs text-zinc-500">
          {hint}
        </div>
      ) : null}
    </div>
  );
}
