// The OperationError an operation rejected with; the test fails if it succeeded or failed otherwise.
import { expect } from "vitest";
import { OperationError } from "../operation-error";

export async function operationError(promise: Promise<unknown>): Promise<OperationError> {
  const error = await promise.then(
    () => null,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(OperationError);
  return error as OperationError;
}
