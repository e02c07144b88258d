import { render } from "preact";
import { invoke } from "../ui-core/host";
import { openClaudeCode, openFolder, openUrl, runTool } from "../ui-core/runner";
import { systemFacts } from "../ui-core/system";
import { App } from "./App";

declare global {
  interface Window {
    __velarto?: {
      runTool: typeof runTool;
      openClaudeCode: typeof openClaudeCode;
      openUrl: typeof openUrl;
      openFolder: typeof openFolder;
      invoke: typeof invoke;
    };
  }
}

// End-to-end tests drive the core directly; only an automated browser gets the handle.
if (navigator.webdriver) {
  window.__velarto = { runTool, openClaudeCode, openUrl, openFolder, invoke };
}

// The system is known before the first frame, so that texts naming it never change under the
// user's pointer (one quick call; it never fails, a host that cannot say counts as Windows).
const root = document.getElementById("root");
if (root) void systemFacts().then(() => render(<App />, root));
