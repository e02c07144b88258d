// Mouse clicks as a user makes them: a press, a release and the click, each carrying its place
// in a series of quick clicks (2 for the second click of a double click).
import { fireEvent } from "@testing-library/preact";

export function mouseClick(element: Element, count = 1): void {
  fireEvent.pointerDown(element, { button: 0 });
  fireEvent.mouseDown(element, { button: 0, detail: count });
  fireEvent.pointerUp(element, { button: 0 });
  fireEvent.mouseUp(element, { button: 0, detail: count });
  fireEvent.click(element, { button: 0, detail: count });
}

/** Two quick clicks on one element. */
export function doubleClick(element: Element): void {
  mouseClick(element, 1);
  mouseClick(element, 2);
  fireEvent.dblClick(element, { button: 0, detail: 2 });
}

/** The backdrop of the open dialog that holds `within`, or of the last one opened. */
export function backdropOf(within?: Element): HTMLElement {
  const scope = within?.parentElement ?? document;
  const found = [...scope.querySelectorAll<HTMLElement>("[data-modal-backdrop]")].at(-1);
  if (!found) throw new Error("no backdrop");
  return found;
}
