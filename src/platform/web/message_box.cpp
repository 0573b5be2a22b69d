// SPDX-License-Identifier: MIT
// The platform's own message box in the browser build: the page's alert, which blocks the
// calling script as a modal box does (in a worker, where there is none, the console).
#include "platform/message_box.h"

#include <emscripten/emscripten.h>

#include <cstdio>

namespace segora {
namespace {

EM_JS(void, AlertPerson, (const char* text), {
  const words = UTF8ToString(text);
  if (typeof alert == = "function") {
    alert(words);
  } else {
    console.error(words);
  }
});

}  // namespace

void ShowPlatformMessage(const char* text) {
  if (text == nullptr) text = "";
  std::fprintf(stderr, "%s\n", text);
  AlertPerson(text);
}

}  // namespace segora
