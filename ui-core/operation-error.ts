// A failed operation on the user's apps outside creation (deleting, bringing back): one
// finished Portuguese sentence, the tool's last lines for support, and, where the caller must
// tell the case apart, a code.
import { CreationError, isCreationError, type CreationAction } from "./creation-error";
import type { FailureReading } from "./classify";
import { errorText } from "./errors";

export type OperationErrorCode =
  /** The GitHub login may not delete repositories: it lacks the delete_repo permission. */
  | "delete-permission"
  /** gh uses a token from the environment (GH_TOKEN), which the app cannot widen. */
  | "token-from-environment"
  /** The permission was confirmed on GitHub's page with another account than gh's. */
  | "other-account"
  /** The repository belongs to another account than the signed-in one. */
  | "not-owner"
  /** The folder is linked to no Vercel project (.vercel/project.json is missing). */
  | "not-linked"
  /** The folder is linked to another Vercel project than the app's. */
  | "other-project"
  /** A folder of that name exists already and is not to be overwritten. */
  | "folder-exists";

export interface OperationErrorOptions {
  readonly details?: string;
  readonly code?: OperationErrorCode;
  readonly action?: CreationAction;
}

export class OperationError extends Error {
  override readonly name = "OperationError";
  /** Technical text for support; absent when there is nothing to show. */
  readonly details?: string;
  readonly code?: OperationErrorCode;
  /** What the user can do about it (set up a tool, connect an account). */
  readonly action?: CreationAction;

  constructor(message: string, options: OperationErrorOptions = {}) {
    super(message);
    if (options.details !== undefined && options.details.trim() !== "")
      this.details = options.details;
    if (options.code !== undefined) this.code = options.code;
    if (options.action !== undefined) this.action = options.action;
  }
}

/** An OperationError, also one that crossed a module copy. */
export function isOperationError(value: unknown): value is OperationError {
  return value instanceof Error && value.name === "OperationError";
}

/** The error of a failed run read against a table (see classify's readFailure). */
export function operationErrorOf(
  reading: FailureReading,
  code?: OperationErrorCode,
): OperationError {
  return new OperationError(reading.message, {
    details: reading.details,
    ...(code !== undefined && { code }),
    ...(reading.action !== undefined && { action: reading.action }),
  });
}

export const UNEXPECTED_OPERATION_FAILURE = "Aconteceu um erro inesperado. Tente novamente.";

/**
 * A failure as a step shows it: an OperationError as it is; anything else (a host service, an
 * unforeseen error) as the unexpected failure, with its text as details.
 */
export function toOperationError(failure: unknown): OperationError {
  if (isOperationError(failure)) return failure;
  return new OperationError(UNEXPECTED_OPERATION_FAILURE, { details: errorText(failure) });
}

/**
 * A failure as a step of a dialog shows it: the tool layer's own sentence (finished already)
 * with its remedy and the tool's lines, under `step`; anything unforeseen under `fallback`.
 */
export function stepFailure(failure: unknown, step: number, fallback: string): CreationError {
  if (isCreationError(failure) || isOperationError(failure)) {
    return new CreationError(step, failure.message, {
      ...(failure.action ? { action: failure.action } : {}),
      ...(failure.details !== undefined ? { details: failure.details } : {}),
    });
  }
  return new CreationError(step, fallback, { details: errorText(failure) });
}
