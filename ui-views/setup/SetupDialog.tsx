import { MonitorCog } from "lucide-preact";
import type { SetupController } from "../../ui-core/setup/controller";
import { Modal } from "../ui/dialog";
import { SetupPanel } from "./SetupPanel";

export function SetupDialog({
  open,
  onClose,
  setup,
}: {
  open: boolean;
  onClose: () => void;
  setup: SetupController;
}) {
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
