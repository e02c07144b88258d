/** A key pressed to end or cancel an accent or an input-method composition is not a command. */
export function isCompositionKey(event: KeyboardEvent): boolean {
  // WebKit sends the key that ends a composition with code 229 and without the composing flag.
  return event.isComposing || event.keyCode === 229;
}
