// SPDX-License-Identifier: MIT
// The view contract on the HTML view: every scenario of the contract's table (exported by
// segora_contract_export) played in headless Chromium by real mouse and key events at the
// plug-in's dialogs in the page, its file chooser answered in the page; what the run leaves (the
// host's requests, the list file, the settings) must be what the scenario says, as on every
// other view. Usage: node contract_test.mjs SITE_FOLDER CONTRACT_EXPORT OUT_FOLDER
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { launchBrowser, startServer } from "./browser.mjs";

const [site, exporter, out] = process.argv.slice(2);
const kFolder = "/pictures"; // the page's pictures' folder: the scenarios' $DIR
const kKeyNames = { Enter: "Enter", Escape: "Escape", Tab: "Tab", Space: "Space", Up: "ArrowUp", Down: "ArrowDown" };


// The script format's words (docs/user-script.md): a quoted text may hold spaces.
function words(line) {
  const result = [];
  const pattern = /"((?:[^"\\]|\\.)*)"|(\S+)/g;
  let m;
  while ((m = pattern.exec(line)) !== null) {
    result.push(m[1] !== undefined ? m[1].replace(/\\(.)/g, (_, c) => ({ t: "\t", n: "\n", r: "\r" })[c] || c) : m[2]);
  }
  return result;
}

const dialogSelector = (id) => `.dialog-window[data-template='${id}']`;

async function answerChooser(page, answers) {
  if (!(await page.isVisible("#choose-dialog[open]"))) return;
  const wanted = answers.shift();
  if (wanted !== undefined) {
    for (const p of wanted) await page.check(`#choose-list input[value='${p}']`);
    await page.click("#choose-ok");
  } else {
    await page.click("#choose-cancel");
  }
}

// After an action: a file chooser it opened gets the script's next answer. While an answer
// waits, the chooser has time to come (the dialog takes no input until it is answered).
async function settle(page, answers) {
  if (answers.length > 0) {
    await page.waitForSelector("#choose-dialog[open]", { timeout: 3000 }).catch(() => {});
  } else {
    await page.waitForTimeout(120);
  }
  await answerChooser(page, answers);
}

async function centre(page, selector) {
  const box = await page.locator(selector).boundingBox();
  if (!box) throw new Error("not shown: " + selector);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
}

async function play(page, line, answers) {
  const w = words(line);
  const [verb, dialog, control] = w;
  if (verb === undefined || verb.startsWith("#")) return;
  if (verb === "answer-files") {
    answers.push(w.slice(1));
    return;
  }
  const at = dialogSelector(dialog);
  await page.waitForSelector(at, { timeout: 30000 });
  const item = `${at} [data-control='${control}']`;
  switch (verb) {
    case "wait":
      break;
    case "click":
      await page.click(item);
      break;
    case "type":
      await page.fill(item, w[3]);
      break;
    case "choose":
      await page.selectOption(item, w[3]);
      break;
    case "select":
      await page.click(`${item} .entry[data-index='${w[3]}']`);
      break;
    case "double-click":
      await page.dblclick(`${item} .entry[data-index='${w[3]}']`);
      break;
    case "key":
      await page.keyboard.press(kKeyNames[control] || control);
      break;
    case "drag": {
      const from = await centre(page, `${item} .entry[data-index='${w[3]}']`);
      let to;
      if (w[4] === "end") {
        const list = await centre(page, item);
        const rows = await page.$$eval(`${item} .entry`, (e) => e.length);
        const last = await centre(page, `${item} .entry:nth-child(${rows})`);
        to = { x: list.x, y: Math.min(list.box.y + list.box.height - 4, last.box.y + last.box.height + 4) };
      } else {
        to = await centre(page, `${item} .entry[data-index='${w[4]}']`);
      }
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      for (let k = 1; k <= 6; ++k) {
        await page.mouse.move(from.x + ((to.x - from.x) * k) / 6, from.y + ((to.y - from.y) * k) / 6);
        await page.waitForTimeout(20);
      }
      await page.mouse.up();
      break;
    }
    case "drag-off": {
      const from = await centre(page, item);
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(from.x, from.box.y - 40, { steps: 4 });
      await page.mouse.up();
      break;
    }
    default:
      throw new Error("a verb the contract runner does not play: " + verb);
  }
  await settle(page, answers);
}

function settingsLines(text, wanted) {
  const lines = (text || "").split(/\r?\n/);
  let outText = "";
  for (const line of wanted.split("\n").filter((l) => l.length > 0)) {
    const key = line.substring(0, line.indexOf(" = "));
    outText += (lines.find((l) => l.startsWith(key + " = ")) || "") + "\n";
  }
  return outText;
}

async function main() {
  fs.mkdirSync(out, { recursive: true });
  const scenarios = JSON.parse(execFileSync(exporter).toString());
  const pictures = ["a.png", "b.png", "c.png", "d.png", "e.png"].map((name, i) => {
    const file = path.join(out, name);
    execFileSync("convert", ["-size", "12x9", `xc:rgb(${40 * i},${200 - 30 * i},90)`, file]);
    return file;
  });
  const { server, address } = await startServer(site);
  const browser = await launchBrowser();
  const failures = [];
  try {
    for (const s of scenarios) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
      const page = await context.newPage();
      page.on("pageerror", (e) => failures.push(`${s.name}: page error: ${e.message}`));
      await page.goto(address);
      await page.waitForSelector("body[data-ready='1']", { timeout: 60000 });
      const listBefore = s.list_before === null ? null : s.list_before.replaceAll("$DIR", kFolder);
      await page.evaluate((list) => localStorage.setItem("segora.files", JSON.stringify(list === null ? {} : { list })), listBefore);
      await page.reload();
      await page.waitForSelector("body[data-ready='1']", { timeout: 60000 });
      await page.setInputFiles("#pictures-input", pictures);
      await page.waitForFunction(() => document.querySelectorAll("#picture-list li").length === 5);
      // The contract's stage starts from the built-in settings with "None" as the default
      // transition.
      await page.selectOption("#transition", "14");
      await page.click("#dialog-button");
      await page.waitForSelector(dialogSelector(1000), { timeout: 30000 });
      const answers = [];
      try {
        for (const line of s.script.replaceAll("$DIR", kFolder).split("\n")) await play(page, line, answers);
        await page.waitForFunction(() => !state.busy && state.lastRun, null, { timeout: 60000 });
      } catch (e) {
        failures.push(`${s.name}: ${e.message.split("\n")[0]}`);
        await context.close();
        continue;
      }
      const run = await page.evaluate(() => state.lastRun);
      const got = {
        requests: run.requests || "",
        list: ((run.files && run.files.list) || "").replaceAll("\r\n", "\n").replaceAll(kFolder, "$DIR"),
        settings: settingsLines(run.files && run.files.settings, s.settings),
      };
      const wanted = { requests: s.requests, list: s.list_after, settings: s.settings };
      for (const key of Object.keys(wanted)) {
        if (got[key] !== wanted[key]) failures.push(`${s.name}: ${key} ${JSON.stringify(got[key])}, not ${JSON.stringify(wanted[key])}`);
      }
      await context.close();
    }
  } finally {
    await browser.close();
    server.kill();
  }
  if (failures.length > 0) {
    for (const f of failures) console.error("FAILED: " + f);
    process.exit(1);
  }
  console.log(`view contract on the HTML view: all ${scenarios.length} scenarios leave what they say`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
