import { useEffect, useId, useRef, useState } from "preact/hooks";
import { Copy, EllipsisVertical, ListX, Trash2 } from "lucide-preact";
import type { LucideIcon } from "lucide-preact";
import { cn } from "../ui/cn";

export type AppMenuChoice = "copy-address" | "remove" | "delete";

interface MenuItem {
  readonly choice: AppMenuChoice;
  readonly label: string;
  readonly icon: LucideIcon;
  readonly danger?: true;
}

/** The card's less frequent actions, in the order the menu lists them. */
const MENU_ITEMS: readonly MenuItem[] = [
  { choice: "copy-address", label: "Copiar endereço", icon: Copy },
  { choice: "remove", label: "Remover da lista", icon: ListX },
  { choice: "delete", label: "Excluir o app", icon: Trash2, danger: true },
];

export interface AppMenuProps {
  appName: string;
  /** Choices that cannot run now (an app without an address has none to copy). */
  unavailable?: ReadonlySet<AppMenuChoice>;
  disabled?: boolean;
  onChoose: (choice: AppMenuChoice) => void;
}

/** A button that opens a short menu; the keyboard moves through it as through any menu. */
export function AppMenu({ appName, unavailable, disabled = false, onChoose }: AppMenuProps) {
  const [open, setOpen] = useState(false);
  const menuId = useId();
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const items = MENU_ITEMS.filter((item) => !unavailable?.has(item.choice));

  const close = (returnFocus: boolean) => {
    setOpen(false);
    if (returnFocus) button.current?.focus();
  };

  useEffect(() => {
    if (!open) return;
    menu.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    const outside = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!menu.current?.contains(target) && !button.current?.contains(target)) close(false);
    };
    document.addEventListener("pointerdown", outside);
    return () => document.removeEventListener("pointerdown", outside);
  }, [open]);

  useEffect(() => {
    if (disabled && open) setOpen(false);
  }, [disabled]);

  const onKeyDown = (event: KeyboardEvent) => {
    const entries = [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const at = entries.indexOf(document.activeElement as HTMLElement);
    const move = (index: number) => entries[(index + entries.length) % entries.length]?.focus();
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      close(true);
    } else if (event.key === "ArrowDown") {
      event.preventDefault();
      move(at + 1);
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      move(at - 1);
    } else if (event.key === "Home") {
      event.preventDefault();
      move(0);
    } else if (event.key === "End") {
      event.preventDefault();
      move(entries.length - 1);
    } else if (event.key === "Tab") {
      close(false);
    }
  };

  return (
    <div class="relative shrink-0">
      <button
        ref={button}
        type="button"
        data-action="menu"
        aria-label={`Mais ações de ${appName}`}
        title="Mais ações"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        disabled={disabled}
        onClick={() => setOpen((now) => !now)}
        class="grid size-8 place-items-center rounded-lg text-zinc-500 transition-colors hover:bg-zinc-800 hover:text-zinc-200 focus-visible:outline-2 focus-visible:outline-brand-500 disabled:cursor-not-allowed disabled:opacity-60"
      >
        <EllipsisVertical size={16} aria-hidden="true" />
      </button>
      {open ? (
        <div
          ref={menu}
          id={menuId}
          role="menu"
          aria-label={`Ações de ${appName}`}
          onKeyDown={onKeyDown}
          class="absolute top-9 right-0 z-30 flex min-w-48 animate-pop-in flex-col rounded-xl border border-zinc-800 bg-zinc-900 p-1 shadow-lg"
        >
          {items.map((item) => (
            <button
              key={item.choice}
              type="button"
              role="menuitem"
              tabIndex={-1}
              data-menu-choice={item.choice}
              onClick={() => {
                close(item.choice === "copy-address");
                onChoose(item.choice);
              }}
              class={cn(
                "flex items-center gap-2 rounded-lg px-3 py-2 text-left text-sm transition-colors focus:outline-none",
                item.danger
                  ? "text-red-300 hover:bg-red-500/10 focus:bg-red-500/10"
                  : "text-zinc-200 hover:bg-zinc-800 focus:bg-zinc-800",
              )}
            >
              <item.icon size={14} aria-hidden="true" />
              {item.label}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}
