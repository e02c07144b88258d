import { Settings } from "lucide-preact";
import type { AppSettings } from "../../ui-core/store";
import { Button } from "../ui/button";
import { Modal } from "../ui/dialog";

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
  settings: AppSettings;
  onSave: (settings: AppSettings) => Promise<void>;
}

// Stand-in until the settings dialog lands.
export function SettingsDialog({ open, onClose }: SettingsDialogProps) {
  return (
    <Modal
      open={open}
      onClose={onClose}
      icon={<Settings size={18} aria-hidden="true" />}
      title="Configurações"
      description="Normalmente não é preciso mexer aqui. O app já vem configurado."
      footer={
        <Button variant="ghost" onClick={onClose}>
          Cancelar
        </Button>
      }
    />
  );
}
