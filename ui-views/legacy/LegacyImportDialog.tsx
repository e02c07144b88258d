import { createPortal } from "preact";
import { FileUp } from "lucide-preact";
import type { ProjectRecord } from "../../ui-core/store";
import { Button } from "../ui/button";
import { Modal } from "../ui/dialog";

// Stand-in until the legacy import dialog lands. It lives at the end of the document so that it
// lies above the whole page and is the last dialog while open.
export function LegacyImportDialog({
  project,
  onClose,
}: {
  project: ProjectRecord;
  onClose: () => void;
}) {
  return createPortal(
    <Modal
      open
      onClose={onClose}
      width="lg"
      icon={<FileUp size={18} aria-hidden="true" />}
      title="Importar arquivos de referência"
      description={`Copie os arquivos do app antigo para “${project.name}”. Eles ficam só neste computador.`}
      footer={
        <Button variant="ghost" onClick={onClose}>
          Cancelar
        </Button>
      }
    />,
    document.body,
  );
}
