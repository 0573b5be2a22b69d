// SPDX-License-Identifier: MIT
// What the two halves of the headless view share: event delivery and the list-box geometry the
// user's mouse needs.
#pragma once

#include <cstdint>

#include "ui/headless/headless_view.h"

namespace segora::headless {

// Delivers an event; commands the logic posts meanwhile arrive once the outermost event has
// been handled, as posted messages do.
int SendEvent(HeadlessView* view, WindowId window, const DialogEvent& event);
// Delivers an event at once, without flushing posted commands.
int DeliverEvent(HeadlessView* view, WindowId window, const DialogEvent& event);
// Delivers the commands the logic posted, once no event is being handled any more.
void FlushPosted(HeadlessView* view);
[[nodiscard]] DialogEvent MakeEvent(DialogEventKind kind, WindowId window);
// Where a window's controls send their notifications: command events to its logic. The sink
// holds the window, not a pointer into it.
[[nodiscard]] ModelSink CommandSink(HeadlessView* view, WindowId window);
[[nodiscard]] bool IsButtonLike(const HeadlessControl& control);
[[nodiscard]] bool ValidIndex(const HeadlessControl& control, int32_t index);
// A list entry's height in pixels.
[[nodiscard]] int32_t ItemHeight(const HeadlessControl& control);
// Selects one list entry as ListSetSelection does.
int SelectListEntry(HeadlessView* view, WindowId window, int32_t control, int32_t index);
// An entry's rectangle in the list's client coordinates.
[[nodiscard]] int ListEntryRect(HeadlessView* view, WindowId window, int32_t control, int32_t index,
                                ViewRect* rect);
// The entry under a screen point, -1 when none (no scrolling).
[[nodiscard]] int32_t ListEntryAt(HeadlessView* view, WindowId window, int32_t control,
                                  int32_t screen_x, int32_t screen_y);

}  // namespace segora::headless
