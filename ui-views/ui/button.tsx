import type { ButtonHTMLAttributes } from "preact";
import { cn } from "./cn";
import { onePerDoubleClick } from "./single-click";

export const BUTTON_VARIANTS = {
  primary:
    "bg-zinc-50 text-zinc-950 shadow-sm enabled:hover:bg-white disabled:bg-zinc-700 disabled:text-zinc-400 disabled:shadow-none",
  secondary:
    "border border-zinc-800 bg-zinc-900 text-zinc-100 enabled:hover:border-zinc-700 enabled:hover:bg-zinc-800",
  ghost: "text-zinc-400 enabled:hover:bg-zinc-800/60 enabled:hover:text-zinc-100",
} as const;

export const BUTTON_SIZES = {
  sm: "h-8 gap-1.5 rounded-md px-3 text-xs",
  md: "h-10 gap-2 rounded-lg px-4 text-sm",
} as const;

export type ButtonVariant = keyof typeof BUTTON_VARIANTS;
export type ButtonSize = keyof typeof BUTTON_SIZES;

const BASE =
  "inline-flex shrink-0 items-center justify-center whitespace-nowrap font-medium transition-colors select-none " +
  "focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-400 " +
  "disabled:cursor-not-allowed disabled:opacity-60";

/**
 * The 2.75 rem button with 15 px text used for a view's main call to action. Utility order in the
 * style sheet, not in the class attribute, decides conflicts, so overrides carry the important mark.
 */
export const TALL_BUTTON_CLASS = "h-11! px-5! text-[15px]!";

/** The classes of a button look, for elements that must look like a button without being one. */
export function buttonClass(
  variant: ButtonVariant = "secondary",
  size: ButtonSize = "md",
  extra?: string,
): string {
  return cn(BASE, BUTTON_VARIANTS[variant], BUTTON_SIZES[size], extra);
}

export interface ButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "size"> {
  variant?: ButtonVariant;
  size?: ButtonSize;
}

/**
 * A button of the shared look. It is `type="button"` unless declared otherwise, so that it
 * submits a form only when asked to, and a double click presses it once. Extra classes come last;
 * to replace a size or variant class use Tailwind's important mark (`h-11!`).
 */
export function Button({
  variant = "secondary",
  size = "md",
  type = "button",
  class: extra,
  className,
  onClick,
  ...rest
}: ButtonProps) {
  return (
    <button
      type={type}
      class={buttonClass(variant, size, cn(extra as string, className as string))}
      onClick={onePerDoubleClick(onClick)}
      {...rest}
    />
  );
}
