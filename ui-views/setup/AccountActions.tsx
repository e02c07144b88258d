import { useEffect, useState } from "preact/hooks";
import { LogOut, Repeat } from "lucide-preact";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";

/** How long "Desconectar" waits for the confirming second click. */
export const DISCONNECT_CONFIRM_MS = 5000;

// Overrides the ghost look, hence the important marks.
const ARMED_CLASS =
  "bg-red-500/10! text-red-300! enabled:hover:bg-red-500/15! enabled:hover:text-red-200!";

export interface AccountActionsProps {
  busy: boolean;
  onSwitch: () => void;
  onDisconnect: () => void;
}

/** "Trocar Conta" and a "Desconectar" that asks for a second click before it acts. */
export function AccountActions({ busy, onSwitch, onDisconnect }: AccountActionsProps) {
  const [armed, setArmed] = useState(false);

  // Disarms by itself; leaving the row (or disarming earlier) cancels the timer.
  useEffect(() => {
    if (!armed) return;
    const timer = setTimeout(() => setArmed(false), DISCONNECT_CONFIRM_MS);
    return () => clearTimeout(timer);
  }, [armed]);

  const onDisconnectClick = () => {
    if (!armed) {
      setArmed(true);
      return;
    }
    setArmed(false);
    onDisconnect();
  };

  return (
    <div class="flex flex-wrap items-center gap-2">
      <Button variant="ghost" size="sm" disabled={busy} onClick={onSwitch}>
        <Repeat size={14} aria-hidden="true" />
        Trocar Conta
      </Button>
      <Button
        variant="ghost"
        size="sm"
        disabled={busy}
        class={cn(armed && ARMED_CLASS)}
        onClick={onDisconnectClick}
      >
        <LogOut size={14} aria-hidden="true" />
        {armed ? "Clique de novo para confirmar" : "Desconectar"}
      </Button>
    </div>
  );
}
