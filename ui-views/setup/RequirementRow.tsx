import type { SetupItem } from "../../ui-core/setup/controller";
import type { Requirement, RequirementState } from "../../ui-core/setup/requirements";
import { REQUIREMENT_ICONS } from "../icons";
import { cn } from "../ui/cn";
import { AccountActions } from "./AccountActions";
import { LoginPromptBox } from "./LoginPromptBox";
import { SetupErrorBox } from "./SetupErrorBox";
import { StatusControl } from "./StatusControl";

/** The row's second line: who is connected, the version, what is happening, or what it is for. */
export function secondaryLine(req: Requirement, state: RequirementState): string {
  if (state.status === "ok" && state.detail)
    return req.kind === "account" ? `Conectado como ${state.detail}` : state.detail;
  if (state.status === "working") return state.progress;
  return req.description;
}

export interface RequirementRowProps {
  item: SetupItem;
  busy: boolean;
  wide: boolean;
  onFix: () => void;
  onSwitch: () => void;
  onDisconnect: () => void;
  onCheckAgain: () => void;
}

/** One requirement: its icon, label, state line, status control and the box that fits its state. */
export function RequirementRow({
  item: { req, state },
  busy,
  wide,
  onFix,
  onSwitch,
  onDisconnect,
  onCheckAgain,
}: RequirementRowProps) {
  const Icon = REQUIREMENT_ICONS[req.id];
  const ok = state.status === "ok";
  const working = state.status === "working";
  const line = secondaryLine(req, state);

  let below = null;
  if (working && state.prompt && (state.prompt.code || state.prompt.url))
    below = <LoginPromptBox prompt={state.prompt} />;
  else if (ok && req.kind === "account")
    below = <AccountActions busy={busy} onSwitch={onSwitch} onDisconnect={onDisconnect} />;
  else if (state.status === "error")
    below = (
      <SetupErrorBox
        message={state.message}
        details={state.details}
        command={state.command}
        busy={busy}
        onCheckAgain={onCheckAgain}
      />
    );

  return (
    <li
      data-requirement={req.id}
      class={cn("px-4 py-3.5 transition-colors sm:px-5", working && "bg-brand-500/4")}
    >
      <div class="flex items-center gap-3">
        <div
          class={cn(
            "grid size-9 shrink-0 place-items-center rounded-lg border",
            ok
              ? "border-emerald-500/25 bg-emerald-500/10 text-emerald-400"
              : "border-zinc-800 bg-zinc-950 text-zinc-400",
          )}
        >
          <Icon size={16} aria-hidden="true" />
        </div>
        <div class="min-w-0 flex-1">
          <p class="text-sm font-medium text-zinc-100">{req.label}</p>
          <p class="truncate text-xs text-zinc-500" title={line}>
            {line}
          </p>
        </div>
        <StatusControl req={req} state={state} busy={busy} wide={wide} onFix={onFix} />
      </div>
      {below ? <div class="mt-3 pl-12">{below}</div> : null}
    </li>
  );
}
