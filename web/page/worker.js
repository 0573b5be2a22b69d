// SPDX-License-Identifier: MIT
// The page's worker: the WebAssembly module with the plug-in and the page's host. A build runs
// synchronously here, so the page stays responsive and hears the stages and progress as
// messages meanwhile. The plug-in's folder (its settings file and image list file) lives in the
// module's file system while the worker runs; the page keeps copies in the browser's storage.
"use strict";
importScripts("segora.js");

const kConfig = "/config";
const kPictures = "/pictures";
const kSettingsPath = kConfig + "/Brightmoor Studio/SGRWIPE3.INI";
const kListPath = kConfig + "/Brightmoor Studio/Segora 3/SGRWIPE3_LIST.TXT";

self.segoraHost = {
  stage: (name) => postMessage({ kind: "stage", name }),
  progress: (position, total) => postMessage({ kind: "progress", position, total }),
  message: (text) => postMessage({ kind: "message", text }),
  help: (reference) => {
    postMessage({ kind: "help", reference });
    return 1;
  },
  // A question the person answers in the page (the file and colour choosers); the answer comes
  // as their next input.
  ask: (question, detail) => postMessage({ kind: "ask", question, detail }),
  animation: (bytes, test) => postMessage({ kind: "animation", gif: bytes.buffer, test }, [bytes.buffer]),
};

// The plug-in's dialogs in the page: their state out, the person's input in. The input comes
// through memory shared with the page, so the plug-in can wait for it synchronously, as a modal
// dialog does: word 0 is 1 while an input waits, words 1..6 its fields, word 7 the length of
// its text, which starts at byte 64.
let M = null;
let inputBox = null;
self.segoraDialogs = {
  state: (json) => postMessage({ kind: "dialog-state", state: json }),
  webPage: (address) => postMessage({ kind: "web-page", address }),
  picture: (key, width, height, at) => {
    const rgba = M.HEAPU8.slice(at, at + width * height * 4);
    postMessage({ kind: "dialog-picture", key, width, height, rgba: rgba.buffer }, [rgba.buffer]);
  },
  wait: (timeout, fields, text, capacity) => {
    const words = inputBox.words;
    Atomics.wait(words, 0, 0, timeout < 0 ? Infinity : timeout);
    if (Atomics.load(words, 0) === 0) return 0;
    for (let i = 0; i < 6; ++i) M.HEAP32[(fields >> 2) + i] = words[1 + i];
    const length = Math.min(words[7], capacity - 1);
    M.HEAPU8.set(inputBox.bytes.subarray(64, 64 + length), text);
    M.HEAPU8[text + length] = 0;
    Atomics.store(words, 0, 0);
    Atomics.notify(words, 0);
    return 1;
  },
};

const ready = SegoraModule({
  preRun: [
    (module) => {
      // Serial: the module starts no thread. The plug-in's folder is the module's own.
      module.ENV.SEGORA_THREADS = "1";
      module.ENV.SEGORA_CONFIG_HOME = kConfig;
    },
  ],
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
});

function readText(M, path) {
  try {
    return M.FS.readFile(path, { encoding: "utf8" });
  } catch (e) {
    return null;
  }
}

function putText(M, path, text) {
  const folder = path.substring(0, path.lastIndexOf("/"));
  M.FS.mkdirTree(folder);
  if (text === null || text === undefined) {
    try {
      M.FS.unlink(path);
    } catch (e) {
      // nothing there
    }
    return;
  }
  M.FS.writeFile(path, text);
}

// The plug-in's files as the page keeps them.
function restoreFiles(M, files) {
  if (files && "settings" in files) putText(M, kSettingsPath, files.settings);
  if (files && "list" in files) putText(M, kListPath, files.list);
}

function savedFiles(M) {
  return { settings: readText(M, kSettingsPath), list: readText(M, kListPath) };
}

// A picture as the host reads it: "SGRA", width, height, RGBA rows top first.
function putPicture(M, picture) {
  const head = new Uint8Array(12);
  const view = new DataView(head.buffer);
  head.set([0x53, 0x47, 0x52, 0x41]);
  view.setUint32(4, picture.width, true);
  view.setUint32(8, picture.height, true);
  const bytes = new Uint8Array(12 + picture.rgba.byteLength);
  bytes.set(head, 0);
  bytes.set(new Uint8Array(picture.rgba), 12);
  M.FS.writeFile(picture.path, bytes);
}

function clearPictures(M) {
  M.FS.mkdirTree(kPictures);
  for (const name of M.FS.readdir(kPictures)) {
    if (name !== "." && name !== "..") M.FS.unlink(kPictures + "/" + name);
  }
}

async function answer(request) {
  M = await ready;
  switch (request.kind) {
    case "start": {
      restoreFiles(M, request.files);
      const names = M.ccall("SegoraWebNames", "string", [], []).split("\n\n");
      return {
        settings: M.ccall("SegoraWebSettings", "string", [], []),
        transitions: names[0].split("\n"),
        palettes: names[1].split("\n").filter((n) => n.length > 0),
      };
    }
    case "run": {
      restoreFiles(M, request.files);
      // The page's list is the person's: the plug-in starts without a list file of its own,
      // as a build of the command line does.
      putText(M, kListPath, null);
      if (!M.ccall("SegoraWebWriteSettings", "number", ["string"], [request.assignments])) {
        return { status: -1, error: "the settings cannot be written" };
      }
      clearPictures(M);
      for (const picture of request.pictures) putPicture(M, picture);
      const started = performance.now();
      const status = M.ccall("SegoraWebRun", "number", ["string", "number"], [
        request.script,
        request.loop | 0,
      ]);
      const milliseconds = performance.now() - started;
      clearPictures(M);
      let gif = null;
      if (status === 0 || status === 1) {
        const at = M._SegoraWebOutputBytes();
        const size = M._SegoraWebOutputSize();
        gif = M.HEAPU8.slice(at, at + size).buffer;
      }
      return {
        status,
        gif,
        milliseconds,
        liveBlocks: M._SegoraWebLiveBlocks(),
        files: savedFiles(M),
        settings: M.ccall("SegoraWebSettings", "string", [], []),
      };
    }
    case "dialogs": {
      restoreFiles(M, request.files);
      inputBox = { words: new Int32Array(request.input), bytes: new Uint8Array(request.input) };
      if (!M.ccall("SegoraWebWriteSettings", "number", ["string"], [request.assignments])) {
        return { status: -1, error: "the settings cannot be written" };
      }
      // The pictures the person may choose in the dialog, and those its list file names.
      clearPictures(M);
      for (const picture of request.pictures) putPicture(M, picture);
      const started = performance.now();
      const status = M.ccall("SegoraWebRunDialogs", "number", ["number", "number"], [
        request.loop | 0,
        request.buttonLook | 0,
      ]);
      const milliseconds = performance.now() - started;
      clearPictures(M);
      return {
        status,
        milliseconds,
        requests: M.ccall("SegoraWebRequests", "string", [], []),
        liveBlocks: M._SegoraWebLiveBlocks(),
        files: savedFiles(M),
        settings: M.ccall("SegoraWebSettings", "string", [], []),
      };
    }
    default:
      return { error: "unknown request " + request.kind };
  }
}

onmessage = async (event) => {
  const { id, request } = event.data;
  try {
    const reply = await answer(request);
    postMessage({ kind: "reply", id, reply }, reply && reply.gif ? [reply.gif] : []);
  } catch (e) {
    postMessage({ kind: "reply", id, reply: { status: -1, error: String(e) } });
  }
};
