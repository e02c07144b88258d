// The "Pedir ao Claude Code para corrigir" buttons (card, versions, failure panels) as the
// views show them: the same words, and the same waiting state while the core prepares the request.
import { useLayoutEffect, useState } from "preact/hooks";
import { Wrench } from "lucide-preact";
import {
  FIX_BUILD_LABEL,
  FIX_BUILD_PREPARING,
  isFixingBuild,
  onFixingBuildChange,
} from "../ui-core/build-fix";
import { Spinner } from "./ui/spinner";

/** Whether a request to fix this app's build is being prepared, wherever it was asked. */
export function useFixingBuild(folder: string | null): boolean {
  const [fixing, setFixing] = useState(() => folder !== null && isFixingBuild(folder));
  // Subscribed before the browser paints, so that no click can fall between render and subscription.
  useLayoutEffect(() => {
    if (folder === null) {
      setFixing(false);
      return;
    }
    const update = () => setFixing(isFixingBuild(folder));
    update();
    return onFixingBuildChange(update);
  }, [folder]);
  return fixing;
}

/** The button's icon and words: a spinner and "Preparando..." while the request is prepared. */
export function FixBuildContent({ preparing, size = 14 }: { preparing: boolean; size?: number }) {
  return preparing ? (
    <>
      <Spinner size={size} />
      {FIX_BUILD_PREPARING}
    </>
  ) : (
    <>
      <Wrench size={size} aria-hidden="true" />
      {FIX_BUILD_LABEL}
    </>
  );
}
