import { useEffect, useRef, useState } from "preact/hooks";
import { Check, Copy } from "lucide-preact";
import { Button } from "../ui/button";

/** How long the copy button says "Copiado!". */
export const COPIED_FLAG_MS = 1500;

/** Copies a text to the clipboard and says so for a moment. */
export function CopyButton({ text, label }: { text: string; label: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const mounted = useRef(true);

  useEffect(
    () => () => {
      mounted.current = false;
      clearTimeout(timer.current);
    },
    [],
  );

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      // A refused clipboard leaves the button as it was; the text stays readable on screen.
      return;
    }
    if (!mounted.current) return;
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_FLAG_MS);
  };

  return (
    <Button size="sm" onClick={() => void copy()}>
      {copied ? (
        <Check size={14} class="text-emerald-400" aria-hidden="true" />
      ) : (
        <Copy size={14} aria-hidden="true" />
      )}
      {copied ? "Copiado!" : label}
    </Button>
  );
}
