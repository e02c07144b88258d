import { CircleAlert } from "lucide-preact";
import { TechnicalDetails } from "../ui/details";

export interface SetupErrorBoxProps {
  message: string;
  details?: string;
}

/** Why the last action on a requirement failed, with the tool's output for support. */
export function SetupErrorBox({ message, details }: SetupErrorBoxProps) {
  return (
    <div class="flex flex-col gap-2">
      <p class="flex items-start gap-1.5 text-xs text-red-300">
        <CircleAlert size={14} class="mt-px shrink-0 text-red-400" aria-hidden="true" />
        <span class="min-w-0 break-words">{message}</span>
      </p>
      {details ? <TechnicalDetails text={details} /> : null}
    </div>
  );
}
