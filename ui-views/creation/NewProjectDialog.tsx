import { Sparkles } from "lucide-preact";
import type { AppSettings, ProjectRecord } from "../../ui-core/store";
import type { SetupController } from "../../ui-core/setup/controller";
import { Button } from "../ui/button";
import { Modal } from "../ui/dialog";

export interface NewProjectDialogProps {
  open: boolean;
  onClose: () => void;
  settings: AppSettings;
  setup: SetupController;
  existingNames: readonly string[];
  onCreated: (record: ProjectRecord) => void;
  onOpenSettings: () => void;
}

// Stand-in until the creation dialog lands.
export function NewProjectDialog({ open, onClose }: NewProjectDialogProps) {
  return (
    <Modal
      open={open}
      onClose={onClose}
      width="xl"
      icon={<Sparkles size={18} aria-hidden="true" />}
      title="Criar novo aplicativo"
      description="Dê um nome ao seu app. Ele também vira o endereço do app na internet."
      footer={
        <Button variant="ghost" onClick={onClose}>
          Cancelar
        </Button>
      }
    />
  );
}
