// The modal layers open on the page, bottom first. Only the top one takes input: every other
// part of the document is made inert, except the live regions, which must keep speaking.
import { useEffect, useState } from "preact/hooks";

/** Props that mark a live region: it stays outside the inert page while a dialog is open. */
export const LIVE_REGION_PROPS = { "data-live-region": "" } as const;
const LIVE_REGIONS = "[data-live-region]";

interface Layer {
  /** The layer's outermost element: backdrop and panel. */
  readonly root: HTMLElement;
  /** Where focus goes when the layer gets it back. */
  readonly panel: HTMLElement;
}

const stack: Layer[] = [];
/** Only the elements made inert here are released here. */
const madeInert = new Set<Element>();
const listeners = new Set<() => void>();

function inertAllBut(keep: readonly Element[]): void {
  const visit = (parent: Element) => {
    for (const child of Array.from(parent.children)) {
      if (keep.includes(child)) continue;
      if (keep.some((kept) => child.contains(kept))) visit(child);
      else if (!child.hasAttribute("inert")) {
        child.setAttribute("inert", "");
        madeInert.add(child);
      }
    }
  };
  visit(document.body);
}

function update(): void {
  for (const element of madeInert) element.removeAttribute("inert");
  madeInert.clear();
  const top = stack.at(-1);
  if (top) {
    inertAllBut([top.root, ...document.querySelectorAll(LIVE_REGIONS)]);
  }
  for (const listener of listeners) listener();
}

/**
 * Puts a layer on top. The returned function takes it off, wherever it stands by then, and tells
 * whether it was the top layer (the one holding the keyboard).
 */
export function pushLayer(root: HTMLElement, panel: HTMLElement): () => boolean {
  const layer: Layer = { root, panel };
  stack.push(layer);
  update();
  return () => {
    const index = stack.indexOf(layer);
    if (index < 0) return false;
    stack.splice(index, 1);
    update();
    return index === stack.length;
  };
}

/** The panel of the top layer, if any. */
export function topLayerPanel(): HTMLElement | null {
  return stack.at(-1)?.panel ?? null;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** True while any modal layer is open. */
export function useLayerOpen(): boolean {
  const [open, setOpen] = useState(() => stack.length > 0);
  useEffect(() => {
    const read = () => setOpen(stack.length > 0);
    read();
    return subscribe(read);
  }, []);
  return open;
}
