import type { TargetedEvent, TargetedKeyboardEvent } from "preact";
import { useEffect, useId, useRef, useState } from "preact/hooks";
import { Rocket, Settings, Sparkles } from "lucide-preact";
import { VERCEL_APP_DOMAIN } from "../../ui-core/constants";
import { toCreationError, type CreationError } from "../../ui-core/creation-error";
import { errorText } from "../../ui-core/errors";
import { LEGACY_FOLDER } from "../../ui-core/legacy";
import {
  createProject,
  PROJECT_NAME_MAX_LENGTH,
  projectFolder,
  projectSlug,
  validateProjectName,
} from "../../ui-core/pipeline";
import type { SetupController } from "../../ui-core/setup/controller";
import type { AppSettings, ProjectRecord } from "../../ui-core/store";
import {
  choosePlace,
  loadCreationPlaces,
  rememberedTeam,
  type CreationPlaces,
} from "../../ui-core/vercel-teams";
import { LegacyChooser } from "../legacy/LegacyChooser";
import { SetupPanel } from "../setup/SetupPanel";
import { announce } from "../ui/announcer";
import { Button, TALL_BUTTON_CLASS } from "../ui/button";
import { isCompositionKey } from "../ui/composition";
import { Modal } from "../ui/dialog";
import { Field, fieldMessageId } from "../ui/field";
import { inputClass } from "../ui/input";
import { cn } from "../ui/cn";
import { Notice } from "../ui/notice";
import { KeyWait } from "../ui/key-wait";
import { useSetup } from "../useSetup";
import { CreationErrorPanel } from "./CreationErrorPanel";
import { useRemedy } from "./remedy";
import { CreationProgress, STEP_COUNT } from "./CreationProgress";
import { TeamPlace } from "./TeamPlace";

export interface NewProjectDialogProps {
  open: boolean;
  onClose: () => void;
  settings: AppSettings;
  /** The access key is still being read from the credential store. */
  keyLoading?: boolean;
  setup: SetupController;
  existingNames: readonly string[];
  onCreated: (record: ProjectRecord) => void;
  onOpenSettings: () => void;
  /** Where focus goes after closing when the button that opened the dialog is gone. */
  returnFocus?: () => HTMLElement | null;
}

export type CreationPhase =
  // `taken`: the sentence saying where the name tried last is already in use.
  | { readonly kind: "form"; readonly taken?: string }
  | { readonly kind: "creating"; readonly step: number; readonly detail: string }
  | { readonly kind: "error"; readonly error: CreationError }
  | {
      readonly kind: "done";
      readonly warnings: readonly string[];
      readonly imported: string | null;
    };

/** How long a clean success stays on screen before the dialog closes itself. */
export const CLOSE_DELAY_MS = { plain: 800, imported: 1500 } as const;

/** The public address the name will get, as the hint under the field shows it. */
export function addressPreview(name: string): string {
  return `https://${name.replace(/-+$/, "")}.${VERCEL_APP_DOMAIN}`;
}

function description(phase: CreationPhase, name: string): string {
  switch (phase.kind) {
    case "creating":
      return `Criando “${name}”... Isso leva alguns minutos. Não feche o programa.`;
    case "done":
      return `“${name}” está no ar!`;
    default:
      return "Dê um nome ao seu app. Ele também vira o endereço do app na internet.";
  }
}

/** Names a new app, starts its creation, and follows it to success or to a failure with a remedy. */
export function NewProjectDialog(props: NewProjectDialogProps) {
  // Every opening starts afresh: the state lives in a component that exists only while open.
  return props.open ? <NewProjectSession {...props} /> : null;
}

function NewProjectSession({
  onClose,
  settings,
  keyLoading = false,
  setup: controller,
  existingNames,
  onCreated,
  onOpenSettings,
  returnFocus,
}: NewProjectDialogProps) {
  const setup = useSetup(controller);
  const fieldId = useId();
  const [name, setName] = useState("");
  // The field's raw text while an accent or an input method composes; null otherwise.
  const [draft, setDraft] = useState<string | null>(null);
  const [touched, setTouched] = useState(false);
  const [phase, setPhase] = useState<CreationPhase>({ kind: "form" });
  const [sources, setSources] = useState<string[]>([]);
  const [places, setPlaces] = useState<CreationPlaces | null>(null);

  const currentStep = useRef(1);
  const running = useRef(false);
  const composing = useRef(false);
  const mounted = useRef(true);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;

  useEffect(
    () => () => {
      mounted.current = false;
      if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    },
    [],
  );

  const nameInput = useRef<HTMLInputElement>(null);
  // The name as it is submitted: a hyphen the adjustment left at the end (where a space was
  // typed, say) goes, so it is never an error of its own.
  const submitted = name.replace(/-+$/, "");
  const validation = validateProjectName(submitted, existingNames);
  const taken = phase.kind === "form" ? (phase.taken ?? null) : null;
  const shownMessage = (touched && name !== "" ? validation : null) ?? taken;

  // A taken name comes back selected, so typing replaces it.
  useEffect(() => {
    if (taken !== null) nameInput.current?.select();
  }, [taken]);
  const keyMissing = !keyLoading && settings.adminToken === "";
  const ready = setup.summary === "ready";

  // The account's teams, read once the Vercel account is there; a failure leaves the line out
  // (creation reads them again and says what went wrong).
  useEffect(() => {
    if (!ready) return;
    let current = true;
    loadCreationPlaces().then(
      (read) => {
        if (current) setPlaces(read);
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [ready]);
  const blocked = !ready || keyLoading || keyMissing || setup.busy;
  const submitDisabled = validation !== null || blocked;

  async function submit() {
    setTouched(true);
    if (validation !== null || blocked || running.current) return;
    running.current = true;
    const target = submitted;
    currentStep.current = 1;
    setPhase({ kind: "creating", step: 1, detail: "Começando..." });
    let outcome: Awaited<ReturnType<typeof createProject>>;
    try {
      outcome = await createProject(
        target,
        (step, text) => {
          currentStep.current = step;
          if (mounted.current) setPhase({ kind: "creating", step, detail: text });
        },
        { legacySources: sources, vercelTeamId: places?.chosen.id ?? rememberedTeam() },
      );
    } catch (failure) {
      running.current = false;
      if (mounted.current) {
        const error = toCreationError(failure, currentStep.current);
        // Nothing was made: the form takes another name rather than offering a retry.
        setPhase(
          error.nameTaken ? { kind: "form", taken: error.message } : { kind: "error", error },
        );
      }
      return;
    }
    running.current = false;
    const warnings = [...outcome.warnings];
    try {
      onCreated(outcome.project);
    } catch (e) {
      // The app exists; the dialog must still end instead of hanging in the running state.
      warnings.push(`Projeto criado, mas não consegui mostrá-lo na lista: ${errorText(e)}`);
    }
    announce(`Projeto criado com sucesso! “${target}” está no ar!`);
    if (!mounted.current) return;
    setPhase({ kind: "done", warnings, imported: outcome.imported });
    if (warnings.length === 0) {
      const delay = outcome.imported !== null ? CLOSE_DELAY_MS.imported : CLOSE_DELAY_MS.plain;
      closeTimer.current = setTimeout(() => {
        closeTimer.current = null;
        latestClose.current();
      }, delay);
    }
  }

  const { onRemedy, preparing } = useRemedy({
    setup,
    openSettings: onOpenSettings,
    folder: () => projectFolder(submitted),
    failure: phase.kind === "error" ? phase.error : null,
  });

  /** Turns the field's text into a name, keeping the caret where the user is typing. */
  function convert(input: HTMLInputElement) {
    const typed = input.value;
    const slug = projectSlug(typed);
    if (typed !== slug) {
      const caret = Math.min(
        projectSlug(typed.slice(0, input.selectionStart ?? typed.length)).length,
        slug.length,
      );
      input.value = slug;
      input.setSelectionRange(caret, caret);
    }
    setName(slug);
    if (taken !== null) setPhase({ kind: "form" });
  }

  // A dead key starts a composition that the next key ends: rewriting the text in between would
  // lose the accent's letter, so the text is converted once the composition ends.
  function onInput(event: TargetedEvent<HTMLInputElement>) {
    const input = event.currentTarget;
    if (composing.current || (event as unknown as InputEvent).isComposing) setDraft(input.value);
    else convert(input);
  }

  function onCompositionStart(event: TargetedEvent<HTMLInputElement>) {
    composing.current = true;
    setDraft(event.currentTarget.value);
  }

  function onCompositionEnd(event: TargetedEvent<HTMLInputElement>) {
    composing.current = false;
    setDraft(null);
    convert(event.currentTarget);
  }

  function onKeyDown(event: TargetedKeyboardEvent<HTMLInputElement>) {
    if (event.key !== "Enter" || isCompositionKey(event)) return;
    event.preventDefault();
    if (!submitDisabled) void submit();
  }

  let body;
  let footer;
  if (phase.kind === "creating") {
    body = <CreationProgress step={phase.step} detail={phase.detail} />;
  } else if (phase.kind === "done") {
    body = (
      <div class="flex flex-col gap-4">
        <CreationProgress step={STEP_COUNT + 1} detail="Concluído" />
        {phase.imported !== null ? <Notice tone="success">{phase.imported}</Notice> : null}
        {phase.warnings.map((warning, index) => (
          <Notice key={index} tone="warning">
            {warning}
          </Notice>
        ))}
      </div>
    );
    footer =
      phase.warnings.length > 0 ? (
        <Button variant="primary" onClick={onClose}>
          Concluir
        </Button>
      ) : undefined;
  } else {
    body = (
      <div class="flex flex-col gap-5">
        {!ready || setup.busy ? <SetupPanel setup={setup} compact /> : null}
        <Field
          label="Nome do Aplicativo"
          htmlFor={fieldId}
          error={shownMessage ?? undefined}
          hint={
            name !== "" ? (
              <>
                {"Endereço: "}
                <span class="font-mono text-zinc-400">{addressPreview(name)}</span>
              </>
            ) : (
              "Exemplo: vistoria-imoveis. Acentos e espaços são ajustados automaticamente."
            )
          }
        >
          <input
            ref={nameInput}
            id={fieldId}
            // Focus goes here when a taken name brings the form back.
            {...(taken !== null ? { "data-dialog-focus": "" } : {})}
            type="text"
            value={draft ?? name}
            placeholder="vistoria-imoveis"
            maxLength={PROJECT_NAME_MAX_LENGTH}
            autocomplete="off"
            spellcheck={false}
            aria-invalid={shownMessage !== null ? true : undefined}
            aria-describedby={fieldMessageId(fieldId)}
            class={cn(inputClass, "h-12! font-mono text-base!")}
            onInput={onInput}
            onCompositionStart={onCompositionStart}
            onCompositionEnd={onCompositionEnd}
            onBlur={() => setTouched(true)}
            onKeyDown={onKeyDown}
          />
        </Field>
        <TeamPlace
          places={places}
          disabled={setup.busy}
          onChoose={(id) => {
            if (places) setPlaces(choosePlace(places, id));
          }}
        />
        <div class="flex flex-col gap-2">
          <p class="text-sm font-medium text-zinc-200">Migrar app existente (opcional)</p>
          <LegacyChooser selection={sources} onChange={setSources} />
          <p class="text-xs text-zinc-500">
            {sources.length > 0
              ? `Os arquivos serão copiados para ${LEGACY_FOLDER} e o Claude Code já abre com o pedido de migração.`
              : "Tem um app antigo em HTML/JavaScript? Selecione a pasta ou os arquivos dele para servir de base."}
          </p>
        </div>
        <StatusNotice
          summary={setup.summary}
          keyLoading={keyLoading}
          keyMissing={keyMissing}
          onOpenSettings={onOpenSettings}
        />
        {phase.kind === "error" ? (
          <CreationErrorPanel
            error={phase.error}
            busy={setup.busy}
            preparing={preparing}
            onRemedy={onRemedy}
          />
        ) : null}
      </div>
    );
    footer = (
      <>
        <Button variant="ghost" disabled={setup.busy} onClick={onClose}>
          Cancelar
        </Button>
        <Button
          variant="primary"
          class={TALL_BUTTON_CLASS}
          disabled={submitDisabled}
          onClick={() => void submit()}
        >
          <Rocket size={16} aria-hidden="true" />
          {phase.kind === "error" ? "Tentar novamente" : "Criar e Publicar"}
        </Button>
      </>
    );
  }

  return (
    <Modal
      open
      onClose={onClose}
      dismissible={phase.kind !== "creating"}
      phase={taken !== null ? "taken" : phase.kind}
      returnFocus={returnFocus}
      width="xl"
      icon={<Sparkles size={18} aria-hidden="true" />}
      title="Criar novo aplicativo"
      description={description(phase, name)}
      footer={footer}
    >
      {body}
    </Modal>
  );
}

function StatusNotice({
  summary,
  keyLoading,
  keyMissing,
  onOpenSettings,
}: {
  summary: SetupController["summary"];
  keyLoading: boolean;
  keyMissing: boolean;
  onOpenSettings: () => void;
}) {
  switch (summary) {
    case "checking":
      return <Notice tone="info">Verificando o computador...</Notice>;
    case "needs-setup":
      return (
        <Notice tone="warning">
          Por favor, conclua a instalação das ferramentas acima antes de criar seu primeiro app.
        </Notice>
      );
    case "ready":
      if (keyLoading)
        return (
          <Notice tone="info">
            <KeyWait />
          </Notice>
        );
      return keyMissing ? (
        <Notice
          tone="warning"
          action={
            <Button size="sm" onClick={onOpenSettings}>
              <Settings size={14} aria-hidden="true" />
              Configurações
            </Button>
          }
        >
          Falta a chave de acesso do Velarto.
        </Notice>
      ) : null;
  }
}
