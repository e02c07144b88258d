import { ListX } from "lucide-preact";
import type { ProjectRecord } from "../../ui-core/store";
import { Button } from "../ui/button";
import { Modal } from "../ui/dialog";

export interface RemoveAppDialogProps {
  project: ProjectRecord;
  onClose: () => void;
  onConfirm: () => void;
}

/** Asks before a card leaves the list, saying plainly that nothing of the app is deleted. */
export function RemoveAppDialog({ project, onClose, onConfirm }: RemoveAppDialogProps) {
  return (
    <Modal
      open
      onClose={onClose}
      icon={<ListX size={18} aria-hidden="true" />}
      title={`Remover “${project.name}” da lista?`}
      description="O app só sai desta lista. Nada é apagado."
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>
            Cancelar
          </Button>
          <Button variant="primary" data-confirm="remove" onClick={onConfirm}>
            Remover da lista
          </Button>
        </>
      }
    >
      <ul class="flex list-disc flex-col gap-2 pl-5 text-sm text-zinc-300">
        <li>
          A pasta continua no computador:{" "}
          <span class="font-mono text-xs break-all text-zinc-400">{project.localPath}</span>
        </li>
        <li>O repositório continua no GitHub, com todo o histórico.</li>
        <li>
          {project.vercelUrl !== "" ? (
            <>
              O site continua no ar em{" "}
              <span class="font-mono text-xs break-all text-zinc-400">{project.vercelUrl}</span>
            </>
          ) : (
            "O projeto continua na Vercel."
          )}
        </li>
        <li>Para ver o app aqui de novo, use “Trazer meus apps” a qualquer momento.</li>
      </ul>
    </Modal>
  );
}
