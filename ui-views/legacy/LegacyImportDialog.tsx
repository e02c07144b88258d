import { createPortal } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { Bot, FileUp } from "lucide-preact";
import { errorText } from "../../ui-core/errors";
import {
  importLegacyFiles,
  LEGACY_FOLDER,
  MIGRATION_PROMPT,
  summarizeImport,
} from "../../ui-core/legacy";
import { openClaudeCode } from "../../ui-core/runner";
import type { ProjectRecord } from "../../ui-core/store";
import { Button } from "../ui/button";
import { Modal } from "../ui/dialog";
import { Spinner } from "../ui/spinner";
import { useToast } from "../ui/toast";
import { LegacyChooser } from "./LegacyChooser";

/** Which import button is working, if any. */
type ImportBusy = "import" | "import-open" | null;

export interface LegacyImportDialogProps {
  project: ProjectRecord;
  onClose: () => void;
}

/**
 * Copies an older app's files into a project's reference folder, optionally opening Claude Code
 * with the migration request. It lives at the end of the document so that it lies above the whole
 * page and is the last dialog while open.
 */
export function LegacyImportDialog({ project, onClose }: LegacyImportDialogProps) {
  const toast = useToast();
  const [selection, setSelection] = useState<string[]>([]);
  const [busy, setBusy] = useState<ImportBusy>(null);
  const [error, setError] = useState<string | null>(null);
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  async function runImport(open: boolean) {
    setBusy(open ? "import-open" : "import");
    setError(null);
    let summary;
    try {
      summary = await importLegacyFiles(project.localPath, selection);
    } catch (e) {
      if (!mounted.current) return;
      setError(errorText(e));
      setBusy(null);
      return;
    }
    if (open) {
      try {
        await openClaudeCode(project.localPath, MIGRATION_PROMPT);
      } catch (e) {
        toast({
          tone: "error",
          title: "Arquivos importados, mas o Claude Code não abriu",
          description: errorText(e),
        });
        onClose();
        return;
      }
    }
    toast({
      tone: "success",
      title: open ? "Arquivos importados! Abrindo o Claude Code..." : "Arquivos importados!",
      description: summarizeImport(summary),
    });
    onClose();
  }

  const working = busy !== null;
  const cannotImport = working || selection.length === 0;

  return createPortal(
    <Modal
      open
      onClose={onClose}
      dismissible={!working}
      width="lg"
      icon={<FileUp size={18} aria-hidden="true" />}
      title="Importar arquivos de referência"
      description={`Copie os arquivos do app antigo para “${project.name}”. Eles ficam só neste computador.`}
      footer={
        <>
          <Button variant="ghost" disabled={working} onClick={onClose}>
            Cancelar
          </Button>
          <Button disabled={cannotImport} onClick={() => void runImport(false)}>
            {busy === "import" ? <Spinner /> : null}
            Só importar
          </Button>
          <Button variant="primary" disabled={cannotImport} onClick={() => void runImport(true)}>
            {busy === "import-open" ? <Spinner /> : <Bot size={16} aria-hidden="true" />}
            Importar e abrir o Claude Code
          </Button>
        </>
      }
    >
      <div class="flex flex-col gap-4">
        <LegacyChooser selection={selection} onChange={setSelection} disabled={working} />
        <p class="text-xs text-zinc-500">
          {"Os arquivos vão para a pasta "}
          <span class="font-mono text-zinc-400">{LEGACY_FOLDER}</span>
          {
            " do projeto, que não é enviada ao GitHub nem publicada. Importar de novo substitui arquivos com o mesmo nome."
          }
        </p>
        {error ? (
          <p
            role="alert"
            class="rounded-lg border border-red-500/30 bg-red-500/10 px-3 py-2 text-sm break-words text-red-300"
          >
            {error}
          </p>
        ) : null}
      </div>
    </Modal>,
    document.body,
  );
}
