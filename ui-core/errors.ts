/**
 * The text of a caught failure: an Error gives its message, a string gives itself,
 * anything else its JSON text (falling back to String() when it has none).
 */
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (typeof e === "string") return e;
  try {
    const json = JSON.stringify(e);
    if (json !== undefined) return json;
  } catch {
    // Circular structures and BigInts have no JSON text.
  }
  return String(e);
}
