// SPDX-License-Identifier: MIT
// The HTML view's driver: each dialog's state sent to the page as a description (JSON) and its
// pictures (RGBA), and the page's input played on the headless controls.
#include "ui/web/web_dialogs.h"

#include <emscripten/emscripten.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "image/dib.h"
#include "platform/memory.h"
#include "records/dialog_template.h"
#include "ui/headless/headless_internal.h"

namespace segora {
namespace {

// The page's side (web/page/worker.js puts segoraDialogs on the worker's global object).
EM_JS(void, PostDialogState, (const char* json), { self.segoraDialogs.state(UTF8ToString(json)); });
// rgba is passed as an address in the module's memory, width * height * 4 bytes long. PostImage
// frees that buffer when it returns, so the address holds good for the length of this call and no
// longer.
EM_JS(void, PostDialogPicture, (const char* key, int width, int height, const uint8_t* rgba),
      { self.segoraDialogs.picture(UTF8ToString(key), width, height, rgba); });
EM_JS(void, PostWebPage, (const char* address),
      { self.segoraDialogs.webPage(UTF8ToString(address)); });
// WaitForWebInput takes a nonzero result as an input having arrived. It passes room for six fields
// and for capacity bytes of text, and the page's side has to write the fields in the order they
// are read there.
EM_JS(int, WaitInput, (int timeout_ms, int32_t* fields, char* text, int capacity),
      { return self.segoraDialogs.wait(timeout_ms, fields, text, capacity); });

constexpr int kTextCapacity = 8192;

// Appends text as a JSON string with its quotes. The quote, the backslash and the control
// characters are escaped because JSON does not allow them bare inside a string; other bytes go out
// unchanged.
void AppendQuoted(std::string* out, const std::string& text) {
  *out += '"';
  // Read as unsigned: where char is signed, a byte from 0x80 up would be negative, pass the c <
  // 0x20 test below and be escaped as a control character.
  for (const unsigned char c : text) {
    switch (c) {
      case '"':
        *out += "\\\"";
        break;
      case '\\':
        *out += "\\\\";
        break;
      case '\n':
        *out += "\\n";
        break;
      case '\r':
        *out += "\\r";
        break;
      case '\t':
        *out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          *out += escaped;
        } else {
          *out += static_cast<char>(c);
        }
    }
  }
  *out += '"';
}

// The page gets left, top, width and height instead of the four edges: (10, 20) to (110, 45)
// becomes [10,20,100,25].
void AppendRect(std::string* out, const ViewRect& r) {
  *out += "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
          std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top) + "]";
}

// The image's pixels as RGBA rows, top first, posted under key.
void PostImage(const std::string& key, ImageHandle image) {
  BlockLock lock(image);
  if (!lock.ok()) return;
  const auto* dib = lock.as<DibHeader>();
  // The loop below steps three bytes a pixel, so an image of another depth is not posted, nor is
  // an empty one.
  if (dib->bits != 24 || dib->width <= 0 || dib->height <= 0) return;
  // The cast comes first so that the whole product is computed as size_t and not as a 32-bit int.
  std::vector<uint8_t> rgba(static_cast<size_t>(dib->width) * dib->height * 4);
  uint8_t* out = rgba.data();
  for (int y = 0; y < dib->height; ++y) {
    const uint8_t* row = ImageRow(dib, y);
    for (int x = 0; x < dib->width; ++x, row += 3, out += 4) {
      // A 24-bit DIB stores blue, green, red. The bytes 10, 20, 30 become 30, 20, 10, 255, with
      // alpha fixed at opaque.
      out[0] = row[2];
      out[1] = row[1];
      out[2] = row[0];
      out[3] = 255;
    }
  }
  PostDialogPicture(key.c_str(), dib->width, dib->height, rgba.data());
}

// The texts the logic handed over while drawing the last item, as JSON.
std::string TextsSince(const HeadlessView& view, size_t from) {
  std::string out = "[";
  for (size_t i = from; i < view.texts.size(); ++i) {
    const HeadlessText& t = view.texts[i];
    if (i > from) out += ",";
    out += "{\"text\":";
    AppendQuoted(&out, t.text);
    out += ",\"rect\":";
    AppendRect(&out, t.rect);
    out += ",\"colour\":" + std::to_string(t.colour) + ",\"format\":" + std::to_string(t.format) +
           ",\"font\":" + std::to_string(t.font) + "}";
  }
  return out + "]";
}

// Draws an owner-drawn item, posts its picture and returns its description's tail (the key
// and the texts over it).
std::string DrawnItem(HeadlessView* view, WindowId dialog, int32_t control, int32_t item,
                      uint32_t background) {
  // The logic appends its texts to the view's list while it draws, so the length before the
  // drawing marks where this item's texts begin.
  const size_t texts = view->texts.size();
  OwnedBlock canvas(HeadlessDrawItem(view, dialog, control, item, 0, background));
  // The key joins dialog, control and item, for example 5/1002/3. It stays the same from one
  // drawing to the next, so a new picture of the item goes out under the name the description
  // already gave.
  const std::string key =
      std::to_string(dialog) + "/" + std::to_string(control) + "/" + std::to_string(item);
  std::string out = ",\"picture\":";
  if (canvas) {
    PostImage(key, canvas.get());
    AppendQuoted(&out, key);
  } else {
    out += "null";
  }
  out += ",\"texts\":" + TextsSince(*view, texts);
  // Cut back only after TextsSince has read them; otherwise the list would grow with each drawing
  // and keep texts of items long since described.
  view->texts.resize(texts);
  return out;
}

// Returns one control as a JSON object: the fields all kinds share, then those of its kind.
// Describing can run the dialog's logic, through the colour question and the owner-drawn items, so
// c must not refer into the live model; PostState passes a copy.
std::string DescribeControl(HeadlessView* view, WindowId dialog, const HeadlessControl& c,
                            uint32_t face) {
  std::string out = "{\"id\":" + std::to_string(c.id) +
                    ",\"kind\":" + std::to_string(static_cast<int32_t>(c.kind)) +
                    ",\"style\":" + std::to_string(c.style) + ",\"rect\":";
  AppendRect(&out, c.rect);
  out += ",\"text\":";
  AppendQuoted(&out, c.text);
  out += std::string(",\"enabled\":") + (c.enabled ? "true" : "false") +
         ",\"visible\":" + (c.visible ? "true" : "false") +
         ",\"checked\":" + std::to_string(c.checked) +
         ",\"ownerDraw\":" + (c.owner_draw ? "true" : "false") +
         ",\"pushed\":" + (c.pushed ? "true" : "false") + ",\"font\":" + std::to_string(c.font);
  out += ",\"transparent\":" + std::to_string(HeadlessAskControlColour(view, dialog, c.id));
  switch (c.kind) {
    case ControlKind::kComboBox: {
      out += ",\"selection\":" + std::to_string(c.selection) + ",\"items\":[";
      for (size_t i = 0; i < c.items.size(); ++i) {
        if (i > 0) out += ",";
        AppendQuoted(&out, c.items[i]);
      }
      out += "]";
      break;
    }
    // Each entry is described, also those scrolled out of sight, and in an owner-drawn list each
    // one is drawn and posted too. The cost of a state therefore grows with the length of the
    // list, not with its visible part.
    case ControlKind::kListBox: {
      out += ",\"itemHeight\":" + std::to_string(c.item_height) +
             ",\"caret\":" + std::to_string(c.caret) + ",\"top\":" + std::to_string(c.top_index) +
             ",\"entries\":[";
      for (size_t i = 0; i < c.entries.size(); ++i) {
        if (i > 0) out += ",";
        out += "{\"text\":";
        AppendQuoted(&out, c.entries[i].text);
        out += std::string(",\"selected\":") + (c.entries[i].selected ? "true" : "false");
        // List entries are drawn on white, while the owner-drawn controls in the default case get
        // the button face colour.
        if (c.owner_draw) out += DrawnItem(view, dialog, c.id, static_cast<int32_t>(i), 0xFFFFFF);
        out += "}";
      }
      out += "]";
      break;
    }
    case ControlKind::kUpDown:
      out += ",\"minimum\":" + std::to_string(c.minimum) +
             ",\"maximum\":" + std::to_string(c.maximum) +
             ",\"position\":" + std::to_string(c.position);
      break;
    default:
      // The model gives the button's draw state (its pressed bit) itself.
      if (c.owner_draw) out += DrawnItem(view, dialog, c.id, 0, face);
      break;
  }
  return out + "}";
}

// Every dialog still open, the innermost last, as the page is to show them.
void PostState(HeadlessView* view) {
  std::string out = "{\"cursor\":" + std::to_string(view->cursor) +
                    ",\"wait\":" + std::to_string(view->wait_cursor) + ",\"dialogs\":[";
  bool first = true;
  const uint32_t face = SystemColour(kColourButtonFace);
  for (const auto& window : view->windows) {
    // Windows without a dialog class have no template or logic to show, and an ended dialog drops
    // out of the page by no longer being listed.
    if (window->dialog_class == nullptr || window->ended) continue;
    const WindowId id = window->id;
    if (!first) out += ",";
    first = false;
    out += "{\"id\":" + std::to_string(id) + ",\"template\":" +
           std::to_string(window->dialog_class->dialog_template != nullptr
                              ? window->dialog_class->dialog_template->id
                              : 0) +
           ",\"caption\":";
    AppendQuoted(&out, window->caption);
    out += ",\"rect\":";
    AppendRect(&out, window->rect);
    out += ",\"focus\":" + std::to_string(window->model.focus);
    int painted = 0;
    // painted tells whether the logic drew anything. If it did not, the background field is left
    // out of the description altogether.
    OwnedBlock background(HeadlessPaintBackground(view, id, &painted));
    // The word in place of a control number keeps this key apart from the keys DrawnItem builds.
    const std::string key = std::to_string(id) + "/background";
    if (background && painted) {
      PostImage(key, background.get());
      out += ",\"background\":";
      AppendQuoted(&out, key);
    }
    out += ",\"controls\":[";
    // The window's controls may move while the logic draws; walk them by index.
    HeadlessWindow* w = HeadlessFindWindow(view, id);
    bool any = false;
    for (size_t i = 0; w != nullptr && i < w->model.controls.size(); ++i) {
      if (any) out += ",";
      any = true;
      // A copy, because describing the control runs the logic, which may change or reallocate the
      // vector. For the same reason the window is looked up again after each control, and the loop
      // ends if it has gone.
      const HeadlessControl control = w->model.controls[i];
      out += DescribeControl(view, id, control, face);
      w = HeadlessFindWindow(view, id);
    }
    // The template's unaddressed labels, which the headless view keeps no state for; placed
    // by the same dialog units (the 8-point font's base units, 6 x 13 pixels).
    const DialogTemplate* t = window->dialog_class->dialog_template;
    for (int32_t i = 0; t != nullptr && i < t->control_count; ++i) {
      const ControlTemplate& c = t->controls[i];
      // Controls with an id of their own were described from the model above; the template adds
      // just those with id 0 or -1.
      if (c.id != 0 && c.id != -1) continue;
      // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
      // height, in whole pixels: x = 7 gives 7 * 6 / 4 = 10, y = 10 gives 10 * 13 / 8 = 16.
      const int32_t x = c.x * 6 / 4, y = c.y * 13 / 8;
      out += std::string(any ? "," : "") +
             "{\"id\":-1,\"kind\":" + std::to_string(static_cast<int32_t>(c.kind)) +
             ",\"style\":" + std::to_string(c.style) + ",\"rect\":";
      AppendRect(&out, ViewRect{x, y, x + c.width * 6 / 4, y + c.height * 13 / 8});
      out += ",\"text\":";
      AppendQuoted(&out, c.text != nullptr ? c.text : "");
      out +=
          ",\"enabled\":true,\"visible\":true,\"checked\":0,\"ownerDraw\":false,"
          "\"font\":0,\"transparent\":1}";
      any = true;
    }
    out += "]}";
  }
  out += "]}";
  // The state goes out last: the pictures were posted while the description was being built, so
  // their keys are known to the page's side before the description names them.
  PostDialogState(out.c_str());
}

// A list box scrolls by whole entries, no further than shows its last entry at the bottom.
void Scroll(HeadlessView* view, WindowId dialog, int32_t control, int32_t delta) {
  HeadlessControl* c = HeadlessFindControl(view, dialog, control);
  if (c == nullptr || c->kind != ControlKind::kListBox) return;
  // The fallback of 16 keeps the division below from dividing by zero when no item height is set.
  const int32_t item = c->item_height > 0 ? c->item_height : 16;
  // Counts whole entries. A box 100 pixels high with 16-pixel entries shows 6, so with 10 entries
  // the last top index is 4, and scrolling by 3 from index 3 stops at 4. A list that fits stays at
  // 0.
  const int32_t shown = (c->rect.bottom - c->rect.top) / item;
  const int32_t count = static_cast<int32_t>(c->entries.size());
  const int32_t last = count > shown ? count - shown : 0;
  int32_t top = c->top_index + delta;
  top = top < 0 ? 0 : (top > last ? last : top);
  c->top_index = top;
}

void PlayInput(HeadlessView* view, WindowId dialog, const WebInput& input);

// Plays the input; a web page the logic opened meanwhile (the About box's) is named to the
// page, which shows its address: the page itself makes no request beyond its own files.
void Play(HeadlessView* view, WindowId dialog, const WebInput& input) {
  // Pages already in the list were announced by earlier calls, so only those added from this index
  // on are posted.
  const size_t pages = view->web_pages.size();
  PlayInput(view, dialog, input);
  for (size_t i = pages; i < view->web_pages.size(); ++i) PostWebPage(view->web_pages[i].c_str());
}

void PlayInput(HeadlessView* view, WindowId dialog, const WebInput& input) {
  // An input that names no dialog is meant for the one being driven.
  const WindowId target = input.dialog != 0 ? input.dialog : dialog;
  // Only the innermost dialog takes input, as a modal dialog disables its owners.
  if (target != dialog) return;
  switch (input.kind) {
    case WebInputKind::kClick:
      HeadlessClick(view, dialog, input.control);
      break;
    case WebInputKind::kType:
      HeadlessTypeText(view, dialog, input.control, input.text.c_str());
      break;
    case WebInputKind::kChoose:
      HeadlessChooseComboEntry(view, dialog, input.control, input.a);
      break;
    case WebInputKind::kButtonMouse:
      HeadlessButtonMouse(view, dialog, input.control, input.a, input.b != 0);
      break;
    case WebInputKind::kDoubleClick:
      // The entry is clicked first, so that the logic finds it as the list's current entry when
      // the double-click notification reaches it.
      HeadlessClickListEntry(view, dialog, input.control, input.a);
      HeadlessSendCommand(view, dialog, input.control, kNotifyDoubleClick);
      break;
    case WebInputKind::kListMouse:
      HeadlessListMouse(view, dialog, input.control, input.a, input.b, input.c);
      break;
    case WebInputKind::kSpin: {
      HeadlessWindow* w = HeadlessFindWindow(view, dialog);
      if (w != nullptr)
        ModelStepUpDown(&w->model, input.control, input.a, headless::CommandSink(view, dialog));
      break;
    }
    case WebInputKind::kScroll:
      Scroll(view, dialog, input.control, input.a);
      break;
    case WebInputKind::kCloseBox:
      HeadlessCloseBox(view, dialog);
      break;
    case WebInputKind::kKey:
      // The number comes from the page, so it is checked against the range of ModelKey before the
      // cast; a key outside it is ignored.
      if (input.a >= static_cast<int32_t>(ModelKey::kEnter) &&
          input.a <= static_cast<int32_t>(ModelKey::kDown)) {
        HeadlessKey(view, dialog, static_cast<ModelKey>(input.a));
      }
      break;
    // kNone and kAnswer end here too: they do nothing to a dialog.
    default:
      break;
  }
}

// False both for a window that no longer exists and for one that has ended but is still in the
// list. The driver asks this after each step that may have run the logic.
bool Open(HeadlessView* view, WindowId dialog) {
  const HeadlessWindow* w = HeadlessFindWindow(view, dialog);
  return w != nullptr && !w->ended;
}

using Clock = std::chrono::steady_clock;

}  // namespace

// On a timeout *input is left as it was. The kind is cast without a check, which is why PlayInput
// has a default case for numbers it does not know.
int WaitForWebInput(int32_t timeout_ms, WebInput* input) {
  int32_t fields[6] = {};
  // The buffer starts out zeroed, so the text reads as empty when the page's side writes none.
  std::vector<char> text(kTextCapacity);
  if (!WaitInput(timeout_ms, fields, text.data(), kTextCapacity)) return 0;
  input->kind = static_cast<WebInputKind>(fields[0]);
  input->dialog = static_cast<WindowId>(fields[1]);
  input->control = fields[2];
  input->a = fields[3];
  input->b = fields[4];
  input->c = fields[5];
  input->text = text.data();
  return 1;
}

// Runs the dialog until it ends: show the state, wait for an input or the nearest timer, play or
// fire it, and show what changed. An input brings a whole new state; a timer brings new pictures
// of the controls it repainted.
void DriveWebDialog(HeadlessView* view, WindowId dialog, void* /*user*/) {
  // The timers of the dialog (the emblem's) fire when they are due while the driver waits.
  std::vector<Clock::time_point> due;
  const auto reschedule = [&](const HeadlessWindow& window) {
    // Resizing keeps the deadlines already there. A timer added since the last pass gets the
    // present moment, so the next wait is zero.
    due.resize(window.timers.size(), Clock::now());
  };
  PostState(view);
  while (Open(view, dialog)) {
    const HeadlessWindow* w = HeadlessFindWindow(view, dialog);
    reschedule(*w);
    // Negative means no timer is running and the wait has no limit. Otherwise it becomes the
    // shortest time left: 40 ms and 15 ms give 15, and an overdue timer gives 0.
    int32_t wait = -1;
    const Clock::time_point now = Clock::now();
    for (size_t i = 0; i < w->timers.size(); ++i) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due[i] - now).count();
      const int32_t ms = left < 0 ? 0 : static_cast<int32_t>(left);
      wait = wait < 0 || ms < wait ? ms : wait;
    }
    WebInput input;
    if (WaitForWebInput(wait, &input)) {
      Play(view, dialog, input);
      if (Open(view, dialog)) PostState(view);
      // Back to the top, as the input may have started or stopped timers or ended the dialog; the
      // wait has to be worked out afresh.
      continue;
    }
    // Fire every timer that is due, then show again the owner-drawn controls it repainted
    // (the emblem's next picture).
    w = HeadlessFindWindow(view, dialog);
    // The repaint counts before firing; a control whose count differs afterwards was repainted by
    // a timer.
    std::vector<int> repaints;
    for (const HeadlessControl& c : w->model.controls) repaints.push_back(c.repaints);
    // One moment serves for the whole pass, so that a timer rescheduled within it is not found due
    // again.
    const Clock::time_point fired = Clock::now();
    for (size_t i = 0; w != nullptr && i < w->timers.size() && i < due.size(); ++i) {
      if (due[i] > fired) continue;
      // A copy, since firing may change the timer list; the window is looked up again afterwards
      // for the same reason.
      const HeadlessTimer timer = w->timers[i];
      // Set before firing and counted from now, not from the missed deadline, so late periods are
      // not made up: a 100 ms timer due at 1000 and fired at 1250 is next due at 1350.
      due[i] = fired + std::chrono::milliseconds(timer.period_ms);
      HeadlessFireTimer(view, dialog, timer.id);
      w = HeadlessFindWindow(view, dialog);
    }
    if (!Open(view, dialog)) break;
    const uint32_t face = SystemColour(kColourButtonFace);
    for (size_t i = 0; w != nullptr && i < w->model.controls.size() && i < repaints.size(); ++i) {
      const HeadlessControl c = w->model.controls[i];
      // List boxes are left out here: their entries are drawn one by one as part of a full state.
      if (c.repaints == repaints[i] || !c.owner_draw || c.kind == ControlKind::kListBox) continue;
      // Posting the picture is the purpose here; the description's tail is dropped, and no new
      // state is sent.
      static_cast<void>(DrawnItem(view, dialog, c.id, 0, face));
      w = HeadlessFindWindow(view, dialog);
    }
  }
  // The ended dialog is no longer listed in this last state, so the page is left with the dialogs
  // beneath it, or with none.
  PostState(view);
}

void AttachWebDialogs(HeadlessView* view) {
  view->driver = DriveWebDialog;
  view->driver_user = nullptr;
  view->messages_as_dialogs = true;
}

}  // namespace segora
