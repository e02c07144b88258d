import type { ComponentChildren } from "preact";
import type { CreationAction, CreationError } from "../../ui-core/creation-error";
import { Button } from "../ui/button";
import { CreationErrorPanel } from "./CreationErrorPanel";

export interface FailureViewOptions {
  error: CreationError;
  steps: readonly string[];
  /** A setup action runs: neither the remedy nor another try can start. */
  busy: boolean;
  preparing: boolean;
  onRemedy: (action: CreationAction) => void;
  onClose: () => void;
  onRetry: () => void;
}

/** A long piece of work that failed, as its dialog shows it: what failed, then close or try again. */
export function failureView(options: FailureViewOptions): {
  body: ComponentChildren;
  footer: ComponentChildren;
} {
  const { error, steps, busy, preparing, onRemedy, onClose, onRetry } = options;
  return {
    body: (
      <CreationErrorPanel
        error={error}
        steps={steps}
        busy={busy}
        preparing={preparing}
        onRemedy={onRemedy}
      />
    ),
    footer: (
      <>
        <Button variant="ghost" disabled={busy} onClick={onClose}>
          Fechar
        </Button>
        <Button variant="primary" disabled={busy} onClick={onRetry}>
          Tentar novamente
        </Button>
      </>
    ),
  };
}
