// SPDX-License-Identifier: MIT
// The page: the person's pictures and choices, the plug-in run in the worker with the user
// script they make (the same script `segora build` writes for the same pictures and options),
// the player of the result, and what is kept in the browser's storage between visits.
"use strict";

// The plug-in's dialogs and controls, as its templates number them.
const kMain = 1000, kOverride = 1001;
const kMainBuild = 1, kMainCancel = 2, kMainAdd = 101, kMainList = 113, kMainTest = 998;
const kOverrideTransition = 102, kOverrideDelay = 103, kOverridePause = 104, kButtonOk = 1;
const kPicturesFolder = "/pictures/";
const kFilesKey = "segora.files"; // the plug-in's settings and list files
const kChoicesKey = "segora.page"; // the page's own choices

const $ = (id) => document.getElementById(id);

const state = {
  entries: [], // {id, name, file (Blob), width, height, rgba (ArrayBuffer), override}
  selected: -1,
  nextId: 1,
  settings: new Map(), // key -> {value, flags, minimum, maximum, choices}
  transitions: [],
  palettes: [],
  files: loadFiles(),
  busy: false,
  gif: null,
  lastRun: null,
};

// ---- The worker ---------------------------------------------------------------------------

let worker = null;
const pending = new Map();
let nextRequest = 1;

function startWorker() {
  worker = new Worker("worker.js");
  worker.onmessage = hear;
}

// A module that failed (it aborted: out of memory, say) cannot be trusted with another run: a
// new worker starts a new one, with the plug-in's files as the page keeps them.
async function restartWorker() {
  worker.terminate();
  startWorker();
  await ask({ kind: "start", files: state.files });
}

function hear(event) {
  const data = event.data;
  switch (data.kind) {
    case "reply": {
      const resolve = pending.get(data.id);
      pending.delete(data.id);
      if (resolve) resolve(data.reply);
      break;
    }
    case "stage":
      $("stage").textContent = data.name;
      $("progress").value = 0;
      break;
    case "progress":
      if (data.total > 0) {
        $("progress").max = data.total;
        $("progress").value = data.position;
      }
      break;
    case "message":
      showMessage(data.text);
      break;
    case "help":
      openHelp(data.reference);
      break;
    case "dialog-state":
      WebDialogs.showState(data.state);
      break;
    case "dialog-picture":
      WebDialogs.picture(data.key, data.width, data.height, data.rgba);
      break;
    case "ask":
      askPerson(data.question, data.detail);
      break;
    case "web-page":
      showMessage(`The publisher's web page: ${data.address} (not opened from here: this page makes no request beyond its own files)`);
      break;
    case "animation":
      showResult(new Uint8Array(data.gif), 0, data.test !== 0);
      break;
  }
}

function ask(request) {
  const id = nextRequest++;
  return new Promise((resolve) => {
    pending.set(id, resolve);
    const transfer = [];
    if (request.pictures) for (const p of request.pictures) transfer.push(p.rgba);
    worker.postMessage({ id, request }, transfer);
  });
}

// ---- Storage --------------------------------------------------------------------------------

function loadFiles() {
  try {
    return JSON.parse(localStorage.getItem(kFilesKey)) || {};
  } catch (e) {
    return {};
  }
}

function saveFiles(files) {
  state.files = { settings: files.settings, list: files.list };
  try {
    localStorage.setItem(kFilesKey, JSON.stringify(state.files));
  } catch (e) {
    // storage full or refused: the next visit starts from the defaults
  }
}

function openPictureStore() {
  return new Promise((resolve) => {
    const request = indexedDB.open("segora", 1);
    request.onupgradeneeded = () => request.result.createObjectStore("list");
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => resolve(null);
  });
}

async function saveList() {
  const db = await openPictureStore();
  if (!db) return;
  const records = state.entries.map((e) => ({ name: e.name, file: e.file, override: e.override }));
  db.transaction("list", "readwrite").objectStore("list").put(records, "entries");
}

async function restoreList() {
  const db = await openPictureStore();
  if (!db) return;
  const records = await new Promise((resolve) => {
    const get = db.transaction("list").objectStore("list").get("entries");
    get.onsuccess = () => resolve(get.result || []);
    get.onerror = () => resolve([]);
  });
  for (const r of records) await addPicture(r.file, r.name, r.override, false);
  renderList();
}

// ---- Pictures ------------------------------------------------------------------------------

// The browser decodes the picture upright (EXIF orientation applied), without colour
// management, into straight RGBA; the host composites alpha onto the matt colour as the
// command line does.
async function decodePicture(blob) {
  const bitmap = await createImageBitmap(blob, {
    imageOrientation: "from-image",
    premultiplyAlpha: "none",
    colorSpaceConversion: "none",
  });
  const rgba = straightPixels(bitmap) || canvasPixels(bitmap);
  return { width: bitmap.width, height: bitmap.height, rgba, bitmap };
}

// The bitmap's straight (not premultiplied) RGBA through a WebGL texture, which keeps the
// colour of translucent pixels exactly; null without WebGL.
function straightPixels(bitmap) {
  const canvas = new OffscreenCanvas(1, 1);
  const gl = canvas.getContext("webgl2", { premultipliedAlpha: false });
  if (!gl) return null;
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
  const framebuffer = gl.createFramebuffer();
  gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
  if (gl.checkFramebufferStatus(gl.FRAMEBUFFER) !== gl.FRAMEBUFFER_COMPLETE) return null;
  const pixels = new Uint8Array(bitmap.width * bitmap.height * 4);
  gl.readPixels(0, 0, bitmap.width, bitmap.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
  const failed = gl.getError() !== gl.NO_ERROR;
  gl.deleteFramebuffer(framebuffer);
  gl.deleteTexture(texture);
  gl.getExtension("WEBGL_lose_context")?.loseContext();
  return failed ? null : pixels.buffer;
}

// Through a 2D canvas, which stores premultiplied colour: exact for opaque pixels.
function canvasPixels(bitmap) {
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext("2d", { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  return context.getImageData(0, 0, bitmap.width, bitmap.height).data.buffer;
}

function uniqueName(name) {
  let candidate = name.replace(/[\\/]/g, "_");
  let n = 2;
  while (state.entries.some((e) => e.name === candidate)) candidate = `${n++}-${name}`;
  return candidate;
}

async function addPicture(blob, name, override, render = true) {
  try {
    const decoded = await decodePicture(blob);
    const thumb = document.createElement("canvas");
    thumb.width = 64;
    thumb.height = 48;
    const scale = Math.min(64 / decoded.width, 48 / decoded.height);
    const w = decoded.width * scale, h = decoded.height * scale;
    thumb.getContext("2d").drawImage(decoded.bitmap, (64 - w) / 2, (48 - h) / 2, w, h);
    decoded.bitmap.close();
    const entry = {
      id: state.nextId++,
      name: uniqueName(name),
      file: blob,
      width: decoded.width,
      height: decoded.height,
      rgba: decoded.rgba,
      thumb,
      override: override || null,
    };
    const at = state.selected >= 0 ? state.selected + 1 : state.entries.length;
    state.entries.splice(at, 0, entry);
    state.selected = at;
  } catch (e) {
    showMessage(`${name}: cannot be read as a picture`);
  }
  if (render) {
    renderList();
    saveList();
  }
}

async function addFiles(files) {
  for (const file of files) await addPicture(file, file.name, null, false);
  renderList();
  saveList();
}

function describe(entry) {
  if (!entry.override) return `${entry.width} × ${entry.height}`;
  const o = entry.override;
  return `${state.transitions[o.transition] || o.transition}, pause ${o.pause}, delay ${o.delay}`;
}

function renderList() {
  const list = $("picture-list");
  list.replaceChildren();
  state.entries.forEach((entry, index) => {
    const item = document.createElement("li");
    item.draggable = true;
    item.dataset.index = String(index);
    item.className = index === state.selected ? "selected" : "";
    const text = document.createElement("div");
    text.className = "name";
    text.textContent = entry.name;
    const detail = document.createElement("div");
    detail.className = "detail";
    detail.textContent = describe(entry);
    text.appendChild(detail);
    const button = document.createElement("button");
    button.type = "button";
    button.className = "override-button";
    button.textContent = "Override…";
    button.onclick = (event) => {
      event.stopPropagation();
      openOverride(index);
    };
    item.append(entry.thumb, text, button);
    item.onclick = () => {
      state.selected = index;
      renderList();
    };
    item.ondblclick = () => openOverride(index);
    item.ondragstart = (event) => {
      event.dataTransfer.setData("text/x-segora-entry", String(index));
      event.dataTransfer.effectAllowed = "move";
      item.classList.add("dragging");
    };
    item.ondragend = () => item.classList.remove("dragging");
    item.ondragover = (event) => {
      if (!event.dataTransfer.types.includes("text/x-segora-entry")) return;
      event.preventDefault();
      item.classList.add("drop-before");
    };
    item.ondragleave = () => item.classList.remove("drop-before");
    item.ondrop = (event) => {
      const from = event.dataTransfer.getData("text/x-segora-entry");
      if (from === "") return;
      event.preventDefault();
      event.stopPropagation();
      moveEntry(Number(from), index);
    };
    list.appendChild(item);
  });
  const none = state.entries.length === 0;
  $("build-button").disabled = none || state.busy;
  $("test-button").disabled = none || state.busy;
  $("remove-button").disabled = state.selected < 0 || state.busy;
  $("clear-button").disabled = none || state.busy;
  $("dialog-button").disabled = state.busy;
}

// Drops entry from in front of entry to (to == count: at the end), as the plug-in's list does.
function moveEntry(from, to) {
  if (from === to || from < 0 || from >= state.entries.length) return;
  const [entry] = state.entries.splice(from, 1);
  const at = to > from ? to - 1 : to;
  state.entries.splice(at, 0, entry);
  state.selected = at;
  renderList();
  saveList();
}

// ---- Settings -----------------------------------------------------------------------------

function parseSettings(text) {
  state.settings.clear();
  for (const line of text.split("\n")) {
    if (!line) continue;
    const [key, value, flags, minimum, maximum, choices, control] = line.split("\t");
    state.settings.set(key, {
      value: Number(value),
      flags: Number(flags),
      minimum: Number(minimum),
      maximum: Number(maximum),
      choices: choices ? choices.split(";") : null,
      control: Number(control),
    });
  }
}

function setting(key) {
  const row = state.settings.get(key);
  return row ? row.value : 0;
}

function colourToHex(word) {
  const r = word & 0xff, g = (word >> 8) & 0xff, b = (word >> 16) & 0xff;
  return "#" + [r, g, b].map((c) => c.toString(16).padStart(2, "0")).join("");
}

function hexToColour(hex) {
  const n = parseInt(hex.slice(1), 16);
  return ((n >> 16) & 0xff) | (n & 0xff00) | ((n & 0xff) << 16);
}

function fillSelect(select, names) {
  select.replaceChildren(
    ...names.map((name, index) => {
      const option = document.createElement("option");
      option.value = String(index);
      option.textContent = name;
      return option;
    })
  );
}

function showSettings() {
  $("transition").value = String(setting("TransitionType"));
  $("pause").value = setting("TransitionPause");
  $("delay").value = setting("TransitionDelay");
  $("custom-palette").checked = setting("TransitionCustompalette") !== 0;
  $("palette").value = String(setting("TransitionPalette"));
  $("palette").disabled = $("custom-palette").checked;
  $("dither").checked = setting("TransitionDither") !== 0;
  $("supercompress").checked = setting("Supercompress") !== 0;
  $("matt").value = colourToHex(setting("TransitionMattcolour"));
}

// The page's controls as settings of the plug-in.
function mainAssignments() {
  return {
    TransitionType: Number($("transition").value),
    TransitionPause: Number($("pause").value),
    TransitionDelay: Number($("delay").value),
    TransitionCustompalette: $("custom-palette").checked ? 1 : 0,
    TransitionPalette: Number($("palette").value),
    TransitionDither: $("dither").checked ? 1 : 0,
    Supercompress: $("supercompress").checked ? 1 : 0,
    TransitionMattcolour: hexToColour($("matt").value),
  };
}

function assignmentText() {
  const values = new Map();
  for (const [key, row] of state.settings) values.set(key, row.value);
  for (const [key, value] of Object.entries(mainAssignments())) values.set(key, value);
  let text = "";
  for (const [key, value] of values) text += `${key}=${value}\n`;
  return text;
}

function loadChoices() {
  try {
    return JSON.parse(localStorage.getItem(kChoicesKey)) || {};
  } catch (e) {
    return {};
  }
}

function saveChoices() {
  try {
    localStorage.setItem(
      kChoicesKey,
      JSON.stringify({ loop: Number($("loop").value), buttonLook: Number($("button-look").value) })
    );
  } catch (e) {
    // not kept
  }
}

// The main controls' values into the settings, so that the advanced dialog shows them and
// showing the settings again keeps them.
function keepMainChoices() {
  for (const [key, value] of Object.entries(mainAssignments())) {
    const row = state.settings.get(key);
    if (row) row.value = value;
  }
}

function openAdvanced() {
  keepMainChoices();
  const table = $("advanced-table");
  table.replaceChildren();
  for (const [key, row] of state.settings) {
    const name = document.createElement("span");
    name.textContent = key;
    let input;
    if (row.choices) {
      input = document.createElement("select");
      fillSelect(input, row.choices);
      input.value = String(row.value);
    } else if (row.flags & 0x0001) {
      input = document.createElement("input");
      input.type = "checkbox";
      input.checked = row.value !== 0;
    } else if (row.flags & 0x4000) {
      input = document.createElement("input");
      input.type = "color";
      input.value = colourToHex(row.value);
    } else {
      input = document.createElement("input");
      input.type = "number";
      input.value = row.value;
      if (row.flags & 0x0040) {
        input.min = row.minimum;
        input.max = row.maximum;
      }
    }
    input.dataset.key = key;
    input.id = "setting-" + key;
    const label = document.createElement("label");
    label.append(name, input);
    table.appendChild(label);
  }
  $("advanced-dialog").showModal();
}

// Applied when OK is pressed: the dialog's close event comes a task later, after whatever the
// person does next.
function applyAdvanced() {
  for (const input of $("advanced-table").querySelectorAll("[data-key]")) {
    const row = state.settings.get(input.dataset.key);
    if (input.type === "checkbox") row.value = input.checked ? 1 : 0;
    else if (input.type === "color") row.value = hexToColour(input.value);
    else row.value = Number(input.value);
  }
  showSettings();
}

// ---- Override -----------------------------------------------------------------------------

let overriding = -1;

function openOverride(index) {
  overriding = index;
  state.selected = index;
  renderList();
  const entry = state.entries[index];
  const o = entry.override || {
    transition: Number($("transition").value),
    pause: Number($("pause").value),
    delay: Number($("delay").value),
  };
  $("override-caption").textContent = `Transition override [ ${entry.name} ]`;
  $("override-transition").value = String(o.transition);
  $("override-pause").value = o.pause;
  $("override-delay").value = o.delay;
  $("override-dialog").showModal();
}

function applyOverride(how) {
  const entry = state.entries[overriding];
  if (!entry) return;
  entry.override =
    how === "clear"
      ? null
      : {
          transition: Number($("override-transition").value),
          pause: Number($("override-pause").value),
          delay: Number($("override-delay").value),
        };
  renderList();
  saveList();
}

// ---- Building -----------------------------------------------------------------------------

function quote(text) {
  return '"' + text.replace(/[\\"\t\n\r]/g, (c) => ({ "\\": "\\\\", '"': '\\"', "\t": "\\t", "\n": "\\n", "\r": "\\r" })[c]) + '"';
}

// What the person does at the plug-in's main dialog for this list, as `segora build` does it:
// one Add per picture in list order, the override dialog for each entry that has its own
// values, then Build, or Test and then Cancel.
function writeUserScript(test) {
  let s = "# the page: the person at the plug-in's dialogs\n";
  for (const entry of state.entries) {
    s += `answer-files ${quote(kPicturesFolder + entry.name)}\n`;
    s += `click ${kMain} ${kMainAdd}\n`;
  }
  state.entries.forEach((entry, index) => {
    if (!entry.override) return;
    const o = entry.override;
    s += `select ${kMain} ${kMainList} ${index}\n`;
    s += `double-click ${kMain} ${kMainList} ${index}\n`;
    s += `wait ${kOverride}\n`;
    s += `type ${kOverride} ${kOverrideDelay} ${quote(String(o.delay))}\n`;
    s += `type ${kOverride} ${kOverridePause} ${quote(String(o.pause))}\n`;
    s += `choose ${kOverride} ${kOverrideTransition} ${o.transition}\n`;
    s += `click ${kOverride} ${kButtonOk}\n`;
  });
  s += `click ${kMain} ${test ? kMainTest : kMainBuild}\n`;
  if (test) s += `click ${kMain} ${kMainCancel}\n`;
  return s;
}

function showMessage(text) {
  const item = document.createElement("li");
  item.textContent = text;
  $("messages").appendChild(item);
}

// The page busy with a run: its messages cleared, its choices kept, copies of the pictures for
// the worker (which takes them over).
function startRun() {
  state.busy = true;
  $("messages").replaceChildren();
  renderList();
  saveChoices();
  return state.entries.map((e) => ({
    path: kPicturesFolder + e.name,
    width: e.width,
    height: e.height,
    rgba: e.rgba.slice(0),
  }));
}

// What a run leaves: the plug-in's files and settings as it wrote them.
function endRun(reply) {
  state.busy = false;
  if (reply.status === -1) restartWorker();
  state.lastRun = reply;
  if (reply.files) saveFiles(reply.files);
  if (reply.settings) {
    parseSettings(reply.settings);
    showSettings();
  }
  if (reply.error) showMessage(reply.error);
}

async function run(test) {
  if (state.busy || state.entries.length === 0) return;
  const pictures = startRun();
  const reply = await ask({
    kind: "run",
    files: state.files,
    assignments: assignmentText(),
    script: writeUserScript(test),
    loop: Number($("loop").value),
    pictures,
  });
  endRun(reply);
  $("stage").textContent = reply.gif ? (test ? "Tested" : "Built") : "Not built";
  $("progress").value = 0;
  if (reply.gif) await showResult(new Uint8Array(reply.gif), reply.milliseconds, test);
  renderList();
}

// ---- The plug-in's own dialogs ------------------------------------------------------------

let sharedInput = null;

// The host's choosers, answered in the page while the plug-in waits.
function askPerson(question, detail) {
  if (question === "choose-files") {
    const list = $("choose-list");
    list.replaceChildren(
      ...state.entries.map((entry) => {
        const label = document.createElement("label");
        const box = document.createElement("input");
        box.type = "checkbox";
        box.value = kPicturesFolder + entry.name;
        label.append(box, " " + entry.name);
        return label;
      })
    );
    const dialog = $("choose-dialog");
    dialog.onclose = () => {
      const chosen = [...list.querySelectorAll("input:checked")].map((b) => b.value);
      const given = dialog.returnValue === "ok" && chosen.length > 0;
      WebDialogs.answer(chosen.join("\n"), given);
    };
    dialog.returnValue = "";
    dialog.showModal();
  } else if (question === "choose-colour") {
    $("colour-input").value = detail;
    const dialog = $("colour-dialog");
    dialog.onclose = () => WebDialogs.answer($("colour-input").value, dialog.returnValue === "ok");
    dialog.returnValue = "";
    dialog.showModal();
  } else {
    WebDialogs.answer("", false);
  }
}

async function runDialogs() {
  if (state.busy) return;
  if (!window.crossOriginIsolated) {
    showMessage("The plug-in's dialog needs the page served with cross-origin isolation (scripts/web does).");
    return;
  }
  const pictures = startRun();
  keepMainChoices();
  const reply = await ask({
    kind: "dialogs",
    files: state.files,
    input: sharedInput,
    buttonLook: Number($("button-look").value),
    assignments: assignmentText(),
    loop: Number($("loop").value),
    pictures,
  });
  endRun(reply);
  $("stage").textContent = reply.status === 0 ? "Built" : reply.status === 1 ? "Tested" : "Ready";
  renderList();
}

// ---- Player -------------------------------------------------------------------------------

const player = { decoder: null, count: 0, index: 0, playing: true, timer: 0, token: 0 };

async function showResult(bytes, milliseconds, test) {
  if (state.gif) URL.revokeObjectURL(state.gif);
  const blob = new Blob([bytes], { type: "image/gif" });
  state.gif = URL.createObjectURL(blob);
  const link = $("download-link");
  link.href = state.gif;
  link.classList.remove("disabled");
  $("zip-button").disabled = false;
  link.download = test ? "segora-test.gif" : "segora.gif";
  clearTimeout(player.timer);
  player.token++;
  if (player.decoder) player.decoder.close();
  player.decoder = new ImageDecoder({ data: bytes, type: "image/gif" });
  await player.decoder.tracks.ready;
  player.count = player.decoder.tracks.selectedTrack.frameCount;
  player.index = 0;
  const time = milliseconds > 0 ? `, built in ${(milliseconds / 1000).toFixed(2)} s` : "";
  $("result-info").textContent = `${player.count} frames, ${(bytes.length / 1024).toFixed(0)} KB${time}`;
  await showFrame(player.index);
  if (player.playing) schedule();
}

async function showFrame(index) {
  if (!player.decoder) return 0;
  const token = player.token;
  const { image } = await player.decoder.decode({ frameIndex: index });
  if (token !== player.token) {
    image.close();
    return 0;
  }
  const canvas = $("player");
  if (canvas.width !== image.displayWidth || canvas.height !== image.displayHeight) {
    canvas.width = image.displayWidth;
    canvas.height = image.displayHeight;
  }
  canvas.getContext("2d").drawImage(image, 0, 0);
  const duration = (image.duration || 100000) / 1000;
  image.close();
  $("frame-label").textContent = `frame ${index + 1} of ${player.count}`;
  return duration;
}

async function schedule() {
  const duration = await showFrame(player.index);
  if (!player.playing) return;
  const token = player.token;
  player.timer = setTimeout(() => {
    if (token !== player.token || !player.playing) return;
    if (player.index + 1 >= player.count && !$("player-loop").checked) {
      setPlaying(false);
      return;
    }
    player.index = (player.index + 1) % player.count;
    schedule();
  }, Math.max(duration, 20));
}

function setPlaying(playing) {
  player.playing = playing;
  $("play-pause").textContent = playing ? "Pause" : "Play";
  clearTimeout(player.timer);
  if (playing && player.decoder) schedule();
}

function step(by) {
  if (!player.decoder) return;
  setPlaying(false);
  player.index = (player.index + by + player.count) % player.count;
  showFrame(player.index);
}

// ---- Frames as a ZIP of PNG pictures --------------------------------------------------------

const kCrcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// A ZIP archive of stored (uncompressed: PNG is compressed already) files.
function makeZip(files) {
  const parts = [], central = [];
  let offset = 0;
  const encoder = new TextEncoder();
  for (const file of files) {
    const name = encoder.encode(file.name);
    const crc = crc32(file.bytes);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, file.bytes.length, true);
    local.setUint32(22, file.bytes.length, true);
    local.setUint16(26, name.length, true);
    parts.push(new Uint8Array(local.buffer), name, file.bytes);
    const entry = new DataView(new ArrayBuffer(46));
    entry.setUint32(0, 0x02014b50, true);
    entry.setUint16(4, 20, true);
    entry.setUint16(6, 20, true);
    entry.setUint32(16, crc, true);
    entry.setUint32(20, file.bytes.length, true);
    entry.setUint32(24, file.bytes.length, true);
    entry.setUint16(28, name.length, true);
    entry.setUint32(42, offset, true);
    central.push(new Uint8Array(entry.buffer), name);
    offset += 30 + name.length + file.bytes.length;
  }
  const size = central.reduce((n, p) => n + p.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, size, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...central, new Uint8Array(end.buffer)], { type: "application/zip" });
}

// Every frame as a viewer shows it, frame_NNNN.png as the command line's folder output names
// them.
async function downloadFrames() {
  if (!player.decoder) return;
  $("zip-button").disabled = true;
  const files = [];
  for (let i = 0; i < player.count; ++i) {
    const { image } = await player.decoder.decode({ frameIndex: i });
    const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
    canvas.getContext("2d").drawImage(image, 0, 0);
    image.close();
    const png = new Uint8Array(await (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer());
    files.push({ name: `frame_${String(i).padStart(4, "0")}.png`, bytes: png });
  }
  const link = document.createElement("a");
  link.href = URL.createObjectURL(makeZip(files));
  link.download = "segora-frames.zip";
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  $("zip-button").disabled = false;
}

// ---- Help ---------------------------------------------------------------------------------

// In a panel of the page rather than a new window: the request comes from the worker, after
// the click that asked for it, when a browser may no longer let the page open windows.
function openHelp(reference) {
  $("help-frame").src = reference || "SGRWIPE3.HTML";
  $("help-panel").hidden = false;
}

// ---- Start --------------------------------------------------------------------------------

function wire() {
  $("pictures-input").onchange = (event) => {
    addFiles([...event.target.files]);
    event.target.value = "";
  };
  const zone = $("drop-zone");
  const list = $("picture-list");
  for (const target of [zone, list]) {
    target.addEventListener("dragover", (event) => {
      if (event.dataTransfer.types.includes("Files")) {
        event.preventDefault();
        zone.classList.add("over");
      } else if (target === list && event.dataTransfer.types.includes("text/x-segora-entry")) {
        event.preventDefault();
      }
    });
    target.addEventListener("dragleave", () => zone.classList.remove("over"));
    target.addEventListener("drop", (event) => {
      zone.classList.remove("over");
      if (event.dataTransfer.files.length > 0) {
        event.preventDefault();
        addFiles([...event.dataTransfer.files].filter((f) => f.type.startsWith("image/")));
        return;
      }
      const from = event.dataTransfer.getData("text/x-segora-entry");
      if (target === list && from !== "") {
        event.preventDefault();
        moveEntry(Number(from), state.entries.length);
      }
    });
  }
  $("remove-button").onclick = () => {
    if (state.selected < 0) return;
    state.entries.splice(state.selected, 1);
    state.selected = Math.min(state.selected, state.entries.length - 1);
    renderList();
    saveList();
  };
  $("clear-button").onclick = () => {
    state.entries = [];
    state.selected = -1;
    renderList();
    saveList();
  };
  $("custom-palette").onchange = () => ($("palette").disabled = $("custom-palette").checked);
  $("advanced-button").onclick = openAdvanced;
  $("advanced-ok").onclick = applyAdvanced;
  $("override-ok").onclick = () => applyOverride("ok");
  $("override-clear").onclick = () => applyOverride("clear");
  $("help-button").onclick = () => openHelp("SGRWIPE3.HTML");
  $("help-close").onclick = () => ($("help-panel").hidden = true);
  $("test-button").onclick = () => run(true);
  $("build-button").onclick = () => run(false);
  $("dialog-button").onclick = runDialogs;
  $("play-pause").onclick = () => setPlaying(!player.playing);
  $("zip-button").onclick = downloadFrames;
  $("step-back").onclick = () => step(-1);
  $("step-forward").onclick = () => step(1);
}

async function start() {
  startWorker();
  wire();
  if (window.crossOriginIsolated) sharedInput = WebDialogs.start($("dialog-layer"));
  renderList();
  const reply = await ask({ kind: "start", files: state.files });
  state.transitions = reply.transitions.filter((n) => n.length > 0);
  state.palettes = reply.palettes;
  fillSelect($("transition"), state.transitions);
  fillSelect($("override-transition"), state.transitions);
  fillSelect($("palette"), state.palettes);
  parseSettings(reply.settings);
  showSettings();
  const choices = loadChoices();
  $("loop").value = choices.loop || 0;
  $("button-look").value = String(choices.buttonLook || 0);
  await restoreList();
  document.body.dataset.ready = "1";
  if ("serviceWorker" in navigator) navigator.serviceWorker.register("sw.js").catch(() => {});
}

start();
