// SPDX-License-Identifier: MIT
// Dispatch of the view calls to the current view.
#include "ui/view.h"

namespace segora {
namespace {

// Forwards the dialog logic's calls to whichever view this pointer names. A typical call takes one
// copy of the pointer, checks that the view and the needed table entry exist, then calls the entry
// with the view's self pointer ahead of its own arguments. Without a view or entry it returns a
// fixed failure value: 0 for status calls, -1 where 0 is a valid index or count. The text readers
// and SystemColour also put their own guards and fallbacks around the call. A view's ops pointer
// is followed unchecked, so a current view must have a table.
const View* g_current_view = nullptr;

}  // namespace

// Only the pointer changes: neither the old view nor the new one is told. Passing nullptr puts the
// dispatchers on their failure path and SystemColour on its default table.
void SetCurrentView(const View* view) {
  g_current_view = view;
}

const View* CurrentView() {
  return g_current_view;
}

// The forwarders of the OP rows: each checks the current view and calls one operation.
#define SEGORA_VIEW_SELF_ARGUMENTS(...) (v->self __VA_OPT__(, ) __VA_ARGS__)
#define SEGORA_VIEW_FORWARDER(result, field, name, forwarder, failure, parameters, arguments) \
  result forwarder parameters {                                                               \
    const View* v = g_current_view;                                                           \
    if (v == nullptr || v->ops->field == nullptr) return failure;                             \
    return v->ops->field SEGORA_VIEW_SELF_ARGUMENTS arguments;                                \
  }
#define SEGORA_VIEW_WRITTEN_OUT(result, field, name, forwarder, failure, parameters, arguments)
SEGORA_VIEW_OPERATIONS(SEGORA_VIEW_FORWARDER, SEGORA_VIEW_WRITTEN_OUT)
#undef SEGORA_VIEW_FORWARDER
#undef SEGORA_VIEW_WRITTEN_OUT
#undef SEGORA_VIEW_SELF_ARGUMENTS

// ---- The WRAPPED rows ------------------------------------------------------------------------

int32_t RunModalDialog(WindowId owner, const DialogClass& dialog, void* state) {
  // One read into a local, so that the null check, the table and the self pointer all belong to
  // the same view. The other dispatchers do the same.
  const View* v = g_current_view;
  // The order matters: the view is tested before its table is read, and || stops at the first true
  // test.
  if (v == nullptr || v->ops->run_modal == nullptr) return -1;
  return v->ops->run_modal(v->self, owner, &dialog, state);
}

int32_t GetControlText(WindowId dialog, int32_t control, char* text, int32_t capacity) {
  // Must come before the write below, which needs room for at least one character.
  if (capacity <= 0) return 0;
  // Terminated before the view is looked up, so the early return below still leaves an empty
  // string.
  text[0] = '\0';
  const View* v = g_current_view;
  if (v == nullptr || v->ops->get_text == nullptr) return 0;
  const int32_t n = v->ops->get_text(v->self, dialog, control, text, capacity);
  // A negative result from the view becomes 0, so callers never see a negative length: -1 gives 0,
  // 5 stays 5. The upper end is not limited here; keeping within capacity is the view's part.
  return n > 0 ? n : 0;
}

// An empty entry and a failed read both give 0 and normally an empty string; compare index with
// ComboCount when the difference matters.
int32_t ComboItemText(WindowId dialog, int32_t control, int32_t index, char* text,
                      int32_t capacity) {
  if (capacity <= 0) return 0;
  text[0] = '\0';
  const View* v = g_current_view;
  if (v == nullptr || v->ops->combo_get_item_text == nullptr) return 0;
  const int32_t n = v->ops->combo_get_item_text(v->self, dialog, control, index, text, capacity);
  return n > 0 ? n : 0;
}

// Same guards as GetControlText, applied to one list entry; ListCount tells an empty entry from an
// index out of range.
int32_t ListItemText(WindowId dialog, int32_t control, int32_t index, char* text,
                     int32_t capacity) {
  if (capacity <= 0) return 0;
  text[0] = '\0';
  const View* v = g_current_view;
  if (v == nullptr || v->ops->list_get_text == nullptr) return 0;
  const int32_t n = v->ops->list_get_text(v->self, dialog, control, index, text, capacity);
  return n > 0 ? n : 0;
}

uint32_t SystemColour(int32_t index) {
  // Keeps index within the default table read at the end. Valid values are 0 to 6; -1 or 7 gives
  // 0, which is black.
  if (index < 0 || index >= kSystemColourCount) return 0;
  const View* v = g_current_view;
  uint32_t colour = 0;
  // The view's colour counts only when its call reports success; otherwise control falls through
  // to the default. The mask clears the top byte, so 0xFF123456 becomes 0x123456.
  if (v != nullptr && v->ops->system_colour != nullptr &&
      v->ops->system_colour(v->self, index, &colour))
    return colour & 0xFFFFFFu;
  // Index 1, for example, gives 0x808080 when the view has no answer.
  return kDefaultSystemColours[index];
}

int DrawOwnerText(WindowId dialog, const OwnerDrawRequest& request, const OwnerDrawText& text) {
  const View* v = g_current_view;
  // A null text is refused here, so the view's routine is not called with one; an empty string
  // still goes through.
  if (v == nullptr || v->ops->draw_text == nullptr || text.text == nullptr) return 0;
  return v->ops->draw_text(v->self, dialog, &request, &text);
}

// Width and height are not written when a check here fails, so a layout must test the return value
// before using them.
int MeasureText(WindowId dialog, int32_t font, const char* text, int32_t* width, int32_t* height) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->measure_text == nullptr || text == nullptr) return 0;
  return v->ops->measure_text(v->self, dialog, font, text, width, height);
}

int OpenWebPage(const char* address) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->open_web_page == nullptr || address == nullptr) return 0;
  return v->ops->open_web_page(v->self, address);
}

}  // namespace segora
