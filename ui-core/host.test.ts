import { describe, expect, it } from "vitest";
import { createWebKitTransport, type HostEvent } from "./host";

type Sent = string[];

// A window with only the host channels under test.
const channels: { name: string; window: (sent: Sent) => Partial<Window> }[] = [
  {
    name: "WebKit script messages",
    window: (sent) => ({
      webkit: { messageHandlers: { velarto: { postMessage: (t) => sent.push(t) } } },
    }),
  },
  {
    name: "WebView2 web messages",
    window: (sent) => ({ chrome: { webview: { postMessage: (t) => sent.push(t) } } }),
  },
];

describe.each(channels)("transport over $name", ({ window: make }) => {
  function setUp() {
    const sent: Sent = [];
    const win = make(sent) as Window;
    return { sent, win, transport: createWebKitTransport(win) };
  }

  it("sends one JSON message per call and settles each by its id", async () => {
    const { sent, win, transport } = setUp();
    const first = transport.invoke("fs.exists", { path: "C:\\Users\\José\\app" });
    const second = transport.invoke("path.documentDir");
    expect(sent.map((text) => JSON.parse(text))).toEqual([
      { id: 1, cmd: "fs.exists", args: { path: "C:\\Users\\José\\app" } },
      { id: 2, cmd: "path.documentDir", args: {} },
    ]);
    win.__velartoReceive!({ id: 2, err: "Não encontrei a pasta Documentos" });
    win.__velartoReceive!({ id: 99, ok: "ignorado" });
    win.__velartoReceive!({ id: 1, ok: true });
    await expect(first).resolves.toBe(true);
    await expect(second).rejects.toThrow("Não encontrei a pasta Documentos");
  });

  it("hands process events to every listener until it unsubscribes", () => {
    const { win, transport } = setUp();
    const seen: HostEvent[] = [];
    const stop = transport.onProcessEvent((event) => seen.push(event));
    const close: HostEvent = { kind: "close", handle: 3, code: 0 };
    win.__velartoReceive!({ event: "process", data: { kind: "stdout", handle: 3, text: "ok" } });
    stop();
    win.__velartoReceive!({ event: "process", data: close });
    expect(seen).toEqual([{ kind: "stdout", handle: 3, text: "ok" }]);
  });
});

describe("channel choice", () => {
  it("prefers WebKit when both channels exist", () => {
    const webkit: Sent = [];
    const webview: Sent = [];
    const win = { ...channels[0].window(webkit), ...channels[1].window(webview) } as Window;
    void createWebKitTransport(win).invoke("refresh_path");
    expect(webkit).toHaveLength(1);
    expect(webview).toHaveLength(0);
  });

  it("refuses every call outside the application", async () => {
    for (const win of [{}, { webkit: {} }, { chrome: {} }] as Window[]) {
      await expect(createWebKitTransport(win).invoke("refresh_path")).rejects.toThrow(
        "O Velarto Hub precisa ser aberto pelo aplicativo.",
      );
    }
  });
});
