/** A repeated click of a double (or triple) click: its `detail` counts the clicks in a row. */
export function isRepeatClick(event: MouseEvent): boolean {
  return event.detail > 1;
}

/**
 * A double click acts once: the later clicks of the series are dropped with their default, so
 * that a form is not sent twice and a program is not started twice. Keyboard activations carry no
 * count and always pass.
 */
export function onePerDoubleClick<E extends MouseEvent>(
  handler?: (event: E) => void,
): (event: E) => void {
  return (event) => {
    if (isRepeatClick(event)) {
      event.preventDefault();
      return;
    }
    handler?.(event);
  };
}
