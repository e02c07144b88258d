import { useEffect, useId, useRef, useState } from "preact/hooks";
import { Trash2 } from "lucide-preact";
import {
  DELETION_STEPS,
  planDeletion,
  previewDeletion,
  runDeletion,
  UNSENT_WORK,
  type DeletionPreview,
} from "../../ui-core/app-deletion";
import { toCreationError, type CreationError } from "../../ui-core/creation-error";
import type { SetupController } from "../../ui-core/setup/controller";
import type { LoginPrompt } from "../../ui-core/setup/requirements";
import { loadProject, type ProjectRecord } from "../../ui-core/store";
import { failureView } from "../creation/failure-view";
import { CreationProgress } from "../creation/CreationProgress";
import { useRemedy } from "../creation/remedy";
import { LoginPromptBox } from "../setup/LoginPromptBox";
import { Button } from "../ui/button";
import { Modal } from "../ui/dialog";
import { Field } from "../ui/field";
import { inputClass } from "../ui/input";
import { Notice } from "../ui/notice";
import { useToast } from "../ui/toast";

export interface DeleteAppDialogProps {
  project: ProjectRecord;
  setup: SetupController;
  onClose: () => void;
  /** The card is gone from the stored list. */
  onDeleted: (project: ProjectRecord) => void;
  /** The stored record changed (a deletion record was written). */
  onChanged: (record: ProjectRecord) => void;
  onOpenSettings: () => void;
}

type DeletePhase =
  | { readonly kind: "confirm" }
  | {
      readonly kind: "running";
      readonly step: number;
      readonly detail: string;
      readonly prompt: LoginPrompt | null;
    }
  | { readonly kind: "error"; readonly error: CreationError };

/** Deleting an app for good: what goes away, the name typed to confirm, each step shown. */
export function DeleteAppDialog({
  project,
  setup,
  onClose,
  onDeleted,
  onChanged,
  onOpenSettings,
}: DeleteAppDialogProps) {
  const toast = useToast();
  // A deletion left half-done was confirmed already: it goes on at once.
  const [phase, setPhase] = useState<DeletePhase>(
    project.deleting ? { kind: "running", step: 1, detail: "", prompt: null } : { kind: "confirm" },
  );
  const [typed, setTyped] = useState("");
  // What goes, by name; the button waits for it, so nothing is confirmed unseen.
  const [preview, setPreview] = useState<DeletionPreview | null>(null);
  const inputId = useId();
  const running = useRef(false);
  const mounted = useRef(true);
  const step = useRef(1);

  async function start() {
    if (running.current) return;
    running.current = true;
    step.current = 1;
    const show = (next: DeletePhase) => {
      if (mounted.current) setPhase(next);
    };
    let prompt: LoginPrompt | null = null;
    const report = (number: number, detail: string) => {
      step.current = number;
      show({ kind: "running", step: number, detail, prompt });
    };
    try {
      const stored = loadProject(project.id) ?? project;
      const ask = (next: LoginPrompt) => {
        prompt = next;
        show({ kind: "running", step: step.current, detail: next.message, prompt: next });
      };
      const record = stored.deleting ?? (await planDeletion(stored, report, ask));
      prompt = null;
      await runDeletion(
        stored,
        record,
        (number, detail) => {
          prompt = null;
          report(number, detail);
          const updated = loadProject(project.id);
          if (updated) onChanged(updated);
        },
        ask,
      );
      onDeleted(stored);
      toast({ tone: "success", title: `“${project.name}” foi excluído.` });
      onClose();
    } catch (failure) {
      const updated = loadProject(project.id);
      if (updated) onChanged(updated);
      show({ kind: "error", error: toCreationError(failure, step.current) });
    } finally {
      running.current = false;
    }
  }

  useEffect(() => {
    mounted.current = true;
    if (project.deleting) void start();
    else
      void previewDeletion(project).then((read) => {
        if (mounted.current) setPreview(read);
      });
    return () => {
      mounted.current = false;
    };
  }, []);

  const { onRemedy, preparing } = useRemedy({
    setup,
    openSettings: onOpenSettings,
    folder: () => project.localPath,
    failure: phase.kind === "error" ? phase.error : null,
  });

  const busy = phase.kind === "running";
  const confirmed = typed.trim() === project.name && preview !== null;
  let body;
  let footer;
  if (phase.kind === "confirm") {
    body = (
      <form
        id={`${inputId}-form`}
        class="flex flex-col gap-4"
        onSubmit={(event) => {
          event.preventDefault();
          if (confirmed) void start();
        }}
      >
        <p class="text-sm text-zinc-300">Isto vai embora e não tem volta pelo Velarto Hub:</p>
        <ul class="flex list-disc flex-col gap-2 pl-5 text-sm text-zinc-300">
          <li data-part="vercel">
            {preview === null ? (
              "o projeto do app na Vercel..."
            ) : preview.vercel === null ? (
              "nada é removido da Vercel: o app não tem lá um projeto que seja comprovadamente dele;"
            ) : (
              <>
                {preview.vercel.address !== "" ? (
                  <>
                    o site sai do ar em{" "}
                    <span class="font-mono text-xs break-all text-zinc-400">
                      {preview.vercel.address}
                    </span>{" "}
                    e{" "}
                  </>
                ) : null}
                o projeto <span class="font-mono text-xs text-zinc-400">{preview.vercel.name}</span>{" "}
                é apagado da Vercel;
              </>
            )}
          </li>
          <li data-part="github">
            o repositório{" "}
            <span class="font-mono text-xs break-all text-zinc-400">
              {preview?.repository ?? "..."}
            </span>{" "}
            do GitHub é apagado, com todo o histórico de versões;
          </li>
          <li>
            a pasta{" "}
            <span class="font-mono text-xs break-all text-zinc-400">{project.localPath}</span> vai
            para a Lixeira do computador (de lá ainda dá para recuperá-la).
          </li>
        </ul>
        {preview?.unsentWork ? <Notice tone="warning">{UNSENT_WORK}</Notice> : null}
        <p class="text-xs text-zinc-500">
          O cadastro do app no servidor da Velarto continua, porque ele não pode ser apagado por
          aqui.
        </p>
        <Field label={`Digite “${project.name}” para confirmar`} htmlFor={inputId}>
          <input
            id={inputId}
            class={`${inputClass} font-mono`}
            value={typed}
            autoComplete="off"
            spellcheck={false}
            onInput={(event) => setTyped((event.target as HTMLInputElement).value)}
          />
        </Field>
      </form>
    );
    footer = (
      <>
        <Button variant="ghost" onClick={onClose}>
          Cancelar
        </Button>
        <Button
          type="submit"
          form={`${inputId}-form`}
          variant="primary"
          data-confirm="delete"
          disabled={!confirmed}
          class="bg-red-500! text-zinc-50! hover:bg-red-400!"
        >
          <Trash2 size={14} aria-hidden="true" />
          Excluir o app
        </Button>
      </>
    );
  } else if (phase.kind === "running") {
    body = (
      <div class="flex flex-col gap-4">
        <CreationProgress steps={DELETION_STEPS} step={phase.step} detail={phase.detail} />
        {phase.prompt?.code !== undefined ? <LoginPromptBox prompt={phase.prompt} /> : null}
      </div>
    );
  } else {
    ({ body, footer } = failureView({
      error: phase.error,
      steps: DELETION_STEPS,
      busy: setup.busy,
      preparing,
      onRemedy,
      onClose,
      onRetry: () => void start(),
    }));
  }

  return (
    <Modal
      open
      onClose={onClose}
      dismissible={!busy}
      width="lg"
      phase={phase.kind}
      icon={<Trash2 size={18} aria-hidden="true" />}
      title={`Excluir “${project.name}”`}
      description={
        phase.kind === "confirm"
          ? "Exclui o app para sempre."
          : `Excluindo “${project.name}”... Não feche o programa.`
      }
      footer={footer}
    >
      {body}
    </Modal>
  );
}
