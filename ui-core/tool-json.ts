// Reading the JSON a tool printed, as the runner hands it over. The host delivers output in
// pieces, one per line, and a pause in the middle of a long line cuts it there too; the runner
// joins the pieces with line breaks. A JSON text never holds a raw line break inside a string,
// so every line break in it is either whitespace between tokens or such a cut: dropping them
// all gives the text the tool printed.

/** The JSON value of a tool's output, or undefined when it holds none. */
export function parseToolJson(text: string): unknown {
  try {
    return JSON.parse(text.replace(/[\r\n]+/g, ""));
  } catch {
    return undefined;
  }
}
