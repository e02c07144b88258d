// The page side of importing an older app's files into a project's reference folder:
// the pickers, the selection rules, the import call and its summary sentence.
import { dialogService, hostCommands, type DialogFilter, type ImportSummary } from "./host";

export const LEGACY_FOLDER = "_legacy_reference";

/** The first message handed to Claude Code after an import. */
export const MIGRATION_PROMPT =
  "Detectei arquivos legados em _legacy_reference/. Migre a interface, estilos e lógica de JavaScript/localStorage para os componentes Next.js em /app utilizando lib/api.ts para persistência e Tailwind para layout. Ao concluir, atualize o app.";

export const LEGACY_FOLDER_PICKER_TITLE = "Escolha a pasta do app antigo";
export const LEGACY_FILES_PICKER_TITLE = "Escolha os arquivos do app antigo";

export const LEGACY_FILE_FILTERS = [
  {
    name: "Arquivos do app (HTML, JS, CSS)",
    extensions: ["html", "htm", "js", "mjs", "jsx", "ts", "tsx", "css", "json"],
  },
  { name: "Todos os arquivos", extensions: ["*"] },
] as const satisfies readonly DialogFilter[];

const BYTES_PER_MB = 1048576;

/** Copies the selection, unchanged and in order, into the project's reference folder. */
export function importLegacyFiles(
  folder: string,
  selection: readonly string[],
): Promise<ImportSummary> {
  return hostCommands.importLegacyFiles(folder, [...selection]);
}

/** Megabytes with one decimal and a decimal comma, a half rounding up. */
function formatMegabytes(bytes: number): string {
  // Integer arithmetic: 2.25 MB must become 2,3, which binary floating point gets wrong.
  const tenths =
    (BigInt(Math.round(bytes)) * 20n + BigInt(BYTES_PER_MB)) / BigInt(2 * BYTES_PER_MB);
  return `${tenths / 10n},${tenths % 10n}`;
}

export function summarizeImport(
  summary: Pick<ImportSummary, "files" | "bytes" | "untouched">,
): string {
  const count = `${summary.files} ${summary.files === 1 ? "arquivo copiado" : "arquivos copiados"}`;
  const size = summary.bytes >= BYTES_PER_MB ? ` (${formatMegabytes(summary.bytes)} MB)` : "";
  return `${count}${size} para ${LEGACY_FOLDER}.${untouchedSentence(summary.untouched ?? [])}`;
}

/** Names the project files left alone because they are links (never written through). */
function untouchedSentence(names: readonly string[]): string {
  if (names.length === 0) return "";
  if (names.length === 1)
    return ` O arquivo ${names[0]} é um link para outro lugar e não foi alterado.`;
  const list = `${names.slice(0, -1).join(", ")} e ${names[names.length - 1]}`;
  return ` Os arquivos ${list} são links para outro lugar e não foram alterados.`;
}

/** One chosen folder, or null when the user cancelled. */
export async function pickLegacyFolder(): Promise<string[] | null> {
  const picked = await dialogService.open({
    title: LEGACY_FOLDER_PICKER_TITLE,
    directory: true,
    multiple: false,
  });
  return typeof picked === "string" && picked !== "" ? [picked] : null;
}

/** The chosen files, or null when the user cancelled or chose nothing. */
export async function pickLegacyFiles(): Promise<string[] | null> {
  const picked = await dialogService.open({
    title: LEGACY_FILES_PICKER_TITLE,
    directory: false,
    multiple: true,
    filters: LEGACY_FILE_FILTERS.map((filter) => ({
      name: filter.name,
      extensions: [...filter.extensions],
    })),
  });
  if (typeof picked === "string") return picked === "" ? null : [picked];
  if (!Array.isArray(picked) || picked.length === 0) return null;
  return picked;
}

/**
 * The current selection followed by the picked paths not already in it (ignoring
 * letter case). Paths of one batch are not compared with each other.
 */
export function mergeSelections(current: readonly string[], picked: readonly string[]): string[] {
  const known = new Set(current.map((path) => path.toLowerCase()));
  return [...current, ...picked.filter((path) => !known.has(path.toLowerCase()))];
}

/** The last segment of a path, with slashes or backslashes; "C:\\" gives "C:". */
export function baseName(path: string): string {
  const pieces = path.replace(/[\\/]+$/, "").split(/[\\/]/);
  const last = pieces[pieces.length - 1] ?? "";
  return last === "" ? path : last;
}
