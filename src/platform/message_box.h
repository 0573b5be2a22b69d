// SPDX-License-Identifier: MIT
// The platform's own modal message, for the plug-in's messages when it has no window of its own
// to show them in.
#pragma once

namespace segora {

// Shows text to the person at the machine in the platform's modal form and waits until they
// have read it: on Windows the system message box; elsewhere a desktop message window when a
// display is there and a message program is installed. The text also goes to standard error.
void ShowPlatformMessage(const char* text);

}  // namespace segora
