// SPDX-License-Identifier: MIT
// Every transition built by the WebAssembly module (under Node, without a browser) against
// `segora build` of the same pictures: the GIFs must be equal byte for byte. Small pictures keep
// it quick; a translucent picture joins them. Usage: node transitions_test.mjs SITE_FOLDER SEGORA_PROGRAM PHOTOS_FOLDER OUT_FOLDER
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

const [site, segora, photos, out] = process.argv.slice(2);
const names = ["01-dune.png", "04-ladybird.png", "06-yellowflower.png"];
const kSide = "96x72";
const kTransitions = 33;

fs.mkdirSync(out, { recursive: true });
// The pictures at a small size, as PNG for the command line and RGBA for the module.
// A translucent picture besides the photographs: its alpha goes onto the matt colour in the
// module as in the command line's decoder.
const translucent = "translucent.png";
const pictures = [...names, translucent].map((name) => {
  const png = path.join(out, name);
  if (name === translucent) {
    execFileSync("convert", ["-size", kSide, "gradient:rgba(255,0,0,0.1)-rgba(0,80,255,0.9)", "-depth", "8", "PNG32:" + png]);
  } else {
    execFileSync("convert", [path.join(photos, name), "-resize", kSide + "!", png]);
  }
  const rgba = execFileSync("convert", [png, "-depth", "8", "rgba:-"], { maxBuffer: 1 << 26 });
  const [width, height] = kSide.split("x").map(Number);
  return { png, name, width, height, rgba };
});

globalThis.self = globalThis;
const messages = [];
self.segoraHost = {
  stage: () => {},
  progress: () => {},
  message: (text) => messages.push(text),
  help: () => 1,
  ask: () => {},
  animation: () => {},
};
const require = createRequire(import.meta.url);
const SegoraModule = require(path.resolve(site, "segora.js"));
// Node cannot fetch the module by path here: it is handed over as bytes.
const M = await SegoraModule({
  wasmBinary: fs.readFileSync(path.join(site, "segora.wasm")),
  preRun: [(m) => { m.ENV.SEGORA_THREADS = "1"; m.ENV.SEGORA_CONFIG_HOME = "/config"; }],
  print: () => {},
  printErr: () => {},
});
M.FS.mkdirTree("/pictures");
for (const p of pictures) {
  const head = Buffer.alloc(12);
  head.write("SGRA");
  head.writeUInt32LE(p.width, 4);
  head.writeUInt32LE(p.height, 8);
  M.FS.writeFile("/pictures/" + p.name, Buffer.concat([head, p.rgba]));
}
let script = "";
for (const p of pictures) script += `answer-files "/pictures/${p.name}"\nclick 1000 101\n`;
script += "click 1000 1\n";

const config = fs.mkdtempSync(path.join(os.tmpdir(), "segora-web-cli-"));
const differing = [];
for (let t = 0; t < kTransitions; ++t) {
  if (!M.ccall("SegoraWebWriteSettings", "number", ["string"], [`TransitionType=${t}\n`])) {
    differing.push(`${t}: the settings cannot be written`);
    continue;
  }
  // Each build starts from an empty list, as the command line's does (the plug-in saved the last
  // one's list when its dialog closed).
  try {
    M.FS.unlink("/config/Brightmoor Studio/Segora 3/SGRWIPE3_LIST.TXT");
  } catch (e) {
    // none yet
  }
  const status = M.ccall("SegoraWebRun", "number", ["string", "number"], [script, 0]);
  const cli = path.join(out, `cli-${t}.gif`);
  execFileSync(segora, ["build", "-q", "-o", cli, "--transition", String(t), ...pictures.map((p) => p.png)], {
    env: { ...process.env, SEGORA_CONFIG_HOME: config, SEGORA_THREADS: "1" },
  });
  if (status !== 0) {
    differing.push(`${t}: the module did not build (${messages.join("; ")})`);
    continue;
  }
  const at = M._SegoraWebOutputBytes(), size = M._SegoraWebOutputSize();
  const web = Buffer.from(M.HEAPU8.slice(at, at + size));
  const expected = fs.readFileSync(cli);
  if (!web.equals(expected)) {
    fs.writeFileSync(path.join(out, `web-${t}.gif`), web);
    differing.push(`${t}: ${web.length} bytes against segora build's ${expected.length}`);
  }
}
fs.rmSync(config, { recursive: true, force: true });
if (M._SegoraWebLiveBlocks() !== 0) differing.push(`${M._SegoraWebLiveBlocks()} blocks left`);
if (differing.length > 0) {
  for (const d of differing) console.error("FAILED: transition " + d);
  process.exit(1);
}
console.log(`all ${kTransitions} transitions: the module's GIFs equal segora build's byte for byte`);
