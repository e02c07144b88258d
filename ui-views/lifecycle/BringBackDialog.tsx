import { useEffect, useRef, useState } from "preact/hooks";
import { Check, CircleAlert, DownloadCloud } from "lucide-preact";
import {
  bringBack,
  findReturningApps,
  LOOKUP_FAILURE,
  type ReturningApp,
} from "../../ui-core/bring-back";
import { errorText } from "../../ui-core/errors";
import type { ProjectRecord } from "../../ui-core/store";
import { creationDate, siteLabel } from "../ProjectCard";
import { Button } from "../ui/button";
import { TechnicalDetails } from "../ui/details";
import { DIALOG_FOCUS_PROPS, Modal } from "../ui/dialog";
import { Spinner } from "../ui/spinner";

export interface BringBackDialogProps {
  template: string;
  /** The apps the list holds now; they are not offered. */
  listed: readonly ProjectRecord[];
  onClose: () => void;
  /** One app is back in the stored list. */
  onBrought: (project: ProjectRecord) => void;
}

type AppProgress =
  | { readonly kind: "waiting" }
  | { readonly kind: "running"; readonly detail: string }
  | { readonly kind: "done"; readonly warning: string | null }
  | { readonly kind: "failed"; readonly message: string; readonly details: string };

type BringPhase =
  | { readonly kind: "looking" }
  | { readonly kind: "lookup-failed"; readonly message: string; readonly details: string }
  | { readonly kind: "choose"; readonly apps: readonly ReturningApp[] }
  | {
      readonly kind: "bringing" | "finished";
      readonly apps: readonly ReturningApp[];
      readonly progress: ReadonlyMap<string, AppProgress>;
    };

const plural = (count: number) => (count === 1 ? "1 app" : `${count} apps`);

/** Lists the apps of the user's accounts that this computer lacks and brings the ticked ones. */
export function BringBackDialog({ template, listed, onClose, onBrought }: BringBackDialogProps) {
  const [phase, setPhase] = useState<BringPhase>({ kind: "looking" });
  const [ticked, setTicked] = useState<ReadonlySet<string>>(new Set());
  const mounted = useRef(true);
  const show = (next: BringPhase) => {
    if (mounted.current) setPhase(next);
  };

  async function look() {
    show({ kind: "looking" });
    try {
      const apps = await findReturningApps(template, listed);
      if (mounted.current) setTicked(new Set(apps.map((app) => app.repository.fullName)));
      show({ kind: "choose", apps });
    } catch (failure) {
      const details = (failure as { details?: unknown } | null)?.details;
      show({
        kind: "lookup-failed",
        message: failure instanceof Error && failure.message ? failure.message : LOOKUP_FAILURE,
        details: typeof details === "string" ? details : errorText(failure),
      });
    }
  }

  useEffect(() => {
    mounted.current = true;
    void look();
    return () => {
      mounted.current = false;
    };
  }, []);

  async function bring(apps: readonly ReturningApp[]) {
    const progress = new Map<string, AppProgress>(
      apps.map((app) => [app.repository.fullName, { kind: "waiting" }]),
    );
    const update = (kind: "bringing" | "finished") =>
      show({ kind, apps, progress: new Map(progress) });
    update("bringing");
    // One at a time: each clone and each Vercel run is heavy; a failure stops only its app.
    for (const app of apps) {
      const key = app.repository.fullName;
      try {
        const brought = await bringBack(app, (_step, detail) => {
          progress.set(key, { kind: "running", detail });
          update("bringing");
        });
        progress.set(key, { kind: "done", warning: brought.warning });
        onBrought(brought.project);
      } catch (failure) {
        const details = (failure as { details?: unknown } | null)?.details;
        progress.set(key, {
          kind: "failed",
          message: failure instanceof Error ? failure.message : errorText(failure),
          details: typeof details === "string" ? details : "",
        });
      }
      update("bringing");
    }
    update("finished");
  }

  let body;
  let footer;
  if (phase.kind === "looking") {
    body = (
      <p class="flex items-center gap-2 text-sm text-zinc-300" {...DIALOG_FOCUS_PROPS}>
        <Spinner size={14} /> Procurando seus apps no GitHub e na Vercel...
      </p>
    );
  } else if (phase.kind === "lookup-failed") {
    body = (
      <div role="alert" {...DIALOG_FOCUS_PROPS} class="flex flex-col gap-2 outline-none">
        <p class="text-sm text-red-300">{phase.message}</p>
        {phase.details.trim() !== "" ? <TechnicalDetails text={phase.details} /> : null}
      </div>
    );
    footer = (
      <>
        <Button variant="ghost" onClick={onClose}>
          Fechar
        </Button>
        <Button variant="primary" onClick={() => void look()}>
          Tentar novamente
        </Button>
      </>
    );
  } else if (phase.kind === "choose") {
    const chosen = phase.apps.filter((app) => ticked.has(app.repository.fullName));
    body =
      phase.apps.length === 0 ? (
        <p class="text-sm text-zinc-300" {...DIALOG_FOCUS_PROPS}>
          Nenhum app para trazer: todos os apps da sua conta do GitHub feitos com o modelo do
          Velarto já estão na lista.
        </p>
      ) : (
        <fieldset class="flex flex-col gap-2">
          <legend class="mb-2 text-sm text-zinc-300">
            Estes apps estão na sua conta do GitHub, mas não neste computador. Marque os que quer
            trazer:
          </legend>
          {phase.apps.map((app) => {
            const key = app.repository.fullName;
            return (
              <label
                key={key}
                data-returning={app.repository.name}
                class="flex cursor-pointer items-start gap-3 rounded-lg border border-zinc-800 p-3 hover:border-zinc-700"
              >
                <input
                  type="checkbox"
                  class="mt-1 accent-brand-500"
                  checked={ticked.has(key)}
                  onChange={(event) => {
                    const on = (event.target as HTMLInputElement).checked;
                    setTicked((now) => {
                      const next = new Set(now);
                      if (on) next.add(key);
                      else next.delete(key);
                      return next;
                    });
                  }}
                />
                <span class="flex min-w-0 flex-col">
                  <span class="truncate text-sm font-medium text-zinc-50">
                    {app.repository.name}
                  </span>
                  <span class="truncate font-mono text-xs text-zinc-400">
                    {app.address !== null ? siteLabel(app.address) : "sem site na Vercel"}
                  </span>
                  <span class="text-xs text-zinc-500">
                    Criado em {creationDate(app.repository.createdAt)}
                  </span>
                </span>
              </label>
            );
          })}
        </fieldset>
      );
    footer = (
      <>
        <Button variant="ghost" onClick={onClose}>
          {phase.apps.length === 0 ? "Fechar" : "Cancelar"}
        </Button>
        {phase.apps.length > 0 ? (
          <Button
            variant="primary"
            data-confirm="bring-back"
            disabled={chosen.length === 0}
            onClick={() => void bring(chosen)}
          >
            <DownloadCloud size={14} aria-hidden="true" />
            Trazer {plural(chosen.length)}
          </Button>
        ) : null}
      </>
    );
  } else {
    const failed = phase.apps.filter(
      (app) => phase.progress.get(app.repository.fullName)?.kind === "failed",
    );
    body = (
      <ul class="flex flex-col gap-2" {...DIALOG_FOCUS_PROPS}>
        {phase.apps.map((app) => (
          <ProgressRow
            key={app.repository.fullName}
            name={app.repository.name}
            progress={phase.progress.get(app.repository.fullName) ?? { kind: "waiting" }}
          />
        ))}
      </ul>
    );
    footer =
      phase.kind === "finished" ? (
        <>
          {failed.length > 0 ? (
            <Button onClick={() => void bring(failed)}>Tentar de novo os que falharam</Button>
          ) : null}
          <Button variant="primary" onClick={onClose}>
            Concluir
          </Button>
        </>
      ) : undefined;
  }

  return (
    <Modal
      open
      onClose={onClose}
      dismissible={phase.kind !== "bringing"}
      width="lg"
      phase={phase.kind}
      icon={<DownloadCloud size={18} aria-hidden="true" />}
      title="Trazer meus apps"
      description="Traz para este computador os apps que você já tem no GitHub e na Vercel."
      footer={footer}
    >
      {body}
    </Modal>
  );
}

function ProgressRow({ name, progress }: { name: string; progress: AppProgress }) {
  return (
    <li
      data-bringing={name}
      data-state={progress.kind}
      class="flex flex-col gap-1 rounded-lg border border-zinc-800 p-3"
    >
      <div class="flex items-center gap-2">
        {progress.kind === "running" ? <Spinner size={14} /> : null}
        {progress.kind === "done" ? (
          <Check size={14} class="text-emerald-400" aria-hidden="true" />
        ) : null}
        {progress.kind === "failed" ? (
          <CircleAlert size={14} class="text-red-400" aria-hidden="true" />
        ) : null}
        <span class="text-sm font-medium text-zinc-50">{name}</span>
        <span class="text-xs text-zinc-400">
          {progress.kind === "waiting" ? "Aguardando..." : null}
          {progress.kind === "running" ? progress.detail : null}
          {progress.kind === "done" ? "Pronto" : null}
        </span>
      </div>
      {progress.kind === "done" && progress.warning ? (
        <p class="text-xs text-amber-300">{progress.warning}</p>
      ) : null}
      {progress.kind === "failed" ? (
        <>
          <p class="text-xs text-red-300">{progress.message}</p>
          {progress.details.trim() !== "" ? <TechnicalDetails text={progress.details} /> : null}
        </>
      ) : null}
    </li>
  );
}
