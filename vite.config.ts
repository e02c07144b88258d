import { defineConfig } from "vite";
import preact from "@preact/preset-vite";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";
import { pagePackages } from "./packaging/notices/page-packages-plugin.ts";

const root = fileURLToPath(new URL("./ui-assets", import.meta.url));

export default defineConfig({
  root,
  base: "/",
  // pagePackages first: it reads the style sheet's imports before Tailwind inlines them.
  plugins: [pagePackages(), preact(), tailwindcss()],
  build: {
    outDir: fileURLToPath(new URL("./dist", import.meta.url)),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
  },
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
});
