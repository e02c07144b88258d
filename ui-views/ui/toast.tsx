import type { ComponentChildren } from "preact";
import { createContext } from "preact";
import { useCallback, useContext, useEffect, useRef, useState } from "preact/hooks";
import { CircleAlert, CircleCheck, Info, X } from "lucide-preact";
import { cn } from "./cn";
import { LIVE_REGION_PROPS, useLayerOpen } from "./layers";

export type ToastTone = "success" | "error" | "info";

export interface ToastAction {
  readonly label: string;
  readonly run: () => void;
}

export interface ToastInput {
  tone: ToastTone;
  title: string;
  description?: string;
  /** One button (such as "Desfazer"); pressing it runs the action and closes the toast. */
  action?: ToastAction;
}

export interface ToastRecord extends ToastInput {
  id: number;
}

export type ShowToast = (toast: ToastInput) => void;

/** How many toasts stand on screen at most. */
export const TOAST_LIMIT = 4;

export const TOAST_DURATION_MS = {
  success: 5000,
  error: 9000,
  info: 5000,
} as const satisfies Record<ToastTone, number>;

/** A toast that offers an action stays longer: the user has to read it and reach the button. */
export const ACTION_TOAST_DURATION_MS = 10000;

const TOAST_LOOK = {
  success: { icon: CircleCheck, iconClass: "text-emerald-400", border: "border-emerald-500/30" },
  error: { icon: CircleAlert, iconClass: "text-red-400", border: "border-red-500/30" },
  info: { icon: Info, iconClass: "text-zinc-400", border: "border-zinc-700" },
} as const satisfies Record<ToastTone, unknown>;

// Ids are never reused while the page lives, even across providers.
let nextToastId = 1;

const ToastContext = createContext<ShowToast | null>(null);

/** Holds the toast list for everything inside it and draws the toasts above every dialog. */
export function ToastProvider({ children }: { children?: ComponentChildren }) {
  const [toasts, setToasts] = useState<readonly ToastRecord[]>([]);
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());

  const dismiss = useCallback((id: number) => {
    const timer = timers.current.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.current.delete(id);
    setToasts((list) => list.filter((toast) => toast.id !== id));
  }, []);

  const show = useCallback<ShowToast>(
    (input) => {
      const toast: ToastRecord = { ...input, id: nextToastId++ };
      setToasts((list) => [...list.slice(-(TOAST_LIMIT - 1)), toast]);
      timers.current.set(
        toast.id,
        setTimeout(
          () => dismiss(toast.id),
          toast.action ? ACTION_TOAST_DURATION_MS : TOAST_DURATION_MS[toast.tone],
        ),
      );
    },
    [dismiss],
  );

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending.values()) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  return (
    <ToastContext.Provider value={show}>
      {children}
      <div
        aria-live="polite"
        {...LIVE_REGION_PROPS}
        class="pointer-events-none fixed inset-x-0 bottom-0 z-[60] flex flex-col items-center gap-2 p-4 sm:items-end"
      >
        {toasts.map((toast) => (
          <ToastItem key={toast.id} toast={toast} onClose={() => dismiss(toast.id)} />
        ))}
      </div>
    </ToastContext.Provider>
  );
}

function ToastItem({ toast, onClose }: { toast: ToastRecord; onClose: () => void }) {
  // Toasts stay live above an open dialog, but the keyboard stays inside the dialog.
  const layerOpen = useLayerOpen();
  const look = TOAST_LOOK[toast.tone];
  const Icon = look.icon;
  return (
    <div
      role={toast.tone === "error" ? "alert" : "status"}
      class={cn(
        "pointer-events-auto flex w-full max-w-sm animate-pop-in items-start gap-3 rounded-xl border bg-zinc-900/90 p-3.5 shadow-lg backdrop-blur-sm",
        look.border,
      )}
    >
      <Icon size={18} class={cn("mt-0.5 shrink-0", look.iconClass)} aria-hidden="true" />
      <div class="min-w-0 flex-1">
        <p class="text-sm font-medium text-zinc-50">{toast.title}</p>
        {toast.description ? (
          <p class="mt-0.5 text-xs break-words text-zinc-400">{toast.description}</p>
        ) : null}
      </div>
      {toast.action ? (
        <button
          type="button"
          data-toast-action
          tabIndex={layerOpen ? -1 : undefined}
          class="shrink-0 rounded-md px-2 py-1 text-xs font-medium text-brand-400 transition-colors hover:bg-zinc-800 hover:text-brand-300"
          onClick={() => {
            onClose();
            toast.action?.run();
          }}
        >
          {toast.action.label}
        </button>
      ) : null}
      <button
        type="button"
        aria-label="Fechar notificação"
        tabIndex={layerOpen ? -1 : undefined}
        class="grid size-6 shrink-0 place-items-center rounded-md text-zinc-500 transition-colors hover:bg-zinc-800 hover:text-zinc-200"
        onClick={onClose}
      >
        <X size={14} aria-hidden="true" />
      </button>
    </div>
  );
}

/** The operation that shows a toast. Only valid inside `ToastProvider`. */
export function useToast(): ShowToast {
  const show = useContext(ToastContext);
  if (!show) throw new Error("useToast precisa estar dentro de <ToastProvider>.");
  return show;
}
