import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { CircleCheck, CircleX, Eye, EyeOff, RotateCcw, Settings, Wifi } from "lucide-preact";
import { checkServerHealth, type ServerHealth } from "../../ui-core/api";
import { DEFAULT_API_URL, DEFAULT_TEMPLATE_REPO } from "../../ui-core/constants";
import { errorText } from "../../ui-core/errors";
import { TEMPLATE_REPO_PATTERN, type AppSettings } from "../../ui-core/store";
import { isHttpUrl } from "../../ui-core/url";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { Modal } from "../ui/dialog";
import { Field, fieldMessageId } from "../ui/field";
import { inputClass } from "../ui/input";
import { Notice } from "../ui/notice";
import { onePerDoubleClick } from "../ui/single-click";
import { Spinner } from "../ui/spinner";
import { KeyWait } from "../ui/key-wait";

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
  settings: AppSettings;
  /** The access key is still being read from the credential store. */
  keyLoading?: boolean;
  onSave: (settings: AppSettings) => Promise<void>;
}

export const SETTINGS_FORM_ID = "settings-form";
export const ADDRESS_ERROR = "Informe uma URL válida (https://…).";
export const REPOSITORY_ERROR = "Use o formato dono/repositorio.";

const FIELD_INPUT = cn(inputClass, "font-mono text-[13px]!");

/** The error line of the address field, if any; a blank address has none but is not valid. */
export function addressError(address: string): string | null {
  const trimmed = address.trim();
  return trimmed !== "" && !isHttpUrl(trimmed) ? ADDRESS_ERROR : null;
}

/** The error line of the repository field, if any; an empty repository falls back to the default. */
export function repositoryError(repository: string): string | null {
  const trimmed = repository.trim();
  return trimmed !== "" && !TEMPLATE_REPO_PATTERN.test(trimmed) ? REPOSITORY_ERROR : null;
}

/** Nothing of the dialog lives while it is closed, so every opening starts from `settings`. */
export function SettingsDialog(props: SettingsDialogProps) {
  return props.open ? <OpenSettingsDialog {...props} /> : null;
}

function OpenSettingsDialog({
  onClose,
  settings,
  keyLoading = false,
  onSave,
}: SettingsDialogProps) {
  const [address, setAddress] = useState(settings.apiUrl);
  const [accessKey, setAccessKey] = useState(settings.adminToken);
  // The key arrives from the credential store after the dialog may have opened.
  useEffect(() => {
    if (!keyLoading) setAccessKey(settings.adminToken);
  }, [keyLoading, settings.adminToken]);
  const [repository, setRepository] = useState(settings.templateRepo);
  const [keyShown, setKeyShown] = useState(false);
  const [testing, setTesting] = useState(false);
  const [result, setResult] = useState<ServerHealth | null>(null);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);

  // Each test run gets a number; an answer for an address that has since changed is dropped.
  const testRun = useRef(0);
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  const urlError = addressError(address);
  const repoError = repositoryError(repository);
  const valid = urlError === null && repoError === null && address.trim() !== "";

  const changeAddress = (text: string) => {
    testRun.current += 1;
    setAddress(text);
    setTesting(false);
    setResult(null);
  };

  const testConnection = async () => {
    if (testing || !valid) return;
    const run = ++testRun.current;
    setTesting(true);
    setResult(null);
    const answer = await checkServerHealth(address).catch((): ServerHealth => "offline");
    if (!mounted.current || run !== testRun.current) return;
    setResult(answer);
    setTesting(false);
  };

  const save = async (event: Event) => {
    event.preventDefault();
    if (!valid || saving || keyLoading) return;
    setSaving(true);
    setSaveError(null);
    try {
      await onSave({ adminToken: accessKey, apiUrl: address, templateRepo: repository });
    } catch (e) {
      // Keep the dialog and every edit, so nothing typed is lost.
      if (mounted.current) {
        setSaveError(errorText(e));
        setSaving(false);
      }
      return;
    }
    if (mounted.current) onClose();
  };

  return (
    <Modal
      open
      onClose={onClose}
      icon={<Settings size={18} aria-hidden="true" />}
      title="Configurações"
      description="Normalmente não é preciso mexer aqui. O app já vem configurado."
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>
            Cancelar
          </Button>
          <Button
            variant="primary"
            type="submit"
            form={SETTINGS_FORM_ID}
            disabled={!valid || saving || keyLoading}
          >
            {saving ? <Spinner size={16} /> : null}
            Salvar
          </Button>
        </>
      }
    >
      <form id={SETTINGS_FORM_ID} noValidate class="flex flex-col gap-4" onSubmit={save}>
        <Field
          label="URL da API"
          htmlFor="api-url"
          error={urlError ?? undefined}
          hint={
            address.trim() === DEFAULT_API_URL ? (
              "Padrão do Velarto."
            ) : (
              <RestoreDefault onClick={() => changeAddress(DEFAULT_API_URL)} />
            )
          }
        >
          <input
            id="api-url"
            type="url"
            class={FIELD_INPUT}
            placeholder={DEFAULT_API_URL}
            spellcheck={false}
            value={address}
            aria-invalid={urlError !== null}
            aria-describedby={fieldMessageId("api-url")}
            onInput={(e) => changeAddress(e.currentTarget.value)}
          />
        </Field>

        <Field
          label="Token Admin"
          htmlFor="admin-token"
          hint={keyLoading ? <KeyWait /> : "Armazenado apenas neste computador."}
        >
          <div class="relative">
            <input
              id="admin-token"
              // Preact's typings split inputs by kind; one input that switches kinds fits none.
              type={keyShown ? "text" : ("password" as "text")}
              class={cn(FIELD_INPUT, "pr-10!")}
              placeholder="Cole aqui o token de administrador"
              autoComplete="off"
              spellcheck={false}
              value={accessKey}
              disabled={keyLoading}
              aria-busy={keyLoading}
              aria-describedby={fieldMessageId("admin-token")}
              onInput={(e) => setAccessKey(e.currentTarget.value)}
            />
            <button
              type="button"
              class="absolute inset-y-0 right-0 grid w-10 place-items-center rounded-r-lg text-zinc-500 transition-colors hover:text-zinc-200 focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-brand-400"
              aria-label={keyShown ? "Ocultar token" : "Mostrar token"}
              title={keyShown ? "Ocultar token" : "Mostrar token"}
              onClick={onePerDoubleClick(() => setKeyShown((shown) => !shown))}
            >
              {keyShown ? (
                <EyeOff size={16} aria-hidden="true" />
              ) : (
                <Eye size={16} aria-hidden="true" />
              )}
            </button>
          </div>
        </Field>

        <Field
          label="Repositório template (GitHub)"
          htmlFor="template-repo"
          error={repoError ?? undefined}
          hint={
            repository.trim() === DEFAULT_TEMPLATE_REPO ? (
              "Base usada para cada novo aplicativo."
            ) : (
              <RestoreDefault onClick={() => setRepository(DEFAULT_TEMPLATE_REPO)} />
            )
          }
        >
          <input
            id="template-repo"
            type="text"
            class={FIELD_INPUT}
            placeholder={DEFAULT_TEMPLATE_REPO}
            autoComplete="off"
            spellcheck={false}
            value={repository}
            aria-invalid={repoError !== null}
            aria-describedby={fieldMessageId("template-repo")}
            onInput={(e) => setRepository(e.currentTarget.value)}
          />
        </Field>

        <div class="flex items-center gap-3 rounded-xl border border-zinc-800 bg-zinc-900/40 px-3 py-2.5">
          <Button size="sm" disabled={testing || !valid} onClick={() => void testConnection()}>
            {testing ? <Spinner size={14} /> : <Wifi size={14} aria-hidden="true" />}
            Testar conexão
          </Button>
          <div aria-live="polite" class="min-w-0 text-xs">
            <TestResult testing={testing} result={result} />
          </div>
        </div>

        {saveError ? <Notice tone="error">{saveError}</Notice> : null}
      </form>
    </Modal>
  );
}

function RestoreDefault({ onClick }: { onClick: () => void }) {
  return (
    <button
      type="button"
      class="inline-flex items-center gap-1 rounded-md text-xs text-zinc-500 transition-colors hover:text-zinc-200 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-400"
      onClick={onClick}
    >
      <RotateCcw size={12} aria-hidden="true" />
      Restaurar padrão
    </button>
  );
}

// No answer at all: the connection (or the address) is what the user can check.
const UNREACHABLE_TEXT = "Sem resposta de /up. Verifique sua internet e o endereço.";

function TestResult({ testing, result }: { testing: boolean; result: ServerHealth | null }) {
  if (testing) return null;
  if (result === "online")
    return (
      <ResultLine
        icon={<CircleCheck size={14} class="shrink-0 text-emerald-400" aria-hidden="true" />}
      >
        <span class="text-emerald-300">API respondendo</span>
      </ResultLine>
    );
  if (result === "offline" || result === "unreachable")
    return (
      <ResultLine icon={<CircleX size={14} class="shrink-0 text-red-400" aria-hidden="true" />}>
        <span class="text-red-300">
          {result === "offline" ? "Sem resposta de /up" : UNREACHABLE_TEXT}
        </span>
      </ResultLine>
    );
  return <span class="text-zinc-500">Faz GET em /up</span>;
}

function ResultLine({ icon, children }: { icon: ComponentChildren; children: ComponentChildren }) {
  return (
    <span class="inline-flex items-center gap-1.5">
      {icon}
      {children}
    </span>
  );
}
