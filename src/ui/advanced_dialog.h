// SPDX-License-Identifier: MIT
// The advanced settings dialog (template 1002), driven by the settings table: every row with a
// control id is bound to that control, its flags deciding how the control is filled, drawn and
// read.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "records/host_records.h"

namespace segora {

// Runs the dialog modally over owner. OK stores every number, choice and colour row into its
// setting and returns 1; Cancel returns 0 and keeps them. Check boxes change their settings at
// once on each click, so Cancel does not undo them. Colour buttons ask the host (ChooseColour)
// through host, which may be null (the buttons then keep their colours).
int32_t AdvancedDialog(WindowId owner, const HostContext* host);

}  // namespace segora
