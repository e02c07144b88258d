import { MonitorCog } from "lucide-preact";
import type { SetupController } from "../../ui-core/setup/controller";
import { Modal } from "../ui/dialog";
import { SetupPanel } from "./SetupPanel";

export interface SetupDialogProps {
  open: boolean;
  onClose: () => void;
  setup: SetupController;
}

/** The compact setup panel in a dialog; it closes at any time, a running action goes on. */
export function SetupDialog({ open, onClose, setup }: SetupDialogProps) {
  return (
    <Modal
      open={open}
      onClose={onClose}
      width="xl"
      icon={<MonitorCog size={18} aria-hidden="true" />}
      title="Preparação do computador"
      description="Programas e contas que o Velarto usa para criar e publicar seus apps."
    >
      <SetupPanel setup={setup} compact />
    </Modal>
  );
}
