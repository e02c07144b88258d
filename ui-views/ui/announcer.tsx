// Sentences read out by assistive technology without being shown, for news that has no place
// on screen when it happens: a creation that succeeded as its dialog closes, a card action that failed.
import { useEffect, useState } from "preact/hooks";
import { LIVE_REGION_PROPS } from "./layers";

export type Politeness = "polite" | "assertive";

interface Announcement {
  readonly id: number;
  readonly text: string;
}

const latest: Record<Politeness, Announcement | null> = { polite: null, assertive: null };
const listeners = new Set<() => void>();
let nextId = 1;

/** Reads `text` out: politely after what is being read, or at once when assertive. */
export function announce(text: string, politeness: Politeness = "polite"): void {
  latest[politeness] = { id: nextId++, text };
  for (const listener of listeners) listener();
}

/** The two hidden live regions; drawn once, near the end of the page. */
export function LiveAnnouncer() {
  const [, setVersion] = useState(0);
  useEffect(() => {
    const listener = () => setVersion((n) => n + 1);
    listeners.add(listener);
    return () => void listeners.delete(listener);
  }, []);
  return (
    <div class="sr-only" {...LIVE_REGION_PROPS}>
      {(["polite", "assertive"] as const).map((politeness) => {
        const message = latest[politeness];
        return (
          <div key={politeness} aria-live={politeness} aria-atomic="true">
            {/* A new node per message, so the same sentence twice is read twice. */}
            {message ? <span key={message.id}>{message.text}</span> : null}
          </div>
        );
      })}
    </div>
  );
}
