// SPDX-License-Identifier: MIT
// The page's host inside the WebAssembly module: one run of the plug-in for the page's worker.
#pragma once

#include <cstdint>

namespace segora::web {

// What a run ended with.
inline constexpr int kWebBuilt = 0;   // Build: the animation is ready
inline constexpr int kWebTested = 1;  // Test: the animation is ready, the dialog stayed open
inline constexpr int kWebFailed = 2;  // nothing was handed over; the messages said why

// Runs the plug-in as the command line's batch build does: its main dialog in the headless view
// with the person's actions of script_text, the page's pictures read from the module's file
// system, the animation (played loop times, 0 for ever) kept for the page. With script_text
// null the person works the dialogs in the page (ui/web/web_dialogs.h) and answers the host's
// file and colour choosers there; every animation handed over is posted to the page at once.
// button_look is the host's choice of button look (0: standard push buttons).
[[nodiscard]] int RunPlugin(const char* script_text, int loop, int32_t button_look);

}  // namespace segora::web
