// A failed project creation, as the new-project dialog shows it: the step the user
// sees, one Portuguese sentence, an optional remedy and the tool's last lines.
import { errorText } from "./errors";

/** Requirement ids that a creation failure can point the user to. */
export type CreationRequirementId = "gh" | "git" | "github-auth" | "vercel" | "vercel-auth";

export type CreationAction =
  | { readonly kind: "setup"; readonly id: CreationRequirementId }
  | { readonly kind: "settings" }
  | { readonly kind: "reconnect"; readonly id: CreationRequirementId }
  // A build that failed on Vercel: Claude Code opens in the folder with the failure to fix.
  | { readonly kind: "fix-build" };

export interface CreationErrorOptions {
  action?: CreationAction;
  /** Technical text for support; empty or absent means there is nothing to show. */
  details?: string;
  /** The failure is the name itself: nothing was made, and another name is the way on. */
  nameTaken?: true;
}

export class CreationError extends Error {
  override readonly name = "CreationError";
  /** The user-visible step, 1 to 5. */
  readonly step: number;
  readonly action?: CreationAction;
  readonly details?: string;
  readonly nameTaken?: true;

  constructor(step: number, message: string, options: CreationErrorOptions = {}) {
    super(message);
    this.step = step;
    if (options.action !== undefined) this.action = options.action;
    if (options.details !== undefined) this.details = options.details;
    if (options.nameTaken) this.nameTaken = true;
  }
}

/** A CreationError, also one that crossed a module copy: named so and carrying its step. */
export function isCreationError(value: unknown): value is CreationError {
  return (
    value instanceof Error &&
    value.name === "CreationError" &&
    typeof (value as { step?: unknown }).step === "number"
  );
}

export const UNEXPECTED_CREATION_FAILURE = "Aconteceu um erro inesperado. Tente novamente.";

/**
 * A creation failure as the dialog shows it: a CreationError as it is; anything else (storage,
 * path or file service, an unforeseen error) under `step`, with its text as details.
 */
export function toCreationError(failure: unknown, step: number): CreationError {
  if (isCreationError(failure)) return failure;
  return new CreationError(step, UNEXPECTED_CREATION_FAILURE, { details: errorText(failure) });
}
