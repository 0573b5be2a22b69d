// SPDX-License-Identifier: MIT
// The page in the system's headless Chromium: six photographs added, put in order by dragging,
// one entry overridden, an advanced setting changed, Build, the GIF downloaded and compared
// byte for byte with `segora build` of the same pictures and options; no request leaves the
// machine; the page loads and builds again with the network cut; screenshots of the page and
// its dialogs. Usage: node page_test.mjs SITE_FOLDER SEGORA_PROGRAM PHOTOS_FOLDER OUT_FOLDER
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchBrowser, startServer } from "./browser.mjs";

const [site, segora, photos, out] = process.argv.slice(2);
const names = [
  "01-dune.png",
  "02-freshflower.png",
  "03-aqua.png",
  "04-ladybird.png",
  "05-storm.png",
  "06-yellowflower.png",
];
// What the person asks for, and the same options for the command line.
const kSoftIrisEllipse = 23;
const kOverridden = { position: 2, transition: 24, pause: 50, delay: 8 };
const kIrisStep = 10;



function commandLineBuild(output, more = []) {
  const config = fs.mkdtempSync(path.join(os.tmpdir(), "segora-web-cli-"));
  const args = [
    "build", "-q", "-o", output, "--transition", String(kSoftIrisEllipse),
    "--set", `TransitionIrisStep=${kIrisStep}`,
    "--override", `${kOverridden.position}:${kOverridden.transition}:${kOverridden.pause}:${kOverridden.delay}`,
    ...more,
    ...names.map((n) => path.join(photos, n)),
  ];
  const started = process.hrtime.bigint();
  execFileSync(segora, args, { env: { ...process.env, SEGORA_CONFIG_HOME: config, SEGORA_THREADS: "1" } });
  const milliseconds = Number(process.hrtime.bigint() - started) / 1e6;
  fs.rmSync(config, { recursive: true, force: true });
  return milliseconds;
}

// The same animation made at the plug-in's own dialogs in the page: Add with the page's
// chooser, one picture at a time (the first two the wrong way round), a drag in the plug-in's
// list to put them in order, the override dialog from a double-click, the default transition's
// combo, the advanced dialog's edit, Build.
async function dialogScenario(browser, address, out, failures) {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 820 } });
  const page = await context.newPage();
  page.on("pageerror", (e) => failures.push("page error: " + e.message));
  await page.goto(address);
  await page.waitForSelector("body[data-ready='1']", { timeout: 60000 });
  if (!(await page.evaluate(() => window.crossOriginIsolated))) {
    failures.push("the page is not cross-origin isolated: the plug-in's dialogs cannot run");
    await context.close();
    return;
  }
  // The plug-in's list file kept from an earlier visit names a file that is no picture (its own
  // settings file): opening the dialog says so in the plug-in's message box.
  await page.evaluate(() =>
    localStorage.setItem("segora.files", JSON.stringify({ list: "/config/Brightmoor Studio/SGRWIPE3.INI\t23\t100\t5\r\n" })));
  await page.reload();
  await page.waitForSelector("body[data-ready='1']", { timeout: 60000 });
  await page.setInputFiles("#pictures-input", names.map((n) => path.join(photos, n)));
  await page.waitForFunction(() => document.querySelectorAll("#picture-list li").length === 6);
  await page.click("#dialog-button");
  const message = ".dialog-window[data-template='0']";
  await page.waitForSelector(message, { timeout: 30000 });
  const said = await page.evaluate(() =>
    WebDialogs.current().dialogs.find((d) => d.template === 0).controls.map((c) => c.text).join(" "));
  if (!said.includes("Error reading file")) failures.push("the message box said: " + said);
  await page.screenshot({ path: path.join(out, "dialog-message.png") });
  await page.click(`${message} button.kind-2, ${message} button.kind-1`);
  const main = ".dialog-window[data-template='1000']";
  await page.waitForSelector(message, { state: "detached", timeout: 30000 });
  await page.waitForSelector(main, { timeout: 30000 });
  const entries = () =>
    page.evaluate(() => {
      const d = WebDialogs.current().dialogs.find((x) => x.template === 1000);
      const list = d.controls.find((c) => c.id === 113);
      return list.entries.map((e) => (e.texts && e.texts[0] ? e.texts[0].text : e.text));
    });
  const order = [names[1], names[0], ...names.slice(2)];
  for (let i = 0; i < order.length; ++i) {
    await page.click(`${main} [data-control='101']`);
    await page.waitForSelector("#choose-dialog[open]");
    await page.check(`#choose-list input[value='/pictures/${order[i]}']`);
    if (i === 0) await page.screenshot({ path: path.join(out, "dialog-add.png") });
    await page.click("#choose-ok");
    await page.waitForFunction((n) => {
      const d = WebDialogs.current().dialogs.find((x) => x.template === 1000);
      return d && d.controls.find((c) => c.id === 113).entries.length === n;
    }, i + 1, { timeout: 30000 });
  }
  assert.deepEqual(await entries(), order, "Add puts each picture below the one before");
  // The wheel scrolls the list to its last entry and back.
  const list = `${main} [data-control='113']`;
  const listTop = () =>
    page.evaluate(() => WebDialogs.current().dialogs.find((x) => x.template === 1000).controls.find((c) => c.id === 113).top);
  await page.hover(list);
  for (const [delta, wanted] of [[100, 1], [-100, 0]]) {
    await page.mouse.wheel(0, delta);
    await page.waitForFunction((w) =>
      WebDialogs.current().dialogs.find((x) => x.template === 1000).controls.find((c) => c.id === 113).top === w, wanted, { timeout: 30000 });
  }
  if ((await listTop()) !== 0) failures.push("the list did not scroll back");
  // Drag the second entry onto the first with the mouse, as a person does.
  const from = await page.locator(`${list} .entry[data-index='1']`).boundingBox();
  const to = await page.locator(`${list} .entry[data-index='0']`).boundingBox();
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  if (process.env.SEGORA_WEB_DEBUG) {
    await page.waitForTimeout(500);
    console.log("after press:", JSON.stringify(await page.evaluate(() => WebDialogs.current().dialogs.find((x) => x.template === 1000).controls.find((c) => c.id === 113).entries.map((e) => e.selected))), JSON.stringify(from));
  }
  for (let k = 1; k <= 8; ++k) {
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2 + ((to.y + 10 - from.y - from.height / 2) * k) / 8);
    await page.waitForTimeout(30);
  }
  await page.screenshot({ path: path.join(out, "dialog-drag.png") });
  await page.mouse.up();
  await page.waitForFunction((n) => {
    const d = WebDialogs.current().dialogs.find((x) => x.template === 1000);
    const e = d.controls.find((c) => c.id === 113).entries[0];
    return e.texts && e.texts[0] && e.texts[0].text === n;
  }, names[0], { timeout: 30000 });
  assert.deepEqual(await entries(), names, "the drag puts the list in order");

  // The default transition, one override, one advanced setting.
  await page.selectOption(`${main} [data-control='108']`, String(kSoftIrisEllipse));
  await page.dblclick(`${list} .entry[data-index='${kOverridden.position}']`);
  const override = ".dialog-window[data-template='1001']";
  await page.waitForSelector(override, { timeout: 30000 });
  await page.selectOption(`${override} [data-control='102']`, String(kOverridden.transition));
  await page.fill(`${override} [data-control='103']`, String(kOverridden.delay));
  await page.fill(`${override} [data-control='104']`, String(kOverridden.pause));
  // The delay's up-down counts on from what the edit shows, and back.
  const delayText = () =>
    page.evaluate(() => WebDialogs.current().dialogs.find((d) => d.template === 1001).controls.find((c) => c.id === 103).text);
  for (const [arrow, wanted] of [["▴", kOverridden.delay + 1], ["▾", kOverridden.delay]]) {
    await page.click(`${override} [data-control='10103'] button:text("${arrow}")`);
    await page.waitForFunction((w) =>
      WebDialogs.current().dialogs.find((d) => d.template === 1001).controls.find((c) => c.id === 103).text === w,
      String(wanted), { timeout: 30000 }).catch(() => {});
    if ((await delayText()) !== String(wanted)) failures.push(`the delay's up-down gave ${await delayText()}, not ${wanted}`);
  }
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, "dialog-override.png") });
  await page.click(`${override} [data-control='1']`);
  await page.waitForSelector(override, { state: "detached", timeout: 30000 });
  await page.click(`${main} [data-control='106']`);
  const advanced = ".dialog-window[data-template='1002']";
  await page.waitForSelector(advanced, { timeout: 30000 });
  const irisControl = await page.evaluate(() => state.settings.get("TransitionIrisStep").control);
  await page.fill(`${advanced} [data-control='${irisControl}']`, String(kIrisStep));
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, "dialog-advanced.png") });
  await page.click(`${advanced} [data-control='1']`);
  await page.waitForSelector(advanced, { state: "detached", timeout: 30000 });
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, "dialog-main.png") });

  // Test shows its animation while the dialog stays open.
  await page.click(`${main} [data-control='998']`);
  await page.waitForSelector("#download-link:not(.disabled)", { timeout: 240000 });
  if (!(await page.isVisible(main))) failures.push("the dialog closed after Test");
  // The About box from its template; Help opens the help document from the page's own files.
  await page.click(`${main} [data-control='116']`);
  const about = ".dialog-window[data-template='8900']";
  await page.waitForSelector(about, { timeout: 30000 });
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, "dialog-about.png") });
  await page.click(`${about} .close-box`);
  await page.waitForSelector(about, { state: "detached", timeout: 30000 });
  await page.click(`${main} [data-control='9']`);
  await page.waitForSelector("#help-panel:not([hidden])", { timeout: 30000 });
  const helpShown = await page
    .waitForFunction(() => {
      const frame = document.getElementById("help-frame");
      return frame.contentDocument && frame.contentDocument.location.href.includes("SGRWIPE3.HTML") &&
        frame.contentDocument.readyState === "complete" && frame.contentDocument.title !== "";
    }, null, { timeout: 30000 })
    .then(() => true, () => false);
  if (!helpShown) failures.push("Help did not show the help document");
  await page.screenshot({ path: path.join(out, "dialog-help.png") });
  await page.click("#help-close");

  await page.click(`${main} [data-control='1']`);
  await page.waitForSelector("#download-link:not(.disabled)", { timeout: 240000 });
  await page.waitForFunction(() => document.querySelector("#dialog-layer").hidden, null, { timeout: 240000 });
  const download = await Promise.all([page.waitForEvent("download"), page.click("#download-link")]);
  const gif = path.join(out, "dialogs.gif");
  await download[0].saveAs(gif);
  const a = fs.readFileSync(gif), b = fs.readFileSync(path.join(out, "cli.gif"));
  if (!a.equals(b)) failures.push(`the GIF built at the plug-in's dialogs (${a.length} bytes) differs from segora build's (${b.length} bytes)`);
  else console.log("the GIF built at the plug-in's dialogs in the page equals segora build's byte for byte");
  await context.close();
}

async function main() {
  fs.mkdirSync(out, { recursive: true });
  const { server, address } = await startServer(site);
  const origin = new URL(address).origin;
  const browser = await launchBrowser();
  const failures = [];
  try {
    const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 820 } });
    // Every request the page, its worker and its service worker make.
    const requests = [];
    context.on("request", (r) => requests.push(r.url()));
    const page = await context.newPage();
    page.on("console", (m) => {
      if (m.type() === "error") console.log("page console:", m.text());
    });
    page.on("pageerror", (e) => failures.push("page error: " + e.message));
    await page.goto(address);
    await page.waitForSelector("body[data-ready='1']", { timeout: 60000 });

    // A translucent picture comes out of the page's decoding with its straight colour exactly,
    // as the command line's PNG decoder reads it (here: as ImageMagick reads it).
    const translucent = path.join(out, "translucent.png");
    execFileSync("convert", ["-size", "37x23", "gradient:rgba(255,0,0,0.1)-rgba(0,80,255,0.9)",
                             "-depth", "8", "PNG32:" + translucent]);
    const expected = execFileSync("convert", [translucent, "-depth", "8", "rgba:-"]);
    const decoded = await page.evaluate(async (b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const picture = await decodePicture(new Blob([bytes], { type: "image/png" }));
      picture.bitmap.close();
      return Array.from(new Uint8Array(picture.rgba));
    }, fs.readFileSync(translucent).toString("base64"));
    if (!Buffer.from(decoded).equals(expected)) failures.push("the page decodes translucent pixels otherwise than the PNG says");

    // The photographs, the first two the wrong way round; dragging the second onto the first
    // puts them in order.
    const wrong = [names[1], names[0], ...names.slice(2)];
    await page.setInputFiles("#pictures-input", wrong.map((n) => path.join(photos, n)));
    await page.waitForFunction(() => document.querySelectorAll("#picture-list li").length === 6);
    await page.dragAndDrop("#picture-list li[data-index='1']", "#picture-list li[data-index='0']");
    const order = await page.$$eval("#picture-list li .name", (items) => items.map((i) => i.firstChild.textContent));
    assert.deepEqual(order, names, "the drag puts the list in order");

    // The main choices, one override and one advanced setting.
    await page.selectOption("#transition", String(kSoftIrisEllipse));
    await page.click(`#picture-list li[data-index='${kOverridden.position}'] .override-button`);
    await page.selectOption("#override-transition", String(kOverridden.transition));
    await page.fill("#override-pause", String(kOverridden.pause));
    await page.fill("#override-delay", String(kOverridden.delay));
    await page.screenshot({ path: path.join(out, "override-dialog.png") });
    await page.click("#override-ok");
    await page.click("#advanced-button");
    await page.fill("#setting-TransitionIrisStep", String(kIrisStep));
    await page.screenshot({ path: path.join(out, "advanced-dialog.png") });
    await page.click("#advanced-ok");

    if (process.env.SEGORA_WEB_DEBUG) console.log(await page.evaluate(() => assignmentText() + writeUserScript(false)));
    await page.click("#build-button");
    await page.waitForSelector("#download-link:not(.disabled)", { timeout: 240000 });
    const download = await Promise.all([page.waitForEvent("download"), page.click("#download-link")]);
    const webGif = path.join(out, "web.gif");
    await download[0].saveAs(webGif);
    const pageMilliseconds = await page.evaluate(() => state.lastRun.milliseconds);
    const leftBlocks = await page.evaluate(() => state.lastRun.liveBlocks);
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(out, "page.png") });

    const cliGif = path.join(out, "cli.gif");
    const cliMilliseconds = commandLineBuild(cliGif);
    const a = fs.readFileSync(webGif), b = fs.readFileSync(cliGif);
    if (!a.equals(b)) failures.push(`the page's GIF (${a.length} bytes) differs from segora build's (${b.length} bytes)`);
    if (leftBlocks !== 0) failures.push(`${leftBlocks} memory blocks left after the build`);
    console.log(`six-photograph Soft iris slideshow: page ${(pageMilliseconds / 1000).toFixed(2)} s, ` +
                `segora build on one thread ${(cliMilliseconds / 1000).toFixed(2)} s ` +
                `(${(pageMilliseconds / cliMilliseconds).toFixed(2)}x)`);

    // The frames as a ZIP of PNG pictures, one a frame, each what a viewer shows.
    const [zipDownload] = await Promise.all([page.waitForEvent("download"), page.click("#zip-button")]);
    const zipPath = path.join(out, "frames.zip");
    await zipDownload.saveAs(zipPath);
    const listing = execFileSync("unzip", ["-Z1", zipPath]).toString().trim().split("\n");
    const frames = execFileSync("identify", [cliGif]).toString().trim().split("\n").length;
    if (listing.length !== frames || listing[0] !== "frame_0000.png") failures.push(`the ZIP holds ${listing.length} files for ${frames} frames`);
    execFileSync("unzip", ["-tq", zipPath]);
    // Their pixels are those of the command line's frames as a viewer shows them.
    const zipFolder = path.join(out, "frames-zip");
    const cliFolder = path.join(out, "frames-cli") + "/";
    fs.rmSync(zipFolder, { recursive: true, force: true });
    fs.rmSync(cliFolder, { recursive: true, force: true });
    execFileSync("unzip", ["-q", zipPath, "-d", zipFolder]);
    commandLineBuild(cliFolder, ["--frames", "png"]);
    for (const n of [0, 7, frames - 1]) {
      const name = `frame_${String(n).padStart(4, "0")}.png`;
      let differ = "";
      try {
        execFileSync("compare", ["-metric", "AE", path.join(zipFolder, name), path.join(cliFolder, name), "null:"], { stdio: "pipe" });
      } catch (e) {
        differ = String(e.stderr);
      }
      if (differ !== "") failures.push(`${name} of the ZIP differs from segora build's: ${differ} pixels`);
    }

    // The player: pause, step.
    await page.click("#play-pause");
    const before = await page.textContent("#frame-label");
    await page.click("#step-forward");
    await page.waitForFunction((b) => document.querySelector("#frame-label").textContent !== b, before);

    // With the network cut the page loads from its cache, and builds.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await page.waitForSelector("body[data-ready='1']", { timeout: 60000 });
    await context.setOffline(true);
    await page.reload();
    await page.waitForSelector("body[data-ready='1']", { timeout: 60000 });
    const kept = await page.$$eval("#picture-list li", (items) => items.length);
    if (kept !== 6) failures.push(`the list kept ${kept} entries across visits, not 6`);
    const keptStep = await page.evaluate(() => state.settings.get("TransitionIrisStep").value);
    if (keptStep !== kIrisStep) failures.push(`the advanced setting was not kept (${keptStep})`);
    await page.click("#test-button");
    await page.waitForFunction(() => document.querySelector("#stage").textContent === "Tested", null, { timeout: 240000 });
    await context.setOffline(false);

    const foreign = requests.filter((u) => !u.startsWith(origin + "/") && !u.startsWith("blob:") && !u.startsWith("data:"));
    if (foreign.length > 0) failures.push("requests left the machine: " + foreign.join(", "));
    console.log(`requests: ${requests.length}, all to ${origin}`);
    await context.close();
    await dialogScenario(browser, address, out, failures);
  } finally {
    await browser.close();
    server.kill();
  }
  if (failures.length > 0) {
    for (const f of failures) console.error("FAILED: " + f);
    process.exit(1);
  }
  console.log("page test passed: the downloaded GIF equals segora build's byte for byte");
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
