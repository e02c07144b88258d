/**
 * The single-line text-input look. Invalid is driven by `aria-invalid`, so marking the control
 * for assistive technology also turns its border and focus ring red.
 */
export const inputClass =
  "h-10 w-full rounded-lg border border-zinc-800 bg-zinc-900/40 px-3 text-sm text-zinc-100 " +
  "placeholder:text-zinc-600 outline-none transition-[color,background-color,border-color,box-shadow] " +
  "hover:border-zinc-700 focus:border-zinc-600 focus:ring-4 focus:ring-zinc-500/15 " +
  "aria-invalid:border-red-500/30 aria-invalid:focus:border-red-500/30 aria-invalid:focus:ring-red-500/15 " +
  "disabled:cursor-not-allowed disabled:opacity-60";
