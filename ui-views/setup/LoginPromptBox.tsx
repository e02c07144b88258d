import { useEffect, useRef, useState } from "preact/hooks";
import { ExternalLink, Lightbulb } from "lucide-preact";
import { openUrl } from "../../ui-core/runner";
import type { LoginPrompt } from "../../ui-core/setup/requirements";
import { Spinner } from "../ui/spinner";
import { CopyButton } from "./CopyButton";

export { COPIED_FLAG_MS } from "./CopyButton";

/** What the user has to do in the browser during a login: the code, the page, the wait. */
export function LoginPromptBox({ prompt }: { prompt: LoginPrompt }) {
  const [openFailed, setOpenFailed] = useState(false);
  const mounted = useRef(true);

  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  const openPage = async (url: string) => {
    setOpenFailed(false);
    try {
      await openUrl(url);
    } catch {
      // Without a browser the address must still reach the user, or the login cannot finish.
      if (mounted.current) setOpenFailed(true);
    }
  };

  const { message, code, url, hint } = prompt;
  return (
    <div class="flex flex-col gap-3 rounded-xl border border-brand-500/25 bg-brand-500/5 p-4">
      <p class="text-sm text-zinc-200">{message}</p>

      {hint ? (
        <div class="flex items-start gap-2 rounded-lg bg-zinc-950/60 px-3 py-2 text-xs text-zinc-300">
          <Lightbulb size={14} class="mt-px shrink-0 text-amber-400" aria-hidden="true" />
          <span>{hint}</span>
        </div>
      ) : null}

      {code ? (
        <div class="flex flex-wrap items-center gap-3">
          <code class="rounded-lg border border-zinc-700 bg-zinc-950 px-4 py-2 font-mono text-2xl font-semibold tracking-[0.2em] text-zinc-50 select-all">
            {code}
          </code>
          <CopyButton text={code} label="Copiar código" />
        </div>
      ) : null}

      {url ? (
        <p class="text-xs text-zinc-400">
          A página não abriu?{" "}
          <button
            type="button"
            class="inline-flex items-center gap-1 rounded-md font-medium text-brand-400 hover:underline"
            onClick={() => void openPage(url)}
          >
            Clique aqui para abrir <ExternalLink size={12} aria-hidden="true" />
          </button>
        </p>
      ) : null}
      {url && openFailed ? (
        <p role="alert" class="text-xs text-red-300">
          Não foi possível abrir o navegador. Abra este endereço:{" "}
          <span class="font-mono break-all text-zinc-200 select-all">{url}</span>
        </p>
      ) : null}

      <div class="flex items-center gap-2 text-xs text-zinc-500">
        <Spinner size={12} />
        Aguardando sua confirmação no navegador...
      </div>
    </div>
  );
}
