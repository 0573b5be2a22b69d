// SPDX-License-Identifier: MIT
// The main dialog's Build and Test: the pipeline run over the dialog's image list.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "records/host_records.h"

namespace segora {

// BuildPipeline over list 113 of dialog: its entries as they stand, the default transition (0
// when none is selected), Pause and Delay of the dialog for the temporary entry of a single
// image, which goes in front of the list for the build, every failure shown as a message owned
// by the dialog, and the wait cursor meanwhile. Returns BuildPipeline's result; *cancelled
// (when given) is 1 when the host stopped the build (CapCancel), else 0.
[[nodiscard]] int BuildFromMainDialog(WindowId dialog, const HostContext* host, int test,
                                      int* cancelled = nullptr);

}  // namespace segora
