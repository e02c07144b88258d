// A small WebDriver client for WebKitWebDriver. Every call has a client-side
// time-out: the driver can hang without answering when the host misbehaves.

export class WebDriverError extends Error {}

export interface Session {
  readonly id: string;
  readonly base: string;
}

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

async function call<T>(
  base: string,
  method: string,
  path: string,
  body?: unknown,
  timeoutMs = 30_000,
): Promise<T> {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? undefined : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const json = (await response.json().catch(() => ({}))) as { value?: unknown };
  if (!response.ok) {
    const value = json.value as { error?: string; message?: string } | undefined;
    throw new WebDriverError(
      `${method} ${path}: ${value?.error ?? response.status} ${value?.message ?? ""}`,
    );
  }
  return json.value as T;
}

export async function newSession(base: string, binary: string, args: string[]): Promise<Session> {
  const value = await call<{ sessionId: string }>(
    base,
    "POST",
    "/session",
    { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } } },
    60_000,
  );
  return { id: value.sessionId, base };
}

export async function deleteSession(session: Session): Promise<void> {
  await call(session.base, "DELETE", `/session/${session.id}`, undefined, 15_000).catch(
    () => undefined,
  );
}

function s(session: Session, path: string) {
  return `/session/${session.id}${path}`;
}

/** Runs a script in the page; `args` become `arguments`. */
export function execute<T = unknown>(
  session: Session,
  script: string,
  args: unknown[] = [],
): Promise<T> {
  return call<T>(session.base, "POST", s(session, "/execute/sync"), { script, args });
}

/** Runs an async script: the body receives `done` as its last argument. */
export function executeAsync<T = unknown>(
  session: Session,
  script: string,
  args: unknown[] = [],
  timeoutMs = 60_000,
): Promise<T> {
  return call<T>(
    session.base,
    "POST",
    s(session, "/execute/async"),
    { script, args },
    timeoutMs + 5_000,
  );
}

export async function setScriptTimeout(session: Session, ms: number): Promise<void> {
  await call(session.base, "POST", s(session, "/timeouts"), { script: ms });
}

export type Locator = { css: string } | { xpath: string };

function using(locator: Locator) {
  return "css" in locator
    ? { using: "css selector", value: locator.css }
    : { using: "xpath", value: locator.xpath };
}

export async function find(session: Session, locator: Locator): Promise<string> {
  const value = await call<Record<string, string>>(
    session.base,
    "POST",
    s(session, "/element"),
    using(locator),
  );
  return value[ELEMENT];
}

export async function findAll(session: Session, locator: Locator): Promise<string[]> {
  const value = await call<Record<string, string>[]>(
    session.base,
    "POST",
    s(session, "/elements"),
    using(locator),
  );
  return value.map((v) => v[ELEMENT]);
}

export async function click(session: Session, element: string): Promise<void> {
  await call(session.base, "POST", s(session, `/element/${element}/click`), {});
}

export async function typeInto(session: Session, element: string, text: string): Promise<void> {
  await call(session.base, "POST", s(session, `/element/${element}/value`), { text });
}

export async function clear(session: Session, element: string): Promise<void> {
  await call(session.base, "POST", s(session, `/element/${element}/clear`), {});
}

export function text(session: Session, element: string): Promise<string> {
  return call<string>(session.base, "GET", s(session, `/element/${element}/text`));
}

export function attribute(session: Session, element: string, name: string): Promise<string | null> {
  return call<string | null>(
    session.base,
    "GET",
    s(session, `/element/${element}/attribute/${name}`),
  );
}

/** One input source of the W3C Actions endpoint: a keyboard or a mouse and its steps. */
export type InputSource =
  | { type: "key"; id: string; actions: KeyStep[] }
  | {
      type: "pointer";
      id: string;
      parameters: { pointerType: "mouse" };
      actions: PointerStep[];
    };

export type KeyStep =
  { type: "keyDown" | "keyUp"; value: string } | { type: "pause"; duration: number };

export type PointerStep =
  | {
      type: "pointerMove";
      origin?: "viewport" | "pointer" | Record<string, string>;
      x: number;
      y: number;
      duration?: number;
    }
  | { type: "pointerDown" | "pointerUp"; button: number }
  | { type: "pause"; duration: number };

/** Sends real input events through the driver, as a user's keyboard and mouse would. */
export async function performActions(session: Session, actions: InputSource[]): Promise<void> {
  await call(session.base, "POST", s(session, "/actions"), { actions });
  // Pressed keys and buttons stay pressed between calls unless released.
  await call(session.base, "DELETE", s(session, "/actions"));
}

/** WebDriver's code points for the keys the tests press. */
export const KEYS = {
  tab: "\uE004",
  enter: "\uE007",
  shift: "\uE008",
  escape: "\uE00C",
} as const;

/** Presses and releases each key of `keys` in turn. */
export async function sendKeys(session: Session, keys: string): Promise<void> {
  await performActions(session, [
    {
      type: "key",
      id: "keyboard",
      actions: [...keys].flatMap((k): KeyStep[] => [
        { type: "keyDown", value: k },
        { type: "keyUp", value: k },
      ]),
    },
  ]);
}

/** Shift+Tab, the way a user presses it: Shift held while Tab goes down and up. */
export async function shiftTab(session: Session): Promise<void> {
  await performActions(session, [
    {
      type: "key",
      id: "keyboard",
      actions: [
        { type: "keyDown", value: KEYS.shift },
        { type: "keyDown", value: KEYS.tab },
        { type: "keyUp", value: KEYS.tab },
        { type: "keyUp", value: KEYS.shift },
      ],
    },
  ]);
}

/**
 * Clicks the middle of an element `count` times in a row with the left mouse button, `gapMs`
 * apart (a person's double click leaves a few hundred milliseconds between its clicks).
 */
export async function mouseClicks(
  session: Session,
  element: string,
  count: number,
  gapMs = 0,
): Promise<void> {
  // Unlike an element click, pointer actions do not scroll their target into view.
  await execute(session, "arguments[0].scrollIntoView({ block: 'center' })", [
    { [ELEMENT]: element },
  ]);
  await performActions(session, [
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", origin: { [ELEMENT]: element }, x: 0, y: 0 },
        ...Array.from({ length: count }, (_, i): PointerStep[] => [
          ...(i > 0 && gapMs > 0 ? [{ type: "pause" as const, duration: gapMs }] : []),
          { type: "pointerDown", button: 0 },
          { type: "pointerUp", button: 0 },
        ]).flat(),
      ],
    },
  ]);
}

export function screenshot(session: Session): Promise<string> {
  return call<string>(session.base, "GET", s(session, "/screenshot"));
}

export function getWindowRect(session: Session) {
  return call<{ x: number; y: number; width: number; height: number }>(
    session.base,
    "GET",
    s(session, "/window/rect"),
  );
}

export function setWindowRect(session: Session, rect: { width?: number; height?: number }) {
  return call<{ width: number; height: number }>(
    session.base,
    "POST",
    s(session, "/window/rect"),
    rect,
  );
}

export async function refresh(session: Session): Promise<void> {
  await call(session.base, "POST", s(session, "/refresh"), {});
}

export { ELEMENT };
