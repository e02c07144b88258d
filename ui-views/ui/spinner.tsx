import { LoaderCircle } from "lucide-preact";
import { cn } from "./cn";

export interface SpinnerProps {
  /** Pixel size of the icon (default 16). */
  size?: number;
  class?: string;
  /** Accessible name; without one the spinner is decoration and hidden from assistive technology. */
  label?: string;
}

/** The spinning loader shown in place of an icon while something runs. */
export function Spinner({ size = 16, class: extra, label }: SpinnerProps) {
  return label ? (
    <LoaderCircle
      size={size}
      class={cn("shrink-0 animate-spin", extra)}
      role="img"
      aria-label={label}
    />
  ) : (
    <LoaderCircle size={size} class={cn("shrink-0 animate-spin", extra)} aria-hidden="true" />
  );
}
