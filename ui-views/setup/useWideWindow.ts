import { useEffect, useState } from "preact/hooks";

/** Windows at least this wide get rows instead of stacks and the long button labels. */
export const WIDE_WINDOW_QUERY = "(min-width: 40rem)";

function isWide(): boolean {
  // Without media queries (an old or embedded renderer) the long labels are the safer choice.
  if (typeof window === "undefined" || typeof window.matchMedia !== "function") return true;
  return window.matchMedia(WIDE_WINDOW_QUERY).matches;
}

/** Whether the window is at least 40rem wide; follows resizes. */
export function useWideWindow(): boolean {
  const [wide, setWide] = useState(isWide);
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(WIDE_WINDOW_QUERY);
    const update = () => setWide(query.matches);
    update();
    query.addEventListener("change", update);
    return () => query.removeEventListener("change", update);
  }, []);
  return wide;
}
