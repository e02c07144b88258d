import { useEffect, useRef, useState } from "preact/hooks";
import { CloudUpload } from "lucide-preact";
import { toCreationError, type CreationError } from "../../ui-core/creation-error";
import { NOTHING_TO_PUBLISH, PUBLISH_STEPS, publishChanges } from "../../ui-core/publish";
import { publicationUnderway } from "../../ui-core/live-state";
import type { SetupController } from "../../ui-core/setup/controller";
import type { ProjectRecord } from "../../ui-core/store";
import { failureView } from "../creation/failure-view";
import { useRemedy } from "../creation/remedy";
import { CreationProgress } from "../creation/CreationProgress";
import { Button } from "../ui/button";
import { Modal } from "../ui/dialog";
import { Notice } from "../ui/notice";
import { useToast } from "../ui/toast";

export interface PublishDialogProps {
  project: ProjectRecord;
  setup: SetupController;
  onClose: () => void;
  /** The stored record after a publication, so the list shows it at once. */
  onPublished: (record: ProjectRecord) => void;
  onOpenSettings: () => void;
}

// The CLI's first lines once Vercel holds the deployment (its pages, its address, its queue).
const DEPLOYMENT_MADE = /^Vercel: (?:Inspect|Production|Preview|Queued|Building)\b/;

type PublishPhase =
  | { readonly kind: "checking" }
  | { readonly kind: "running"; readonly step: number; readonly detail: string }
  | { readonly kind: "error"; readonly error: CreationError }
  | { readonly kind: "done"; readonly address: string; readonly notices: readonly string[] };

/**
 * Follows one publication of a card's app. Nothing is drawn until there is work to show:
 * an app already live as it stands only gets a toast.
 */
export function PublishDialog({
  project,
  setup,
  onClose,
  onPublished,
  onOpenSettings,
}: PublishDialogProps) {
  const toast = useToast();
  const [phase, setPhase] = useState<PublishPhase>({ kind: "checking" });
  const running = useRef(false);
  const currentStep = useRef(1);
  const mounted = useRef(true);

  async function start() {
    if (running.current) return;
    running.current = true;
    currentStep.current = 1;
    try {
      let underway = false;
      const outcome = await publishChanges(project, (step, detail) => {
        currentStep.current = step;
        // The CLI relays Vercel's words once the deployment exists: the card follows it.
        if (!underway && step === PUBLISH_STEPS.length && DEPLOYMENT_MADE.test(detail)) {
          underway = true;
          publicationUnderway(project.id);
        }
        if (mounted.current) setPhase({ kind: "running", step, detail });
      });
      if (outcome.kind === "nothing-new") {
        toast({ tone: "info", title: NOTHING_TO_PUBLISH });
        onClose();
        return;
      }
      onPublished(outcome.project);
      toast({ tone: "success", title: `“${project.name}” foi publicado!` });
      if (mounted.current)
        setPhase({ kind: "done", address: outcome.project.vercelUrl, notices: outcome.notices });
    } catch (failure) {
      if (mounted.current)
        setPhase({ kind: "error", error: toCreationError(failure, currentStep.current) });
    } finally {
      running.current = false;
    }
  }

  useEffect(() => {
    mounted.current = true;
    void start();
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

  const busy = phase.kind === "running" || phase.kind === "checking";
  let body;
  let footer;
  if (phase.kind === "running") {
    body = <CreationProgress steps={PUBLISH_STEPS} step={phase.step} detail={phase.detail} />;
  } else if (phase.kind === "done") {
    body = (
      <div class="flex flex-col gap-3">
        <CreationProgress
          steps={PUBLISH_STEPS}
          step={PUBLISH_STEPS.length + 1}
          detail="Concluído"
          doneLabel="Alterações publicadas!"
        />
        <p class="font-mono text-xs break-all text-zinc-400">{phase.address}</p>
        {phase.notices.map((notice) => (
          <Notice key={notice} tone="warning">
            {notice}
          </Notice>
        ))}
      </div>
    );
    footer = (
      <Button variant="primary" onClick={onClose}>
        Concluir
      </Button>
    );
  } else if (phase.kind === "error") {
    ({ body, footer } = failureView({
      error: phase.error,
      steps: PUBLISH_STEPS,
      busy: setup.busy,
      preparing,
      onRemedy,
      onClose,
      onRetry: () => void start(),
    }));
  }

  return (
    <Modal
      open={phase.kind !== "checking"}
      onClose={onClose}
      dismissible={!busy}
      width="lg"
      icon={<CloudUpload size={18} aria-hidden="true" />}
      title="Publicar alterações"
      description={
        phase.kind === "done"
          ? `As alterações de “${project.name}” estão no ar.`
          : `Publicando “${project.name}”... Não feche o programa.`
      }
      footer={footer}
    >
      {body}
    </Modal>
  );
}
