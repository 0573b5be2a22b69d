// Shared pieces of the dialog tests: a recording host, a driver that plays the user from a
// lambda, and small canvases.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/host_records.h"
#include "ui/draw/canvas.h"
#include "ui/headless/headless_view.h"

namespace segora::testing {

// A host whose callback records every request; help and colour requests answer as told.
struct RecordingHost {
  HostContext context{};
  std::vector<int32_t> codes;
  std::vector<std::string> help_references;
  std::vector<ColourRequest> colour_requests;
  std::vector<std::vector<uint8_t>> colour_palettes;  // the 768 bytes each request pointed to
  int32_t help_result = 1;
  int32_t colour_result = 1;
  uint32_t chosen_colour = 0;
};

// The callback has no user pointer, so the host of the running test is process-wide.
inline RecordingHost*& CurrentRecordingHost() {
  static RecordingHost* host = nullptr;
  return host;
}

inline int32_t RecordingCallback(TaskRecord* /*task*/, int32_t code, int32_t /*value*/,
                                 intptr_t data) {
  RecordingHost* host = CurrentRecordingHost();
  if (host == nullptr) return 0;
  host->codes.push_back(code);
  if (code == kOpenHelp) {
    host->help_references.emplace_back(reinterpret_cast<const char*>(data));
    return host->help_result;
  }
  if (code == kChooseColour) {
    auto* request = reinterpret_cast<ColourRequest*>(data);
    host->colour_requests.push_back(*request);
    host->colour_palettes.emplace_back(request->palette, request->palette + 768);
    if (host->colour_result != 0) request->colour = host->chosen_colour;
    return host->colour_result;
  }
  return 0;
}

// Makes host current for a scope with the recording callback.
class UseRecordingHost {
 public:
  explicit UseRecordingHost(RecordingHost* host) {
    host->context.interface_version = 0x1000;
    host->context.callback = RecordingCallback;
    CurrentRecordingHost() = host;
  }
  ~UseRecordingHost() { CurrentRecordingHost() = nullptr; }
  UseRecordingHost(const UseRecordingHost&) = delete;
  UseRecordingHost& operator=(const UseRecordingHost&) = delete;
};

// Plays the user of every modal dialog the view opens with play(view, dialog).
struct Player {
  std::function<void(HeadlessView*, WindowId)> play;
};

inline void PlayerDriver(HeadlessView* view, WindowId dialog, void* user) {
  auto* player = static_cast<Player*>(user);
  if (player->play) player->play(view, dialog);
}

inline void SetPlayer(HeadlessView* view, Player* player) {
  view->driver = PlayerDriver;
  view->driver_user = player;
}

// A 24-bit image of width x height filled with colour, for drawing tests.
inline ImageHandle MakeFilledCanvas(int32_t width, int32_t height, uint32_t colour) {
  ImageHandle image = CreateImage(width, height, nullptr, 24);
  BlockLock lock(image);
  auto* h = lock.as<DibHeader>();
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) WritePixel(h, x, y, colour);
  return image;
}

}  // namespace segora::testing
