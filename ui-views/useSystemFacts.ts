import { useEffect, useState } from "preact/hooks";
import { knownSystemFacts, systemFacts, type SystemFacts } from "../ui-core/system";

/** The system's facts; null until the host has answered (nothing system-specific shows then). */
export function useSystemFacts(): SystemFacts | null {
  const [facts, setFacts] = useState(knownSystemFacts);
  useEffect(() => {
    if (facts) return;
    let live = true;
    void systemFacts().then((answer) => {
      if (live) setFacts(answer);
    });
    return () => {
      live = false;
    };
  }, [facts]);
  return facts;
}
