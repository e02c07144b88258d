import { CircleAlert, RefreshCw, Terminal } from "lucide-preact";
import { Button } from "../ui/button";
import { TechnicalDetails } from "../ui/details";
import { CopyButton } from "./CopyButton";

export interface SetupErrorBoxProps {
  message: string;
  details?: string;
  /** A command that installs it by hand; shown with a copy button and a way to look again. */
  command?: string;
  busy?: boolean;
  onCheckAgain?: () => void;
}

/** Why the last action on a requirement failed, with the tool's output for support. */
export function SetupErrorBox({
  message,
  details,
  command,
  busy,
  onCheckAgain,
}: SetupErrorBoxProps) {
  return (
    <div class="flex flex-col gap-2">
      <p class="flex items-start gap-1.5 text-xs text-red-300">
        <CircleAlert size={14} class="mt-px shrink-0 text-red-400" aria-hidden="true" />
        <span class="min-w-0 break-words">{message}</span>
      </p>
      {command ? (
        <div class="flex flex-col gap-2 rounded-lg border border-zinc-800 bg-zinc-950/60 p-3">
          <p class="flex items-start gap-2 font-mono text-xs break-all text-zinc-100 select-all">
            <Terminal size={14} class="mt-px shrink-0 text-zinc-500" aria-hidden="true" />
            <span data-command>{command}</span>
          </p>
          <div class="flex flex-wrap gap-2">
            <CopyButton text={command} label="Copiar comando" />
            {onCheckAgain ? (
              <Button size="sm" disabled={busy} onClick={onCheckAgain}>
                <RefreshCw size={14} aria-hidden="true" />
                Verificar de novo
              </Button>
            ) : null}
          </div>
        </div>
      ) : null}
      {details ? <TechnicalDetails text={details} /> : null}
    </div>
  );
}
