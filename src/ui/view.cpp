// SPDX-License-Identifier: MIT
// Dispatch of the view calls to the current view.
#include "ui/view.h"

namespace segora {
namespace {

const View* g_current_view = nullptr;

}  // namespace

void SetCurrentView(const View* view) {
  g_current_view = view;
}

const View* CurrentView() {
  return g_current_view;
}

int32_t RunModalDialog(WindowId owner, const DialogClass& dialog, void* state) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->run_modal == nullptr) return -1;
  return v->ops->run_modal(v->self, owner, &dialog, state);
}

int EndModalDialog(WindowId dialog, int32_t result) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->end_dialog == nullptr) return 0;
  return v->ops->end_dialog(v->self, dialog, result);
}

int32_t ShowViewMessage(WindowId owner, const char* text) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->show_message == nullptr) return 0;
  return v->ops->show_message(v->self, owner, text);
}

int HasControl(WindowId dialog, int32_t control) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->has_control == nullptr) return 0;
  return v->ops->has_control(v->self, dialog, control);
}

int GetWindowBounds(WindowId window, ViewRect* rect) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->get_window_rect == nullptr) return 0;
  return v->ops->get_window_rect(v->self, window, rect);
}

int MoveWindowTo(WindowId window, int32_t x, int32_t y) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->move_window == nullptr) return 0;
  return v->ops->move_window(v->self, window, x, y);
}

int GetScreenSize(int32_t* width, int32_t* height) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->get_screen_size == nullptr) return 0;
  return v->ops->get_screen_size(v->self, width, height);
}

int RepaintControl(WindowId dialog, int32_t control, int now) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->repaint == nullptr) return 0;
  return v->ops->repaint(v->self, dialog, control, now);
}

int SetDialogTimer(WindowId dialog, int32_t timer, uint32_t period_ms) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->set_timer == nullptr) return 0;
  return v->ops->set_timer(v->self, dialog, timer, period_ms);
}

int KillDialogTimer(WindowId dialog, int32_t timer) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->kill_timer == nullptr) return 0;
  return v->ops->kill_timer(v->self, dialog, timer);
}

int SetWaitCursor(int on) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->set_wait_cursor == nullptr) return 0;
  return v->ops->set_wait_cursor(v->self, on);
}

int SetFocusControl(WindowId dialog, int32_t control) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->set_focus == nullptr) return 0;
  return v->ops->set_focus(v->self, dialog, control);
}

int32_t GetFocusControl(WindowId dialog) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->get_focus == nullptr) return 0;
  return v->ops->get_focus(v->self, dialog);
}

int SetControlText(WindowId dialog, int32_t control, const char* text) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->set_text == nullptr) return 0;
  return v->ops->set_text(v->self, dialog, control, text);
}

int GetCheck(WindowId dialog, int32_t control) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->get_check == nullptr) return 0;
  return v->ops->get_check(v->self, dialog, control);
}

int SetCheck(WindowId dialog, int32_t control, int checked) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->set_check == nullptr) return 0;
  return v->ops->set_check(v->self, dialog, control, checked);
}

int IsControlEnabled(WindowId dialog, int32_t control) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->is_enabled == nullptr) return 0;
  return v->ops->is_enabled(v->self, dialog, control);
}

int EnableControl(WindowId dialog, int32_t control, int enabled) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->enable == nullptr) return 0;
  return v->ops->enable(v->self, dialog, control, enabled);
}

int ShowControl(WindowId dialog, int32_t control, int visible) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->show == nullptr) return 0;
  return v->ops->show(v->self, dialog, control, visible);
}

int ComboReset(WindowId dialog, int32_t control) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->combo_reset == nullptr) return 0;
  return v->ops->combo_reset(v->self, dialog, control);
}

int32_t ComboAdd(WindowId dialog, int32_t control, const char* text) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->combo_add == nullptr) return -1;
  return v->ops->combo_add(v->self, dialog, control, text);
}

int32_t ComboCount(WindowId dialog, int32_t control) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->combo_count == nullptr) return -1;
  return v->ops->combo_count(v->self, dialog, control);
}

int32_t ComboSelection(WindowId dialog, int32_t control) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->combo_get_selection == nullptr) return -1;
  return v->ops->combo_get_selection(v->self, dialog, control);
}

int ComboSelect(WindowId dialog, int32_t control, int32_t index) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->combo_set_selection == nullptr) return 0;
  return v->ops->combo_set_selection(v->self, dialog, control, index);
}

int32_t ListInsert(WindowId dialog, int32_t control, int32_t index, const char* text) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->list_insert == nullptr) return -1;
  return v->ops->list_insert(v->self, dialog, control, index, text);
}

int32_t ListDelete(WindowId dialog, int32_t control, int32_t index) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->list_delete == nullptr) return -1;
  return v->ops->list_delete(v->self, dialog, control, index);
}

int32_t ListCount(WindowId dialog, int32_t control) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->list_count == nullptr) return -1;
  return v->ops->list_count(v->self, dialog, control);
}

int ListGetItemData(WindowId dialog, int32_t control, int32_t index, uint32_t* data) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->list_get_data == nullptr) return 0;
  return v->ops->list_get_data(v->self, dialog, control, index, data);
}

int ListSetItemData(WindowId dialog, int32_t control, int32_t index, uint32_t data) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->list_set_data == nullptr) return 0;
  return v->ops->list_set_data(v->self, dialog, control, index, data);
}

int32_t ListSelection(WindowId dialog, int32_t control) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->list_get_selection == nullptr) return -1;
  return v->ops->list_get_selection(v->self, dialog, control);
}

int ListSetSelection(WindowId dialog, int32_t control, int32_t index) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->list_set_selection == nullptr) return 0;
  return v->ops->list_set_selection(v->self, dialog, control, index);
}

int ListIsSelected(WindowId dialog, int32_t control, int32_t index) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->list_is_selected == nullptr) return 0;
  return v->ops->list_is_selected(v->self, dialog, control, index);
}

int ListSelect(WindowId dialog, int32_t control, int32_t index, int selected) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->list_select == nullptr) return 0;
  return v->ops->list_select(v->self, dialog, control, index, selected);
}

int32_t ListCaret(WindowId dialog, int32_t control) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->list_get_caret == nullptr) return -1;
  return v->ops->list_get_caret(v->self, dialog, control);
}

int ListSetCaret(WindowId dialog, int32_t control, int32_t index) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->list_set_caret == nullptr) return 0;
  return v->ops->list_set_caret(v->self, dialog, control, index);
}

int ListSetItemHeight(WindowId dialog, int32_t control, int32_t height) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->list_set_item_height == nullptr) return 0;
  return v->ops->list_set_item_height(v->self, dialog, control, height);
}

int UpDownRange(WindowId dialog, int32_t control, int32_t* minimum, int32_t* maximum) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->updown_get_range == nullptr) return 0;
  return v->ops->updown_get_range(v->self, dialog, control, minimum, maximum);
}

int UpDownSetRange(WindowId dialog, int32_t control, int32_t minimum, int32_t maximum) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->updown_set_range == nullptr) return 0;
  return v->ops->updown_set_range(v->self, dialog, control, minimum, maximum);
}

int UpDownPosition(WindowId dialog, int32_t control, int32_t* position) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->updown_get_position == nullptr) return 0;
  return v->ops->updown_get_position(v->self, dialog, control, position);
}

int UpDownSetPosition(WindowId dialog, int32_t control, int32_t position) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->updown_set_position == nullptr) return 0;
  return v->ops->updown_set_position(v->self, dialog, control, position);
}

int32_t GetControlText(WindowId dialog, int32_t control, char* text, int32_t capacity) {
  if (capacity <= 0) return 0;
  text[0] = '\0';
  const View* v = g_current_view;
  if (v == nullptr || v->ops->get_text == nullptr) return 0;
  const int32_t n = v->ops->get_text(v->self, dialog, control, text, capacity);
  return n > 0 ? n : 0;
}

int32_t ComboItemText(WindowId dialog, int32_t control, int32_t index, char* text,
                      int32_t capacity) {
  if (capacity <= 0) return 0;
  text[0] = '\0';
  const View* v = g_current_view;
  if (v == nullptr || v->ops->combo_get_item_text == nullptr) return 0;
  const int32_t n = v->ops->combo_get_item_text(v->self, dialog, control, index, text, capacity);
  return n > 0 ? n : 0;
}

int32_t ListItemText(WindowId dialog, int32_t control, int32_t index, char* text,
                     int32_t capacity) {
  if (capacity <= 0) return 0;
  text[0] = '\0';
  const View* v = g_current_view;
  if (v == nullptr || v->ops->list_get_text == nullptr) return 0;
  const int32_t n = v->ops->list_get_text(v->self, dialog, control, index, text, capacity);
  return n > 0 ? n : 0;
}

// ---- Drawing services -----------------------------------------------------------------------

int SetOwnerDraw(WindowId dialog, int32_t control, int on) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->set_owner_draw == nullptr) return 0;
  return v->ops->set_owner_draw(v->self, dialog, control, on);
}

int GetControlRect(WindowId dialog, int32_t control, ViewRect* rect) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->get_control_rect == nullptr) return 0;
  return v->ops->get_control_rect(v->self, dialog, control, rect);
}

int SetControlSize(WindowId dialog, int32_t control, int32_t width, int32_t height) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->set_control_size == nullptr) return 0;
  return v->ops->set_control_size(v->self, dialog, control, width, height);
}

int GetControlData(WindowId dialog, int32_t control, uint32_t* data) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->get_control_data == nullptr) return 0;
  return v->ops->get_control_data(v->self, dialog, control, data);
}

int SetControlData(WindowId dialog, int32_t control, uint32_t data) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->set_control_data == nullptr) return 0;
  return v->ops->set_control_data(v->self, dialog, control, data);
}

int SetControlFont(WindowId dialog, int32_t control, int32_t font) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->set_control_font == nullptr) return 0;
  return v->ops->set_control_font(v->self, dialog, control, font);
}

uint32_t SystemColour(int32_t index) {
  if (index < 0 || index >= kSystemColourCount) return 0;
  const View* v = g_current_view;
  uint32_t colour = 0;
  if (v != nullptr && v->ops->system_colour != nullptr &&
      v->ops->system_colour(v->self, index, &colour))
    return colour & 0xFFFFFFu;
  return kDefaultSystemColours[index];
}

int DrawOwnerText(WindowId dialog, const OwnerDrawRequest& request, const OwnerDrawText& text) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->draw_text == nullptr || text.text == nullptr) return 0;
  return v->ops->draw_text(v->self, dialog, &request, &text);
}

int MeasureText(WindowId dialog, int32_t font, const char* text, int32_t* width, int32_t* height) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->measure_text == nullptr || text == nullptr) return 0;
  return v->ops->measure_text(v->self, dialog, font, text, width, height);
}

int PostCommand(WindowId dialog, int32_t control, int32_t notification) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->post_command == nullptr) return 0;
  return v->ops->post_command(v->self, dialog, control, notification);
}

int OpenWebPage(const char* address) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->open_web_page == nullptr || address == nullptr) return 0;
  return v->ops->open_web_page(v->self, address);
}

int32_t ListItemFromPoint(WindowId dialog, int32_t control, int32_t screen_x, int32_t screen_y,
                          int autoscroll) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->list_item_from_point == nullptr) return -1;
  return v->ops->list_item_from_point(v->self, dialog, control, screen_x, screen_y, autoscroll);
}

int ListItemRect(WindowId dialog, int32_t control, int32_t index, ViewRect* rect) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->list_get_item_rect == nullptr) return 0;
  return v->ops->list_get_item_rect(v->self, dialog, control, index, rect);
}

int SetMouseCapture(WindowId dialog, int32_t control) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->set_capture == nullptr) return 0;
  return v->ops->set_capture(v->self, dialog, control);
}

int ReleaseMouseCapture() {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->release_capture == nullptr) return 0;
  return v->ops->release_capture(v->self);
}

int HasMouseCapture(WindowId dialog, int32_t control) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->has_capture == nullptr) return 0;
  return v->ops->has_capture(v->self, dialog, control);
}

int SetCursorShape(int32_t cursor) {
  const View* v = g_current_view;
  if (v == nullptr || v->ops->set_cursor == nullptr) return 0;
  return v->ops->set_cursor(v->self, cursor);
}

}  // namespace segora
