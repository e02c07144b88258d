import { useEffect, useRef, useState } from "preact/hooks";
import { History } from "lucide-preact";
import { askClaudeToFixBuild } from "../../ui-core/build-fix";
import { toCreationError, type CreationError } from "../../ui-core/creation-error";
import type { SetupController } from "../../ui-core/setup/controller";
import type { ProjectRecord } from "../../ui-core/store";
import { loadProject } from "../../ui-core/store";
import {
  canGoBackTo,
  finishGoingBack,
  folderChangesFor,
  GO_BACK_STEPS,
  goBackTo,
  halfDoneSentence,
  loadVersions,
  versionDate,
  wentBackSentence,
  type FolderChanges,
  type Version,
  type VersionState,
  type WentBack,
} from "../../ui-core/versions";
import { failureView } from "../creation/failure-view";
import { useRemedy } from "../creation/remedy";
import { FixBuildContent, useFixingBuild } from "../fix-build";
import { CreationProgress } from "../creation/CreationProgress";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { DIALOG_FOCUS_PROPS, Modal } from "../ui/dialog";
import { onePerDoubleClick } from "../ui/single-click";
import { Spinner } from "../ui/spinner";
import { useToast } from "../ui/toast";

export interface VersionsDialogProps {
  project: ProjectRecord;
  setup: SetupController;
  onClose: () => void;
  /** The stored record after going back, so the list shows it at once. */
  onChanged: (record: ProjectRecord) => void;
  onOpenSettings: () => void;
  /** Starts finishing a going back left half-done as soon as the dialog opens. */
  finishAtOnce?: boolean;
}

type Phase =
  | { readonly kind: "loading" }
  | { readonly kind: "list"; readonly versions: readonly Version[] }
  | {
      readonly kind: "confirm";
      readonly versions: readonly Version[];
      readonly target: Version;
      /** What the folder loses or changes; undefined while it is worked out, null when unknown. */
      readonly changes: FolderChanges | null | undefined;
    }
  | { readonly kind: "going"; readonly step: number; readonly detail: string }
  | { readonly kind: "went"; readonly sentence: string }
  | {
      readonly kind: "error";
      readonly error: CreationError;
      readonly steps: readonly string[];
      readonly retry: () => void;
    };

const LOAD_STEPS = ["Buscando as versões na Vercel..."] as const;

const STATE_LABELS = {
  ready: "Pronta",
  building: "Publicando...",
  failed: "Falhou",
  canceled: "Cancelada",
  blocked: "Bloqueada",
  unknown: "Situação desconhecida",
} as const satisfies Record<VersionState, string>;

const STATE_TONES = {
  ready: "text-zinc-400",
  building: "text-amber-300",
  failed: "text-red-300",
  canceled: "text-zinc-500",
  blocked: "text-red-300",
  unknown: "text-zinc-500",
} as const satisfies Record<VersionState, string>;

function VersionRow({
  version,
  fixing,
  onGoBack,
  onFix,
}: {
  version: Version;
  /** A request to fix a build of the app is being prepared: for this version or another one. */
  fixing: "this" | "other" | null;
  onGoBack: (version: Version) => void;
  onFix: (version: Version) => void;
}) {
  return (
    <li
      data-version={version.id}
      class="flex items-start gap-3 border-b border-zinc-800/70 py-3 last:border-b-0"
    >
      <div class="min-w-0 flex-1">
        <p class="flex flex-wrap items-center gap-2 text-sm text-zinc-100">
          <span>{versionDate(version.createdAt)}</span>
          {version.live ? (
            <span
              data-live
              class="rounded-full bg-emerald-500/15 px-2 py-0.5 text-xs font-medium text-emerald-300"
            >
              No ar
            </span>
          ) : (
            <span class={cn("text-xs", STATE_TONES[version.state])}>
              {STATE_LABELS[version.state]}
            </span>
          )}
        </p>
        <p class="truncate text-xs text-zinc-500" title={version.message ?? undefined}>
          {version.message ?? "Sem descrição"}
        </p>
      </div>
      {canGoBackTo(version) ? (
        <Button size="sm" variant="secondary" onClick={() => onGoBack(version)}>
          Voltar para esta versão
        </Button>
      ) : version.state === "ready" && !version.live ? (
        <p data-no-commit class="max-w-48 text-right text-xs text-zinc-500">
          Não dá para voltar: a Vercel não diz de quais arquivos ela foi feita.
        </p>
      ) : null}
      {version.state === "failed" && !version.live ? (
        <Button
          size="sm"
          variant="ghost"
          disabled={fixing !== null}
          aria-busy={fixing === "this" || undefined}
          onClick={onePerDoubleClick(() => onFix(version))}
        >
          <FixBuildContent preparing={fixing === "this"} />
        </Button>
      ) : null}
    </li>
  );
}

/** What leaves or changes in the folder, named up to a handful and counted beyond. */
function ChangesLine({ changes }: { changes: FolderChanges | null | undefined }) {
  if (changes === undefined)
    return (
      <p class="flex items-center gap-2 text-zinc-400">
        <Spinner size={12} /> Conferindo os arquivos da pasta...
      </p>
    );
  if (changes === null) return null;
  if (changes.named.length === 0) return <p data-folder-changes>Nenhum arquivo da pasta muda.</p>;
  const more =
    changes.more > 0
      ? ` e mais ${changes.more} ${changes.more === 1 ? "arquivo" : "arquivos"}`
      : "";
  return (
    <p data-folder-changes>
      Mudam ou saem da pasta: {changes.named.join(", ")}
      {more}.
    </p>
  );
}

/** The production versions of an app, which one is live, and going back to an earlier one. */
export function VersionsDialog({
  project,
  setup,
  onClose,
  onChanged,
  onOpenSettings,
  finishAtOnce = false,
}: VersionsDialogProps) {
  const toast = useToast();
  const [phase, setPhase] = useState<Phase>({ kind: "loading" });
  // The record as stored: going back marks it, and a failure leaves the mark for "Concluir".
  const [record, setRecord] = useState(project);
  // One request to fix at a time for the app: every fix button waits, the clicked one says so.
  const fixing = useFixingBuild(project.localPath);
  const [fixingVersion, setFixingVersion] = useState<string | null>(null);
  const mounted = useRef(true);
  const working = useRef(false);
  const step = useRef(1);

  const show = (next: Phase) => {
    if (mounted.current) setPhase(next);
  };

  async function load() {
    show({ kind: "loading" });
    try {
      show({ kind: "list", versions: await loadVersions(project) });
    } catch (failure) {
      show({
        kind: "error",
        error: toCreationError(failure, 1),
        steps: LOAD_STEPS,
        retry: () => void load(),
      });
    }
  }

  useEffect(() => {
    mounted.current = true;
    if (finishAtOnce && project.goingBack) void finish();
    else void load();
    return () => {
      mounted.current = false;
    };
  }, []);

  /** Runs one going back (or its finish), whatever the clicks; a failure offers to try again. */
  async function going(
    run: (report: (at: number, detail: string) => void) => Promise<WentBack>,
    target: { readonly createdAt: number },
  ) {
    if (working.current) return;
    working.current = true;
    step.current = 1;
    show({ kind: "going", step: 1, detail: GO_BACK_STEPS[0] });
    try {
      const went = await run((at, detail) => {
        step.current = at;
        show({ kind: "going", step: at, detail });
      });
      setRecord(went.project);
      onChanged(went.project);
      toast({ tone: "success", title: `“${project.name}” voltou para a versão escolhida.` });
      show({ kind: "went", sentence: wentBackSentence(went, target) });
    } catch (failure) {
      // A going back that got past its checks stays marked on the record, to be finished.
      const stored = loadProject(project.id);
      if (stored) {
        setRecord(stored);
        onChanged(stored);
      }
      show({
        kind: "error",
        error: toCreationError(failure, step.current),
        steps: GO_BACK_STEPS,
        retry: () => void (stored?.goingBack ? finish() : load()),
      });
    } finally {
      working.current = false;
    }
  }

  const goBack = (target: Version) => going((report) => goBackTo(record, target, report), target);

  function finish() {
    const stored = loadProject(project.id) ?? record;
    if (!stored.goingBack) return load();
    return going((report) => finishGoingBack(stored, report), stored.goingBack);
  }

  async function confirm(versions: readonly Version[], target: Version) {
    show({ kind: "confirm", versions, target, changes: undefined });
    const changes = await folderChangesFor(record, target);
    setPhase((now) =>
      mounted.current && now.kind === "confirm" && now.target.id === target.id
        ? { ...now, changes }
        : now,
    );
  }

  async function fix(version: Version) {
    setFixingVersion(version.id);
    const outcome = await askClaudeToFixBuild(project.localPath, {
      deployment: version.url,
      project,
    });
    if (outcome.kind === "failed")
      toast({ tone: "error", title: outcome.message, description: outcome.details });
  }

  const { onRemedy, preparing } = useRemedy({
    setup,
    openSettings: onOpenSettings,
    folder: () => project.localPath,
    failure: phase.kind === "error" ? phase.error : null,
  });

  const busy = phase.kind === "going";
  let body;
  let footer;
  switch (phase.kind) {
    case "loading":
      body = (
        <p
          {...DIALOG_FOCUS_PROPS}
          class="flex items-center gap-2 text-sm text-zinc-400 outline-none"
        >
          <Spinner size={14} /> {LOAD_STEPS[0]}
        </p>
      );
      break;
    case "list":
      body =
        phase.versions.length === 0 ? (
          <p {...DIALOG_FOCUS_PROPS} class="text-sm text-zinc-400 outline-none">
            Nenhuma publicação encontrada na Vercel.
          </p>
        ) : (
          <div class="flex flex-col gap-3">
            {record.goingBack ? (
              <div
                data-going-back
                class="flex items-center gap-3 rounded-xl border border-amber-500/30 bg-amber-500/10 p-3 text-sm text-amber-200"
              >
                <p class="flex-1">
                  {halfDoneSentence(record.goingBack)} A pasta, o GitHub e o site ainda não mostram
                  a mesma versão.
                </p>
                <Button
                  size="sm"
                  variant="primary"
                  onClick={onePerDoubleClick(() => void finish())}
                >
                  Concluir
                </Button>
              </div>
            ) : null}
            <ul {...DIALOG_FOCUS_PROPS} aria-label="Versões publicadas" class="outline-none">
              {phase.versions.map((version) => (
                <VersionRow
                  key={version.id}
                  version={version}
                  onGoBack={(target) => void confirm(phase.versions, target)}
                  fixing={fixing ? (fixingVersion === version.id ? "this" : "other") : null}
                  onFix={(target) => void fix(target)}
                />
              ))}
            </ul>
          </div>
        );
      footer = (
        <Button variant="ghost" onClick={onClose}>
          Fechar
        </Button>
      );
      break;
    case "confirm":
      body = (
        <div {...DIALOG_FOCUS_PROPS} class="flex flex-col gap-2 text-sm text-zinc-300 outline-none">
          <p class="font-medium text-zinc-50">
            Voltar para a versão de {versionDate(phase.target.createdAt)}?
          </p>
          <p>
            O site volta a mostrar essa versão. A pasta do app e o GitHub também voltam para ela,
            para o Claude Code continuar a partir do que está no ar. O que está na pasta agora fica
            guardado no histórico do projeto.
          </p>
          <ChangesLine changes={phase.changes} />
          <p class="text-amber-200">
            Feche o console do Claude Code deste app antes de continuar, para ele não gravar
            arquivos no meio da volta.
          </p>
        </div>
      );
      footer = (
        <>
          <Button variant="ghost" onClick={() => show({ kind: "list", versions: phase.versions })}>
            Cancelar
          </Button>
          <Button variant="primary" onClick={onePerDoubleClick(() => void goBack(phase.target))}>
            Voltar para esta versão
          </Button>
        </>
      );
      break;
    case "going":
      body = <CreationProgress steps={GO_BACK_STEPS} step={phase.step} detail={phase.detail} />;
      break;
    case "went":
      body = (
        <div class="flex flex-col gap-3">
          <CreationProgress
            steps={GO_BACK_STEPS}
            step={GO_BACK_STEPS.length + 1}
            detail="Concluído"
            doneLabel="A versão escolhida está no ar."
          />
          <p class="text-sm text-zinc-300">{phase.sentence}</p>
        </div>
      );
      footer = (
        <Button variant="primary" onClick={onClose}>
          Concluir
        </Button>
      );
      break;
    case "error":
      ({ body, footer } = failureView({
        error: phase.error,
        steps: phase.steps,
        busy: setup.busy,
        preparing,
        onRemedy,
        onClose,
        onRetry: phase.retry,
      }));
      break;
  }

  return (
    <Modal
      open
      onClose={onClose}
      dismissible={!busy}
      width="xl"
      phase={phase.kind}
      icon={<History size={18} aria-hidden="true" />}
      title="Versões"
      description={
        busy
          ? `Voltando “${project.name}” para uma versão anterior... Não feche o programa.`
          : `As publicações de “${project.name}”, da mais nova para a mais antiga.`
      }
      footer={footer}
    >
      {body}
    </Modal>
  );
}
