// SPDX-License-Identifier: MIT
// Every record that crosses the boundary between the plug-in and its host, the request codes
// and the callback type, under the C++ names the code uses.
//
// The records themselves, with their byte offsets checked at compile time and the 64-bit
// widening written down, are the C header that hosts compile against (segora3/segora3.h); this
// header names them in namespace segora and adds the typed request codes and constants.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory.h"
#include "platform/window.h"
#include "segora3/segora3.h"

namespace segora {

inline constexpr uint32_t kPluginInterfaceVersion = SEGORA3_INTERFACE_VERSION;  // generation 16

using ::ColourRequest;
using ::HostCallback;
using ::HostContext;
using ::ImageRecord;
using ::PluginInfo;
using ::TaskRecord;

// Capability bits of HostContext::capabilities.
inline constexpr uint8_t kCapSupercompress = SEGORA3_CAP_SUPERCOMPRESS;
inline constexpr uint8_t kCapTrueColour = SEGORA3_CAP_TRUE_COLOUR;
inline constexpr uint8_t kCapCancel = SEGORA3_CAP_CANCEL;

// The C records spell handles and windows as uint32_t; they are the same types here.
static_assert(sizeof(BlockHandle) == sizeof(ImageRecord::image));
static_assert(sizeof(WindowId) == sizeof(TaskRecord::window));
static_assert(sizeof(WindowId) == sizeof(ColourRequest::owner));

enum HostRequest : int32_t {
  kCreateTask = SEGORA3_CREATE_TASK,
  kAddImage = SEGORA3_ADD_IMAGE,
  kAddComment = SEGORA3_ADD_COMMENT,
  kFinishTask = SEGORA3_FINISH_TASK,
  kCreateTestTask = SEGORA3_CREATE_TEST_TASK,
  kChooseFiles = SEGORA3_CHOOSE_FILES,
  kLoadImageFile = SEGORA3_LOAD_IMAGE_FILE,
  kOpenHelp = SEGORA3_OPEN_HELP,
  kStageName = SEGORA3_STAGE_NAME,
  kChooseColour = SEGORA3_CHOOSE_COLOUR,
  kProgress = SEGORA3_PROGRESS,
  kPasteImage = SEGORA3_PASTE_IMAGE,
  kBuildStarting = SEGORA3_BUILD_STARTING,
};

inline constexpr size_t kFileListBufferSize = SEGORA3_FILE_LIST_BUFFER_SIZE;

}  // namespace segora
