import type { ComponentChildren } from "preact";
import { useEffect, useId, useLayoutEffect, useRef } from "preact/hooks";
import { X } from "lucide-preact";
import { Button } from "./button";
import { cn } from "./cn";
import { isCompositionKey } from "./composition";
import { pushLayer, topLayerPanel } from "./layers";
import { isRepeatClick } from "./single-click";

/** Panel widths from 40 rem up; below that the panel is a full-width sheet. */
export const DIALOG_WIDTHS = {
  md: "sm:max-w-md",
  lg: "sm:max-w-lg",
  xl: "sm:max-w-xl",
} as const;

export type DialogWidth = keyof typeof DIALOG_WIDTHS;

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title: ComponentChildren;
  description?: ComponentChildren;
  icon?: ComponentChildren;
  /** When false, Escape and the backdrop do nothing and there is no close button. */
  dismissible?: boolean;
  /** 28 rem by default; `lg` is 32 rem, `xl` 36 rem. */
  width?: DialogWidth;
  children?: ComponentChildren;
  footer?: ComponentChildren;
  /** Extra classes for the panel. */
  class?: string;
  /**
   * The phase of the dialog's content (form, progress, error...). When it changes, focus moves to
   * the new content: the element given `DIALOG_FOCUS_PROPS`, else the first field.
   */
  phase?: string;
  /** Where focus goes on closing when the element that opened the dialog is gone. */
  returnFocus?: () => HTMLElement | null | undefined;
}

/** Props for the element of a dialog's body that takes focus when the dialog's phase changes. */
export const DIALOG_FOCUS_PROPS = { "data-dialog-focus": "", tabIndex: -1 } as const;
const DIALOG_FOCUS = "[data-dialog-focus]";

/** The modal dialog frame. Nothing of it exists while closed; each opening starts afresh. */
export function Modal(props: ModalProps) {
  if (!props.open) return null;
  return <ModalFrame {...props} />;
}

const FIRST_FIELD = "input, textarea, select";

/** Focuses `element` if it can take focus now; tells whether it did. */
function focusOn(element: HTMLElement | null | undefined): boolean {
  if (!element?.isConnected) return false;
  element.focus();
  return document.activeElement === element;
}

/** Focus on opening: the first field, else the panel itself. */
function focusStart(panel: HTMLElement): void {
  if (!focusOn(panel.querySelector<HTMLElement>(FIRST_FIELD))) panel.focus();
}

function ModalFrame({
  onClose,
  title,
  description,
  icon,
  dismissible = true,
  width = "md",
  children,
  footer,
  class: extra,
  phase,
  returnFocus,
}: ModalProps) {
  const root = useRef<HTMLDivElement>(null);
  const backdrop = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const descriptionId = useId();
  // Whether the last press in this layer was on the backdrop; a click counts only when it was.
  const pressedOnBackdrop = useRef(false);

  // The handlers below read the latest props without re-subscribing on every render.
  const latest = useRef({ onClose, dismissible, returnFocus });
  latest.current = { onClose, dismissible, returnFocus };

  // Layout effect: the element that had focus is read before anything else can move it.
  useLayoutEffect(() => {
    const opener = document.activeElement as HTMLElement | null;
    const node = panel.current;
    const layer = root.current;
    if (!node || !layer) return;
    const popLayer = pushLayer(layer, node);
    focusStart(node);
    return () => {
      // A dialog that closes under another one leaves the keyboard where it is.
      if (!popLayer()) return;
      // The page behind is live again, so the opener can take focus back if it is still there.
      if (opener !== document.body && focusOn(opener)) return;
      const below = topLayerPanel();
      if (below) focusStart(below);
      else focusOn(latest.current.returnFocus?.());
    };
  }, []);

  const phaseShown = useRef(false);
  useLayoutEffect(() => {
    const node = panel.current;
    if (!phaseShown.current || !node) {
      phaseShown.current = true;
      return;
    }
    if (!focusOn(node.querySelector<HTMLElement>(DIALOG_FOCUS))) focusStart(node);
  }, [phase]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || !latest.current.dismissible) return;
      // Escape during a composition cancels the accent being typed, not the dialog.
      if (isCompositionKey(event)) return;
      const dialogs = document.querySelectorAll('[role="dialog"]');
      // Only the upper dialog answers, so two open dialogs close one at a time.
      if (dialogs[dialogs.length - 1] !== panel.current) return;
      event.preventDefault();
      latest.current.onClose();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  const onLayerPress = (event: PointerEvent) => {
    pressedOnBackdrop.current = event.target === backdrop.current;
  };
  // A press on the backdrop would take focus out of the dialog to the page's body.
  const keepFocus = (event: MouseEvent) => event.preventDefault();
  const onBackdropClick = (event: MouseEvent) => {
    const pressed = pressedOnBackdrop.current;
    pressedOnBackdrop.current = false;
    // The second click of a double click that opened this dialog lands here: it is not a request
    // to close, nor is a press that began in the panel (selecting text) and ended out here.
    if (!pressed || isRepeatClick(event)) return;
    if (latest.current.dismissible) latest.current.onClose();
  };

  return (
    <div
      ref={root}
      class="fixed inset-0 z-50 flex items-end justify-center sm:items-center sm:p-4"
      onPointerDown={onLayerPress}
    >
      <div
        ref={backdrop}
        data-modal-backdrop=""
        aria-hidden="true"
        class="absolute inset-0 animate-fade-in bg-black/70 backdrop-blur-sm"
        onMouseDown={keepFocus}
        onClick={onBackdropClick}
      />
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={description ? descriptionId : undefined}
        tabIndex={-1}
        class={cn(
          "relative flex max-h-[92vh] w-full animate-pop-in flex-col overflow-hidden rounded-t-2xl border border-zinc-800 bg-zinc-950 shadow-lg shadow-black/60 outline-none sm:rounded-2xl",
          DIALOG_WIDTHS[width],
          extra,
        )}
      >
        <div class="flex shrink-0 items-start gap-3 px-5 pt-5 pb-4">
          {icon ? (
            <div class="grid size-9 shrink-0 place-items-center rounded-lg border border-zinc-800 bg-zinc-900 text-zinc-300">
              {icon}
            </div>
          ) : null}
          <div class="min-w-0 flex-1">
            <h2 id={titleId} class="text-base font-semibold text-zinc-50">
              {title}
            </h2>
            {description ? (
              <p id={descriptionId} class="mt-1 text-sm text-zinc-400">
                {description}
              </p>
            ) : null}
          </div>
          {dismissible ? (
            <Button
              variant="ghost"
              size="sm"
              class="-mt-1 -mr-2 w-8 px-0!"
              aria-label="Fechar"
              onClick={() => latest.current.onClose()}
            >
              <X size={16} aria-hidden="true" />
            </Button>
          ) : null}
        </div>
        <div class="min-h-0 flex-1 overflow-y-auto px-5 pb-5">{children}</div>
        {footer ? (
          <div class="flex shrink-0 flex-col-reverse gap-2 border-t border-zinc-800 px-5 py-4 sm:flex-row sm:justify-end">
            {footer}
          </div>
        ) : null}
      </div>
    </div>
  );
}
