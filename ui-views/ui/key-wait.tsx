import { Spinner } from "./spinner";

export const KEY_WAIT_TEXT = "Lendo a chave de acesso no cofre de senhas do sistema...";

/**
 * The visible wait while the credential store answers: it may be asking the user to unlock
 * it. The host bounds every credential call, so the wait always ends.
 */
export function KeyWait() {
  return (
    <span role="status" data-key-wait class="inline-flex items-center gap-2">
      <Spinner size={14} />
      {KEY_WAIT_TEXT}
    </span>
  );
}
