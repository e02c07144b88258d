import { useEffect, useId, useRef, useState } from "preact/hooks";
import {
  Bot,
  CloudUpload,
  ExternalLink,
  FileUp,
  FolderOpen,
  Globe,
  History,
  Trash2,
} from "lucide-preact";
import type { LucideIcon } from "lucide-preact";
import { askClaudeToFixBuild } from "../ui-core/build-fix";
import { errorText } from "../ui-core/errors";
import { queuedPublicationState, type PublicationState } from "../ui-core/publish";
import { openClaudeCode, openFolder, openUrl } from "../ui-core/runner";
import type { ProjectRecord } from "../ui-core/store";
import { watchLiveState } from "../ui-core/live-state";
import { halfDoneSentence, versionDay, type LiveState } from "../ui-core/versions";
import { FixBuildContent, useFixingBuild } from "./fix-build";
import { AppMenu, type AppMenuChoice } from "./lifecycle/AppMenu";
import { LegacyImportDialog } from "./legacy/LegacyImportDialog";
import { announce } from "./ui/announcer";
import { Button, type ButtonVariant } from "./ui/button";
import { cn } from "./ui/cn";
import { TechnicalDetails } from "./ui/details";
import { onePerDoubleClick } from "./ui/single-click";
import { Spinner } from "./ui/spinner";

export type CardAction = "browser" | "claude" | "publish" | "folder";

type PublishRequest = (project: ProjectRecord) => void;

const CARD_ACTIONS = {
  browser: (project) => openUrl(project.vercelUrl),
  claude: (project) => openClaudeCode(project.localPath),
  // The publication runs in its own dialog, which the main view owns.
  publish: async (project, onPublish) => onPublish(project),
  folder: (project) => openFolder(project.localPath),
} as const satisfies Record<
  CardAction,
  (project: ProjectRecord, onPublish: PublishRequest) => Promise<void>
>;

interface CardButton {
  readonly action: CardAction;
  readonly label: string;
  readonly icon: LucideIcon;
  readonly variant: ButtonVariant;
  readonly tooltip?: (project: ProjectRecord) => string;
}

/** The card's action buttons, row by row; the buttons of a row share its width equally. */
const CARD_BUTTON_ROWS: readonly (readonly CardButton[])[] = [
  [
    { action: "claude", label: "Abrir Claude Code", icon: Bot, variant: "primary" },
    {
      action: "publish",
      label: "Publicar alterações",
      icon: CloudUpload,
      variant: "secondary",
      tooltip: () => "Colocar no ar o que mudou na pasta do app",
    },
  ],
  [
    {
      action: "browser",
      label: "Abrir no Navegador",
      icon: Globe,
      variant: "secondary",
      tooltip: () => "Abrir App no Navegador",
    },
    {
      action: "folder",
      label: "Abrir Pasta Local",
      icon: FolderOpen,
      variant: "secondary",
      tooltip: (project) => project.localPath,
    },
  ],
];

/** The card's main action, where focus goes when the card is new. */
const FIRST_ACTION: CardAction = "claude";

/** The main action button of the card of `projectId`, if that card is on the page. */
export function cardFocusTarget(projectId: string): HTMLElement | null {
  for (const card of document.querySelectorAll<HTMLElement>("article[data-project-id]")) {
    if (card.dataset.projectId === projectId)
      return card.querySelector<HTMLElement>(`[data-action="${FIRST_ACTION}"]`);
  }
  return null;
}

const DATE_FORMAT = new Intl.DateTimeFormat("pt-BR", { dateStyle: "medium" });
const RELATIVE_FORMAT = new Intl.RelativeTimeFormat("pt-BR", { numeric: "auto" });

const RELATIVE_UNITS = [
  ["year", 365 * 24 * 3600],
  ["month", 30 * 24 * 3600],
  ["week", 7 * 24 * 3600],
  ["day", 24 * 3600],
  ["hour", 3600],
  ["minute", 60],
] as const satisfies readonly (readonly [Intl.RelativeTimeFormatUnit, number])[];

/** "Publicado agora", "Publicado há 5 minutos", "Publicado ontem". */
export function publishedLabel(at: string, now: Date = new Date()): string {
  const seconds = (new Date(at).getTime() - now.getTime()) / 1000;
  if (Number.isNaN(seconds)) return "Publicado";
  for (const [unit, size] of RELATIVE_UNITS) {
    if (Math.abs(seconds) >= size) {
      return `Publicado ${RELATIVE_FORMAT.format(Math.round(seconds / size), unit)}`;
    }
  }
  return "Publicado agora";
}

/** "No ar desde agora", "No ar há 5 minutos", "No ar desde ontem". */
export function liveLabel(since: number, now: Date = new Date()): string {
  // Vercel's clock ahead of this computer's must not put the start in the future.
  const seconds = Math.min(0, (since - now.getTime()) / 1000);
  for (const [unit, size] of RELATIVE_UNITS) {
    if (Math.abs(seconds) >= size) {
      const when = RELATIVE_FORMAT.format(Math.round(seconds / size), unit);
      return when.startsWith("há ") ? `No ar ${when}` : `No ar desde ${when}`;
    }
  }
  return "No ar desde agora";
}

/** The stored address without a lower-case "http://" or "https://" in front. */
export function siteLabel(address: string): string {
  return address.replace(/^https?:\/\//, "");
}

/** The creation date in the medium pt-BR style, or the stored text when it is not a date. */
export function creationDate(createdAt: string): string {
  const date = new Date(createdAt);
  return Number.isNaN(date.getTime()) ? createdAt : DATE_FORMAT.format(date);
}

function firstLetter(name: string): string {
  const [first = ""] = name;
  return first.toUpperCase();
}

export interface ProjectCardProps {
  project: ProjectRecord;
  /** Starts "Publicar alterações" for this card's app. */
  onPublish: (project: ProjectRecord) => void;
  /** Opens the versions of this card's app. */
  onVersions?: (project: ProjectRecord) => void;
  /** Vercel can be asked what is live (its account is connected). */
  vercelConnected?: boolean;
  /** Opens the versions of this card's app to finish a going back left half-done. */
  onFinishGoingBack?: (project: ProjectRecord) => void;
  /** The stored record changed while the card looked (what Vercel serves corrected it). */
  onChanged?: (record: ProjectRecord) => void;
  /** A choice of the card's menu (copy the address, remove from the list, delete). */
  onMenu?: (project: ProjectRecord, choice: AppMenuChoice) => void;
}

/** What Vercel serves, as the one scheduler of every card reads it. */
function useLiveState(
  project: ProjectRecord,
  connected: boolean,
  onChanged: (record: ProjectRecord) => void,
): LiveState | null {
  const [state, setState] = useState<LiveState | null>(null);
  const changed = useRef(onChanged);
  changed.current = onChanged;
  useEffect(
    () => watchLiveState(project, connected, setState, (record) => changed.current(record)),
    [
      project.id,
      project.name,
      project.vercelUrl,
      project.publishedAt,
      project.localPath,
      connected,
    ],
  );
  return state;
}

const STILL_LIVE = "O site continua no ar com a versão anterior.";

/** What the card says of a last publication that ended without a build of its own. */
const STOPPED_SENTENCES = {
  canceled: "A última publicação foi cancelada.",
  blocked: "A última publicação foi bloqueada pela Vercel.",
  strange: "A Vercel informou uma situação desconhecida para a última publicação.",
} as const;

/** The last publication failed: the button that hands it to Claude Code, and why it could not. */
function FailedLine({
  since,
  deployment,
  project,
}: {
  since: number | null;
  deployment: string;
  project: ProjectRecord;
}) {
  const folder = project.localPath;
  const preparing = useFixingBuild(folder);
  const [failure, setFailure] = useState<{ message: string; details: string } | null>(null);
  const fix = async () => {
    setFailure(null);
    const outcome = await askClaudeToFixBuild(folder, { deployment, project });
    if (outcome.kind === "failed") setFailure(outcome);
  };
  return (
    <div data-live="failed" class="flex flex-col gap-1">
      <p class="text-xs text-red-300">
        A última publicação falhou. {since !== null ? STILL_LIVE : ""}
      </p>
      <button
        type="button"
        disabled={preparing}
        aria-busy={preparing}
        onClick={onePerDoubleClick(() => void fix())}
        class="inline-flex items-center gap-1 self-start text-xs text-brand-400 hover:text-brand-300 disabled:cursor-wait disabled:text-zinc-400"
      >
        <FixBuildContent preparing={preparing} size={12} />
      </button>
      {failure ? (
        <div role="alert" data-fix-failure class="flex flex-col gap-1">
          <p class="text-xs text-red-300">{failure.message}</p>
          {failure.details.trim() !== "" ? <TechnicalDetails text={failure.details} /> : null}
        </div>
      ) : null}
    </div>
  );
}

function LiveLine({ state, project }: { state: LiveState | null; project: ProjectRecord }) {
  if (state?.kind === "live")
    return (
      <p data-live="live" class="text-xs text-zinc-400">
        {liveLabel(state.since)}
      </p>
    );
  if (state?.kind === "older")
    return (
      <p data-live="older" class="text-xs text-zinc-400">
        No ar: versão de {versionDay(state.createdAt)}
      </p>
    );
  if (state?.kind === "publishing")
    return (
      <p data-live="publishing" class="text-xs text-amber-300">
        Publicando...
      </p>
    );
  if (state?.kind === "stopped" || state?.kind === "strange")
    return (
      <p data-live={state.kind} class="text-xs text-zinc-400">
        {STOPPED_SENTENCES[state.kind === "stopped" ? state.why : "strange"]}
        {state.since !== null ? ` ${STILL_LIVE}` : ""}
      </p>
    );
  if (state?.kind === "failed")
    return <FailedLine since={state.since} deployment={state.failed.url} project={project} />;
  return null;
}

/** Whether the app is live as its folder stands, looked at again after each action and on return. */
function usePublicationState(project: ProjectRecord, refresh: number): PublicationState | null {
  const [state, setState] = useState<PublicationState | null>(null);
  const [returned, setReturned] = useState(0);
  useEffect(() => {
    // The user edits the app elsewhere (Claude Code) and comes back to this window.
    const onFocus = () => setReturned((n) => n + 1);
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, []);
  useEffect(() => {
    let current = true;
    void queuedPublicationState(project).then((next) => {
      if (current) setState(next);
    });
    return () => {
      current = false;
    };
  }, [project.localPath, project.publishedCommit, project.publishedAt, refresh, returned]);
  return state;
}

/** A deletion that stopped half-way, with the way to end it. */
function HalfDeletedLine({ onFinish }: { onFinish: (() => void) | undefined }) {
  return (
    <div data-deleting class="flex flex-col gap-1">
      <p class="text-xs text-amber-300">A exclusão deste app ficou pela metade.</p>
      {onFinish ? (
        <button
          type="button"
          onClick={onFinish}
          class="inline-flex items-center gap-1 self-start text-xs text-brand-400 hover:text-brand-300"
        >
          <Trash2 size={12} aria-hidden="true" />
          Concluir exclusão
        </button>
      ) : null}
    </div>
  );
}

/** A going back that stopped half-way, with the way to end it. */
function HalfDoneLine({
  project,
  onFinish,
}: {
  project: ProjectRecord;
  onFinish: ((project: ProjectRecord) => void) | undefined;
}) {
  if (!project.goingBack) return null;
  return (
    <div data-going-back class="flex flex-col gap-1">
      <p class="text-xs text-amber-300">{halfDoneSentence(project.goingBack)}</p>
      {onFinish ? (
        <button
          type="button"
          onClick={() => onFinish(project)}
          class="inline-flex items-center gap-1 self-start text-xs text-brand-400 hover:text-brand-300"
        >
          <History size={12} aria-hidden="true" />
          Concluir
        </button>
      ) : null}
    </div>
  );
}

function PublicationLine({ state }: { state: PublicationState | null }) {
  if (state?.kind === "published")
    return (
      <p data-publication="published" class="text-xs text-emerald-400" title={state.at}>
        {publishedLabel(state.at)}
      </p>
    );
  if (state?.kind === "unpublished")
    return (
      <p data-publication="unpublished" class="text-xs text-amber-400">
        Alterações não publicadas
      </p>
    );
  return null;
}

export function ProjectCard({
  project,
  onPublish,
  onVersions,
  vercelConnected = false,
  onFinishGoingBack,
  onChanged = () => {},
  onMenu,
}: ProjectCardProps) {
  // A set rather than one action: the site link stays usable while another action runs.
  const [running, setRunning] = useState<ReadonlySet<CardAction>>(new Set());
  const [lastError, setLastError] = useState<string | null>(null);
  const [importOpen, setImportOpen] = useState(false);
  const nameId = useId();
  const [actionsDone, setActionsDone] = useState(0);
  const publication = usePublicationState(project, actionsDone);
  const deleting = project.deleting !== undefined;
  // A half-deleted app may have no Vercel project left to ask about.
  const live = useLiveState(project, vercelConnected && !deleting, onChanged);

  const busy = running.size > 0 || deleting;

  async function run(action: CardAction) {
    if (running.has(action)) return;
    setRunning((now) => new Set(now).add(action));
    setLastError(null);
    try {
      await CARD_ACTIONS[action](project, onPublish);
    } catch (e) {
      const message = errorText(e);
      setLastError(message);
      announce(`${project.name}: ${message}`, "assertive");
    } finally {
      setRunning((now) => {
        const next = new Set(now);
        next.delete(action);
        return next;
      });
      setActionsDone((n) => n + 1);
    }
  }

  const icon = (action: CardAction, Icon: LucideIcon) =>
    running.has(action) ? <Spinner size={14} /> : <Icon size={14} aria-hidden="true" />;

  return (
    <article
      data-project-id={project.id}
      aria-labelledby={nameId}
      class="flex h-full animate-pop-in flex-col gap-4 rounded-2xl border border-zinc-800 bg-zinc-900/40 p-5"
    >
      <div class="flex items-center gap-3">
        <div
          aria-hidden="true"
          class="grid size-10 shrink-0 place-items-center rounded-xl border border-zinc-700/60 bg-linear-to-br from-zinc-700 to-zinc-900 text-base font-semibold text-zinc-50"
        >
          {firstLetter(project.name)}
        </div>
        <div class="min-w-0 flex-1">
          <h3
            id={nameId}
            class="truncate text-base font-semibold text-zinc-50"
            title={project.name}
          >
            {project.name}
          </h3>
          <button
            type="button"
            title={project.vercelUrl}
            aria-describedby={nameId}
            onClick={onePerDoubleClick(() => void run("browser"))}
            class="inline-flex max-w-full items-center gap-1 rounded-md font-mono text-xs text-zinc-400 transition-colors hover:text-brand-400"
          >
            <span class="truncate">{siteLabel(project.vercelUrl)}</span>
            <ExternalLink size={12} class="shrink-0" aria-hidden="true" />
          </button>
          {deleting ? (
            <HalfDeletedLine onFinish={onMenu ? () => onMenu(project, "delete") : undefined} />
          ) : project.goingBack ? (
            <HalfDoneLine project={project} onFinish={onFinishGoingBack} />
          ) : (
            <>
              <PublicationLine state={publication} />
              <LiveLine state={live} project={project} />
            </>
          )}
        </div>
        {onMenu ? (
          <AppMenu
            appName={project.name}
            disabled={running.size > 0}
            unavailable={
              new Set<AppMenuChoice>([
                ...(project.vercelUrl === "" ? (["copy-address"] as const) : []),
                ...(deleting ? (["remove"] as const) : []),
              ])
            }
            onChoose={(choice) => onMenu(project, choice)}
          />
        ) : null}
      </div>

      <div class="flex flex-col gap-2">
        {CARD_BUTTON_ROWS.map((row, index) => (
          <div
            key={index}
            class="grid gap-2"
            style={{ gridTemplateColumns: `repeat(${row.length}, minmax(0, 1fr))` }}
          >
            {row.map((button) => (
              <Button
                key={button.action}
                data-action={button.action}
                variant={button.variant}
                size="sm"
                class={cn("w-full", row.length > 1 && "min-w-0 px-2!")}
                title={button.tooltip?.(project)}
                aria-describedby={nameId}
                disabled={busy}
                onClick={() => void run(button.action)}
              >
                {icon(button.action, button.icon)}
                <span class="truncate">{button.label}</span>
              </Button>
            ))}
          </div>
        ))}
        {onVersions ? (
          <Button
            variant="ghost"
            size="sm"
            class="w-full"
            data-action="versions"
            title="Ver o que está no ar e voltar para uma versão anterior"
            aria-describedby={nameId}
            disabled={busy}
            onClick={() => onVersions(project)}
          >
            <History size={14} aria-hidden="true" />
            Versões
          </Button>
        ) : null}
        <Button
          variant="ghost"
          size="sm"
          class="w-full"
          title="Copiar arquivos de um app antigo para servir de referência ao Claude Code"
          aria-describedby={nameId}
          disabled={busy}
          onClick={() => setImportOpen(true)}
        >
          <FileUp size={14} aria-hidden="true" />
          Importar arquivos de referência
        </Button>
      </div>

      <div class="mt-auto flex items-center gap-3 border-t border-zinc-800/70 pt-3 text-[11px]">
        {lastError ? (
          <span data-status="error" class="min-w-0 flex-1 truncate text-red-300" title={lastError}>
            {lastError}
          </span>
        ) : (
          <span
            data-status="path"
            class="min-w-0 flex-1 truncate font-mono text-zinc-600"
            title={project.localPath}
          >
            {project.localPath}
          </span>
        )}
        <time dateTime={project.createdAt} class="shrink-0 text-zinc-500">
          {creationDate(project.createdAt)}
        </time>
      </div>

      {importOpen ? (
        <LegacyImportDialog project={project} onClose={() => setImportOpen(false)} />
      ) : null}
    </article>
  );
}
