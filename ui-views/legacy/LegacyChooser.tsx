import { useRef, useState } from "preact/hooks";
import { File, Folder, FolderInput, X } from "lucide-preact";
import { errorText } from "../../ui-core/errors";
import { baseName, mergeSelections, pickLegacyFiles, pickLegacyFolder } from "../../ui-core/legacy";
import { Button } from "../ui/button";

export interface LegacyChooserProps {
  /** Chosen files and folders, in the order they were picked. */
  selection: readonly string[];
  onChange: (selection: string[]) => void;
  disabled?: boolean;
}

/** The picker buttons and the list of chosen paths of an older app. */
export function LegacyChooser({ selection, onChange, disabled = false }: LegacyChooserProps) {
  const [pickError, setPickError] = useState<string | null>(null);
  // The picker stays open while the user looks; merge into the selection as it is when it closes.
  const latest = useRef(selection);
  latest.current = selection;

  async function pick(picker: () => Promise<string[] | null>) {
    setPickError(null);
    try {
      const picked = await picker();
      if (picked) onChange(mergeSelections(latest.current, picked));
    } catch (e) {
      setPickError(`Não consegui abrir a janela de seleção: ${errorText(e)}`);
    }
  }

  return (
    <div class="flex flex-col gap-2">
      <div class="flex flex-wrap gap-2">
        <Button size="sm" disabled={disabled} onClick={() => void pick(pickLegacyFolder)}>
          <Folder size={14} aria-hidden="true" />
          Selecionar pasta
        </Button>
        <Button size="sm" disabled={disabled} onClick={() => void pick(pickLegacyFiles)}>
          <File size={14} aria-hidden="true" />
          Selecionar arquivos
        </Button>
        {selection.length > 0 ? (
          <Button variant="ghost" size="sm" disabled={disabled} onClick={() => onChange([])}>
            Limpar
          </Button>
        ) : null}
      </div>
      {selection.length > 0 ? (
        <ul class="max-h-32 overflow-y-auto rounded-lg border border-zinc-800 bg-zinc-950/60">
          {selection.map((path, index) => {
            const name = baseName(path);
            return (
              <li
                key={path}
                class="flex items-center gap-2 border-zinc-800/70 px-3 py-1.5 text-xs not-first:border-t"
              >
                <FolderInput size={14} class="shrink-0 text-zinc-500" aria-hidden="true" />
                <span class="min-w-0 flex-1 truncate" title={path}>
                  <span class="font-medium text-zinc-200">{name}</span>
                  <span class="ml-2 font-mono text-zinc-600">{path}</span>
                </span>
                <Button
                  variant="ghost"
                  size="sm"
                  class="size-6 shrink-0 px-0!"
                  aria-label={`Remover ${name}`}
                  disabled={disabled}
                  onClick={() => onChange(selection.filter((_, at) => at !== index))}
                >
                  <X size={12} aria-hidden="true" />
                </Button>
              </li>
            );
          })}
        </ul>
      ) : null}
      {pickError ? <p class="text-xs text-red-300">{pickError}</p> : null}
    </div>
  );
}
