// SPDX-License-Identifier: MIT
// What the browser tests share: the page served on the loopback and the system's Chromium,
// headless, driven through playwright-core (no browser download: the executable on PATH).
import { execFileSync, spawn } from "node:child_process";
import path from "node:path";
import { chromium } from "playwright-core";

function chromiumPath() {
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch (e) {
      // next
    }
  }
  throw new Error("no Chromium on PATH (install the chromium package)");
}

// Serves the built site with web/serve.mjs on a free port; resolves to {server, address}.
export function startServer(site) {
  const serve = path.join(path.dirname(new URL(import.meta.url).pathname), "..", "serve.mjs");
  const server = spawn(process.execPath, [serve, site, "0"], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    server.stdout.once("data", (chunk) => resolve({ server, address: chunk.toString().trim() }));
    server.once("exit", () => reject(new Error("the server did not start")));
  });
}

// Headless Chromium; without its sandbox only when running as root, where it cannot have one.
export function launchBrowser() {
  const asRoot = typeof process.getuid === "function" && process.getuid() === 0;
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args: asRoot ? ["--no-sandbox"] : [] });
}
