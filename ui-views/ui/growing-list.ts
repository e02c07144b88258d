import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import type { RefObject, TargetedFocusEvent } from "preact";

/** Items built at first, and added each time the end of the built ones comes near. */
export const GROWING_LIST_BATCH = 4;

// How far below the window the end of the built items is noticed: a little, so that the first
// batch fills a window of the default size (two rows of cards, the second cut by its edge)
// without building a third row no one sees.
const NEAR_END_MARGIN = "0px 0px 48px 0px";

export interface GrowingList {
  /** How many of the list's first items to build. */
  readonly shown: number;
  /** An empty element placed right after the built items; its coming near the window builds more. */
  readonly end: RefObject<HTMLDivElement | null>;
  /** For the list's element: focus reaching its last item builds more, so Tab never runs out. */
  readonly onFocusIn: (event: TargetedFocusEvent<HTMLElement>) => void;
}

/**
 * A long list built a batch at a time as the user scrolls or tabs towards its end. Items far
 * below the window would cost the page's process memory for as long as the app stays open
 * (their elements, styles, boxes and script objects) without being seen. Items added to the
 * list later are built at once, so that nothing already built leaves the page.
 */
export function useGrowingList(total: number, batch = GROWING_LIST_BATCH): GrowingList {
  const [built, setBuilt] = useState(() => ({ total, shown: Math.min(total, batch) }));
  const end = useRef<HTMLDivElement>(null);
  let { shown } = built;
  if (built.total !== total) {
    // Items come in at the front: those already built stay, the new ones are built too.
    shown = Math.min(total, total > built.total ? shown + total - built.total : shown);
    setBuilt({ total, shown });
  }
  const complete = shown >= total;
  const grow = useCallback(
    () => setBuilt((now) => ({ ...now, shown: Math.min(now.total, now.shown + batch) })),
    [batch],
  );

  useEffect(() => {
    if (complete) return;
    const target = end.current;
    // Without a way to notice the end (or its element), everything is built.
    if (typeof IntersectionObserver === "undefined" || !target) {
      setBuilt((now) => ({ ...now, shown: now.total }));
      return;
    }
    // A new observer reports at once whether the end is near; so batches follow one another
    // until the window is filled, whatever its size.
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) grow();
      },
      { rootMargin: NEAR_END_MARGIN },
    );
    observer.observe(target);
    return () => observer.disconnect();
  }, [shown, complete, grow]);

  const onFocusIn = useCallback(
    (event: TargetedFocusEvent<HTMLElement>) => {
      const last = event.currentTarget.lastElementChild;
      if (!complete && last && event.target instanceof Node && last.contains(event.target)) grow();
    },
    [complete, grow],
  );

  return { shown, end, onFocusIn };
}
