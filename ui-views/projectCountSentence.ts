/** The sentence under "Seus aplicativos" for a number of stored projects. */
export function projectCountSentence(count: number): string {
  if (count === 0) return "Crie, publique e continue editando seus apps com o Claude Code.";
  return `${count} ${count === 1 ? "aplicativo criado" : "aplicativos criados"} neste computador.`;
}
