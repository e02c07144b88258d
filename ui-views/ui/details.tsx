import { ChevronRight } from "lucide-preact";
import { cn } from "./cn";

export const TECHNICAL_DETAILS_TITLE = "Detalhes técnicos (para suporte)";

export interface TechnicalDetailsProps {
  /** The technical text, shown preformatted and wrapped. */
  text: string;
  /** Height at which the body starts to scroll (CSS length, default 8rem). */
  maxHeight?: string;
  class?: string;
}

/** A collapsed block with the technical text of a failure, for support. */
export function TechnicalDetails({
  text,
  maxHeight = "8rem",
  class: extra,
}: TechnicalDetailsProps) {
  return (
    <details class={cn("group", extra)}>
      <summary class="inline-flex cursor-pointer list-none items-center gap-1 rounded-md text-[11px] text-zinc-500 transition-colors select-none hover:text-zinc-300 [&::-webkit-details-marker]:hidden">
        <ChevronRight
          size={12}
          class="shrink-0 transition-transform group-open:rotate-90"
          aria-hidden="true"
        />
        {TECHNICAL_DETAILS_TITLE}
      </summary>
      <pre
        class="mt-2 overflow-auto rounded-lg border border-zinc-800 bg-zinc-950 p-3 font-mono text-[11px] leading-relaxed break-words whitespace-pre-wrap text-zinc-500"
        style={{ maxHeight }}
      >
        {text}
      </pre>
    </details>
  );
}
