// SPDX-License-Identifier: MIT
// The HTML view's page side: the plug-in's dialogs drawn from the state the module sends (the
// controls of their templates, the pictures the logic painted, the texts over them, the cursor),
// and the person's input sent back through memory shared with the worker, where the modal
// dialog waits for it. The controls' behaviour is the module's: the page shows and forwards.
"use strict";

const WebDialogs = (() => {
  const kStatic = 0, kPush = 1, kDefault = 2, kOwnerButton = 3, kCheck = 4, kEdit = 5;
  const kUpDown = 6, kCombo = 7, kList = 8;
  const kStyleAlignRight = 0x0004, kStyleAlignCentre = 0x0008, kStyleNoPrefix = 0x0010;
  const kStyleDigitsOnly = 0x0020, kStyleBorder = 0x0040;
  const kMouseDown = 1, kMouseMove = 2, kMouseUp = 3;
  const kTextCentre = 0x0001, kTextVCentre = 0x0004, kTextNoPrefix = 0x0800, kTextEllipsis = 0x8000;
  const kDragCursor = 6001, kNotAllowed = -1;
  const fonts = [
    "11px 'Liberation Sans', Arial, sans-serif", // the dialogs' 8-point font
    "13px 'Liberation Sans', Arial, sans-serif", // the 13-pixel label font
    "bold 28px 'Liberation Serif', 'Times New Roman', serif", // the About box's title
  ];

  let layer = null;
  let shared = null; // {buffer, words, bytes}
  const queue = [];
  const pictures = new Map(); // key -> ImageData
  const canvases = new Map(); // key -> [{canvas, texts}]
  const windows = new Map(); // dialog id -> {element, controls: Map(id -> element)}
  let state = { dialogs: [] };
  let pressed = null; // the list box holding the mouse: {dialog, control, element}

  function start(container) {
    layer = container;
    const buffer = new SharedArrayBuffer(64 + 8192);
    shared = { buffer, words: new Int32Array(buffer), bytes: new Uint8Array(buffer) };
    setInterval(pump, 5);
    return buffer;
  }

  // Hands the oldest input to the worker once it has taken the one before.
  function pump() {
    while (queue.length > 0 && Atomics.load(shared.words, 0) === 0) {
      const input = queue.shift();
      const words = shared.words;
      words[1] = input.kind;
      words[2] = input.dialog || 0;
      words[3] = input.control || 0;
      words[4] = input.a || 0;
      words[5] = input.b || 0;
      words[6] = input.c || 0;
      const text = new TextEncoder().encode(input.text || "");
      const length = Math.min(text.length, 8191);
      shared.bytes.set(text.subarray(0, length), 64);
      words[7] = length;
      Atomics.store(words, 0, 1);
      Atomics.notify(words, 0);
    }
  }

  function send(input) {
    // Moves of a held mouse that the worker has not taken yet give way to the latest one.
    const last = queue[queue.length - 1];
    if (input.kind === 6 && input.a === kMouseMove && last && last.kind === 6 && last.a === kMouseMove) {
      queue[queue.length - 1] = input;
    } else {
      queue.push(input);
    }
    pump();
  }

  function answer(text, given) {
    send({ kind: 20, text, a: given ? 1 : 0 });
  }

  function paintCanvas(canvas, key, texts) {
    const picture = pictures.get(key);
    if (!picture) return;
    if (canvas.width !== picture.width) canvas.width = picture.width;
    if (canvas.height !== picture.height) canvas.height = picture.height;
    const context = canvas.getContext("2d");
    context.putImageData(picture, 0, 0);
    for (const t of texts || []) drawText(context, t);
  }

  function drawText(context, t) {
    const [x, y, w, h] = t.rect;
    const colour = t.colour;
    context.save();
    context.beginPath();
    context.rect(x, y, w, h);
    context.clip();
    context.font = fonts[t.font] || fonts[0];
    context.fillStyle = `rgb(${colour & 0xff},${(colour >> 8) & 0xff},${(colour >> 16) & 0xff})`;
    context.textBaseline = t.format & kTextVCentre ? "middle" : "top";
    // "&" marks the next character as the mnemonic, underlined ("&&" is an "&"), unless the
    // format says no prefix.
    let text = t.text;
    let mnemonic = -1;
    if (!(t.format & kTextNoPrefix)) {
      let plain = "";
      for (let i = 0; i < text.length; ++i) {
        if (text[i] === "&" && i + 1 < text.length) {
          ++i;
          if (text[i] !== "&" && mnemonic < 0) mnemonic = plain.length;
        }
        plain += text[i];
      }
      text = plain;
    }
    if (t.format & kTextEllipsis) {
      while (text.length > 1 && context.measureText(text).width > w) text = text.slice(0, -2) + "…";
    }
    const width = context.measureText(text).width;
    const left = t.format & kTextCentre ? x + (w - width) / 2 : x;
    const baseline = t.format & kTextVCentre ? y + h / 2 : y;
    context.fillText(text, left, baseline);
    if (mnemonic >= 0 && mnemonic < text.length) {
      const from = left + context.measureText(text.slice(0, mnemonic)).width;
      const span = context.measureText(text[mnemonic]).width;
      const under = Math.round(t.format & kTextVCentre ? baseline + 5 : baseline + 11) + 0.5;
      context.strokeStyle = context.fillStyle;
      context.lineWidth = 1;
      context.beginPath();
      context.moveTo(from, under);
      context.lineTo(from + span, under);
      context.stroke();
    }
    context.restore();
  }

  function picture(key, width, height, rgba) {
    pictures.set(key, new ImageData(new Uint8ClampedArray(rgba), width, height));
    for (const use of canvases.get(key) || []) paintCanvas(use.canvas, key, use.texts);
  }

  function useCanvas(canvas, key, texts) {
    canvas.dataset.key = key;
    if (!canvases.has(key)) canvases.set(key, []);
    const uses = canvases.get(key).filter((u) => u.canvas !== canvas && u.canvas.isConnected);
    uses.push({ canvas, texts });
    canvases.set(key, uses);
    paintCanvas(canvas, key, texts);
  }

  function label(text, style) {
    return style & kStyleNoPrefix ? text : text.replace(/&(.)/g, "$1");
  }

  function place(element, rect) {
    element.style.left = rect[0] + "px";
    element.style.top = rect[1] + "px";
    element.style.width = rect[2] + "px";
    element.style.height = rect[3] + "px";
  }

  function makeControl(dialog, c) {
    let e;
    switch (c.kind) {
      case kStatic:
        e = document.createElement("div");
        break;
      case kPush:
      case kDefault:
      case kOwnerButton:
        e = document.createElement("button");
        e.type = "button";
        holdable(e, dialog, c.id);
        break;
      case kCheck: {
        e = document.createElement("label");
        const box = document.createElement("input");
        box.type = "checkbox";
        box.tabIndex = -1;
        // The model toggles it (on the button's release over it) and sends the state back.
        e.onclick = (event) => event.preventDefault();
        holdable(e, dialog, c.id);
        e.append(box, document.createElement("span"));
        break;
      }
      case kEdit:
        e = document.createElement("input");
        e.type = "text";
        e.oninput = () => send({ kind: 2, dialog, control: c.id, text: e.value });
        break;
      case kUpDown: {
        e = document.createElement("div");
        const up = document.createElement("button");
        const down = document.createElement("button");
        up.type = down.type = "button";
        up.textContent = "▴";
        down.textContent = "▾";
        up.onclick = () => send({ kind: 7, dialog, control: c.id, a: 1 });
        down.onclick = () => send({ kind: 7, dialog, control: c.id, a: -1 });
        e.append(up, down);
        break;
      }
      case kCombo:
        e = document.createElement("select");
        e.onchange = () => send({ kind: 3, dialog, control: c.id, a: Number(e.value) });
        break;
      case kList:
        e = document.createElement("div");
        e.tabIndex = 0;
        e.addEventListener("mousedown", (event) => listMouse(event, dialog, c.id, e, kMouseDown));
        e.addEventListener("wheel", (event) => {
          event.preventDefault();
          send({ kind: 10, dialog, control: c.id, a: Math.sign(event.deltaY) });
        }, { passive: false });
        e.addEventListener("dblclick", (event) => {
          const index = Number(event.target.closest("[data-index]")?.dataset.index ?? -1);
          if (index >= 0) send({ kind: 5, dialog, control: c.id, a: index });
        });
        break;
      default:
        e = document.createElement("div");
    }
    e.classList.add("control", "kind-" + c.kind);
    e.dataset.control = String(c.id);
    return e;
  }

  // Buttons and check boxes take the left button raw: down on them, moves in and out while it
  // is held, and its release (a click only over the control), as the model wants them.
  let held = null; // {dialog, control, element, inside}
  function holdable(element, dialog, control) {
    element.addEventListener("mousedown", (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      held = { dialog, control, element, inside: true };
      send({ kind: 4, dialog, control, a: kMouseDown, b: 1 });
    });
  }

  function over(element, event) {
    const box = element.getBoundingClientRect();
    return event.clientX >= box.left && event.clientX < box.right && event.clientY >= box.top &&
      event.clientY < box.bottom;
  }

  function heldMove(event) {
    const inside = over(held.element, event);
    if (inside === held.inside) return;
    held.inside = inside;
    send({ kind: 4, dialog: held.dialog, control: held.control, a: kMouseMove, b: inside ? 1 : 0 });
  }

  function heldUp(event) {
    const inside = over(held.element, event);
    send({ kind: 4, dialog: held.dialog, control: held.control, a: kMouseUp, b: inside ? 1 : 0 });
    held = null;
  }

  // The keys the dialogs act on go to the model, at the control with its focus: Enter, Escape,
  // Tab, Space (not while an edit takes typing), and the arrows.
  const kKeys = { Enter: 0, Escape: 1, Tab: 2, " ": 3, ArrowUp: 4, ArrowDown: 5 };
  document.addEventListener("keydown", (event) => {
    if (!layer || layer.hidden || state.dialogs.length === 0) return;
    // A chooser of the host's is up over the dialog, which takes no input meanwhile.
    if (document.querySelector("dialog[open]")) return;
    const key = kKeys[event.key];
    if (key === undefined) return;
    if (key === 3 && event.target.tagName === "INPUT" && event.target.type === "text") return;
    event.preventDefault();
    const innermost = state.dialogs[state.dialogs.length - 1];
    send({ kind: 9, dialog: innermost.id, a: key });
  }, true);

  function listMouse(event, dialog, control, element, action) {
    if (event.button !== undefined && event.button !== 0 && action === kMouseDown) return;
    const box = element.getBoundingClientRect();
    const x = Math.round(event.clientX - box.left - element.clientLeft);
    const y = Math.round(event.clientY - box.top - element.clientTop);
    if (action === kMouseDown) {
      pressed = { dialog, control, element };
      event.preventDefault();
    }
    send({ kind: 6, dialog, control, a: action, b: x, c: y });
    if (action === kMouseUp) pressed = null;
  }

  function updateControl(dialogId, e, c) {
    place(e, c.rect);
    e.style.display = c.visible ? "" : "none";
    e.classList.toggle("disabled", !c.enabled);
    e.classList.toggle("transparent", c.transparent === 1);
    e.classList.toggle("bordered", (c.style & kStyleBorder) !== 0);
    switch (c.kind) {
      case kStatic:
        e.textContent = label(c.text, c.style);
        e.style.textAlign =
          c.style & kStyleAlignRight ? "right" : c.style & kStyleAlignCentre ? "center" : "left";
        e.style.font = fonts[c.font] || fonts[0];
        break;
      case kPush:
      case kDefault:
      case kOwnerButton:
        e.disabled = !c.enabled;
        e.classList.toggle("default", c.kind === kDefault);
        e.classList.toggle("pushed", c.pushed === true);
        e.classList.toggle("owner-drawn", c.ownerDraw);
        if (c.ownerDraw && c.picture) {
          let canvas = e.querySelector("canvas");
          if (!canvas) {
            e.replaceChildren();
            canvas = document.createElement("canvas");
            e.appendChild(canvas);
          }
          useCanvas(canvas, c.picture, c.texts);
        } else if (!c.ownerDraw) {
          e.textContent = label(c.text, c.style);
        }
        break;
      case kCheck: {
        const box = e.firstChild;
        box.checked = c.checked !== 0;
        box.disabled = !c.enabled;
        e.lastChild.textContent = label(c.text, c.style);
        break;
      }
      case kEdit:
        e.disabled = !c.enabled;
        if (e.value !== c.text) e.value = c.text;
        e.inputMode = c.style & kStyleDigitsOnly ? "numeric" : "text";
        break;
      case kUpDown:
        for (const b of e.children) b.disabled = !c.enabled;
        break;
      case kCombo: {
        e.disabled = !c.enabled;
        const same = e.options.length === c.items.length &&
          c.items.every((t, i) => e.options[i].textContent === t);
        if (!same) {
          e.replaceChildren(...c.items.map((t, i) => {
            const o = document.createElement("option");
            o.value = String(i);
            o.textContent = t;
            return o;
          }));
        }
        e.value = String(c.selection);
        e.style.height = "22px";
        break;
      }
      case kList: {
        const height = c.itemHeight || 16;
        const rows = c.entries.slice(c.top || 0).map((entry, i) => {
          const index = i + (c.top || 0);
          const row = document.createElement("div");
          row.className = "entry" + (entry.selected ? " selected" : "");
          row.dataset.index = String(index);
          row.style.height = height + "px";
          if (entry.picture) {
            const canvas = document.createElement("canvas");
            row.appendChild(canvas);
            // The texts come in the list's client coordinates; the canvas holds one entry.
            const top = i * height;
            const texts = (entry.texts || []).map((t) => ({ ...t, rect: [t.rect[0], t.rect[1] - top, t.rect[2], t.rect[3]] }));
            useCanvas(canvas, entry.picture, texts);
          } else {
            row.textContent = entry.text;
          }
          return row;
        });
        // The scroll bar: where the shown entries are among all, and arrows that scroll.
        const shown = Math.floor(c.rect[3] / height);
        if (c.entries.length > shown) {
          const bar = document.createElement("div");
          bar.className = "scroll-bar";
          const up = document.createElement("button");
          const down = document.createElement("button");
          up.type = down.type = "button";
          up.textContent = "▴";
          down.textContent = "▾";
          up.onmousedown = (event) => { event.stopPropagation(); send({ kind: 10, dialog: dialogId, control: c.id, a: -1 }); };
          down.onmousedown = (event) => { event.stopPropagation(); send({ kind: 10, dialog: dialogId, control: c.id, a: 1 }); };
          const thumb = document.createElement("div");
          thumb.className = "thumb";
          thumb.style.top = `calc(14px + (100% - 28px) * ${(c.top || 0) / c.entries.length})`;
          thumb.style.height = `calc((100% - 28px) * ${shown / c.entries.length})`;
          bar.append(up, thumb, down);
          rows.push(bar);
        }
        e.replaceChildren(...rows);
        break;
      }
    }
  }

  function showState(json) {
    state = JSON.parse(json);
    const open = new Set(state.dialogs.map((d) => d.id));
    for (const [id, w] of windows) {
      if (!open.has(id)) {
        w.element.remove();
        windows.delete(id);
      }
    }
    layer.hidden = state.dialogs.length === 0;
    state.dialogs.forEach((d, depth) => {
      let w = windows.get(d.id);
      if (!w) {
        const element = document.createElement("div");
        element.className = "dialog-window";
        element.dataset.template = String(d.template);
        const bar = document.createElement("div");
        bar.className = "caption";
        const title = document.createElement("span");
        const close = document.createElement("button");
        close.type = "button";
        close.className = "close-box";
        close.textContent = "×";
        close.onclick = () => send({ kind: 8, dialog: d.id });
        bar.append(title, close);
        const client = document.createElement("div");
        client.className = "client";
        const background = document.createElement("canvas");
        background.className = "background";
        client.appendChild(background);
        element.append(bar, client);
        layer.appendChild(element);
        w = { element, title, client, background, controls: new Map() };
        windows.set(d.id, w);
      }
      const innermost = depth === state.dialogs.length - 1;
      w.element.classList.toggle("inactive", !innermost);
      w.element.style.zIndex = String(10 + depth);
      w.element.style.left = Math.max(0, d.rect[0]) + "px";
      w.element.style.top = Math.max(0, d.rect[1]) + "px";
      w.title.textContent = d.caption;
      w.client.style.width = d.rect[2] + "px";
      w.client.style.height = d.rect[3] + "px";
      if (d.background) useCanvas(w.background, d.background, []);
      w.background.hidden = !d.background;
      const present = new Set();
      // Labels share the id -1, so the controls are kept by their place in the template.
      d.controls.forEach((c, index) => {
        const key = index + ":" + c.id;
        present.add(key);
        let e = w.controls.get(key);
        if (!e) {
          e = makeControl(d.id, c);
          w.controls.set(key, e);
          w.client.appendChild(e);
        }
        updateControl(d.id, e, c);
        // The model's focus, as the system's dotted frame shows it.
        e.classList.toggle("focused", c.id > 0 && c.id === d.focus && c.kind !== kStatic);
      });
      for (const [id, e] of w.controls) {
        if (!present.has(id)) {
          e.remove();
          w.controls.delete(id);
        }
      }
    });
    // The cursor the logic chose (the drag cursor while an entry is dragged).
    const cursor = state.wait ? "wait" : state.cursor === kDragCursor ? "grabbing"
      : state.cursor === kNotAllowed ? "no-drop" : "";
    layer.style.cursor = cursor;
    for (const w of windows.values()) w.element.style.cursor = cursor;
  }

  document.addEventListener("mousemove", (event) => {
    if (pressed) listMouse(event, pressed.dialog, pressed.control, pressed.element, kMouseMove);
    if (held) heldMove(event);
  });
  document.addEventListener("mouseup", (event) => {
    if (pressed) listMouse(event, pressed.dialog, pressed.control, pressed.element, kMouseUp);
    if (held) heldUp(event);
  });

  return { start, send, answer, showState, picture, current: () => state };
})();
