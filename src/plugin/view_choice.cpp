// The plug-in's choice of view: the toolkit's when there is one and nothing forces headless,
// else the plug-in's own headless view.
#include "plugin/view_choice.h"

#include <cstdlib>
#include <cstring>

#include "ui/headless/headless_view.h"
#include "ui/toolkit_view.h"

namespace segora {
namespace {

bool HeadlessForced() {
  const char* wanted = std::getenv(kViewVariable);
  return wanted != nullptr && std::strcmp(wanted, "headless") == 0;
}

// The headless view of the plug-in itself, for hosts that show no windows of ours. It lives as
// long as the library; each run starts it afresh.
const View* PluginHeadlessView() {
  static HeadlessView* view = new HeadlessView;
  *view = HeadlessView{};
  return HeadlessViewOf(view);
}

}  // namespace

const View* ChoosePluginView() {
  if (!HeadlessForced()) {
    if (const View* toolkit = ToolkitView()) return toolkit;
  }
  return PluginHeadlessView();
}

}  // namespace segora
