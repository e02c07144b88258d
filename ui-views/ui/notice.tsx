import type { ComponentChildren } from "preact";
import { Check, CircleAlert, LoaderCircle, TriangleAlert } from "lucide-preact";
import { cn } from "./cn";

export type NoticeTone = "info" | "warning" | "success" | "error";

export const NOTICE_TONES = {
  info: {
    icon: LoaderCircle,
    box: "border-zinc-800 bg-zinc-900/40 text-zinc-300",
    iconClass: "animate-spin text-zinc-400",
  },
  warning: {
    icon: TriangleAlert,
    box: "border-amber-500/30 bg-amber-500/10 text-amber-200",
    iconClass: "text-amber-400",
  },
  success: {
    icon: Check,
    box: "border-emerald-500/30 bg-emerald-500/10 text-emerald-200",
    iconClass: "text-emerald-400",
  },
  error: {
    icon: CircleAlert,
    box: "border-red-500/30 bg-red-500/10 text-red-300",
    iconClass: "text-red-400",
  },
} as const satisfies Record<NoticeTone, unknown>;

export interface NoticeProps {
  tone: NoticeTone;
  children: ComponentChildren;
  /** A control shown at the right of the message (e.g. a small button). */
  action?: ComponentChildren;
  class?: string;
}

/** A rounded, tinted block with the tone's icon and a message. */
export function Notice({ tone, children, action, class: extra }: NoticeProps) {
  const look = NOTICE_TONES[tone];
  const Icon = look.icon;
  return (
    <div
      data-tone={tone}
      class={cn("flex items-start gap-2.5 rounded-xl border px-3.5 py-3 text-sm", look.box, extra)}
    >
      <Icon size={16} class={cn("mt-0.5 shrink-0", look.iconClass)} aria-hidden="true" />
      <div class="min-w-0 flex-1">{children}</div>
      {action ? <div class="shrink-0 self-center">{action}</div> : null}
    </div>
  );
}
