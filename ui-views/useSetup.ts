import { useEffect, useReducer } from "preact/hooks";
import type { SetupController } from "../ui-core/setup/controller";

/** Re-renders the calling component after every change the controller publishes. */
export function useSetup(controller: SetupController): SetupController {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const renderedVersion = controller.version;
  useEffect(() => {
    const unsubscribe = controller.subscribe(() => rerender(0));
    // A change published between this render and the subscription would otherwise go unseen.
    if (controller.version !== renderedVersion) rerender(0);
    return unsubscribe;
  }, [controller]);
  return controller;
}
