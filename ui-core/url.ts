/**
 * Whether `text`, trimmed, is an absolute web address with the http or https scheme, as the
 * WHATWG URL parser of the web view reads it.
 */
export function isHttpUrl(text: string): boolean {
  let url: URL;
  try {
    url = new URL(text.trim());
  } catch {
    return false;
  }
  return url.protocol === "https:" || url.protocol === "http:";
}
