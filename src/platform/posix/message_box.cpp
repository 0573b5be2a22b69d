// SPDX-License-Identifier: MIT
// The platform message on POSIX desktops: one of the usual message programs, run directly (no
// shell, the text passed as one argument) and waited for.
#include "platform/message_box.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace segora {
namespace {

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Runs argv and waits; true when the program ran and ended normally with status 0 or 1 (a
// message program returns 1 when its window is closed rather than confirmed).
bool RunAndWait(char* const argv[]) {
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
}

}  // namespace

void ShowPlatformMessage(const char* text) {
  if (text == nullptr) text = "";
  std::fprintf(stderr, "%s\n", text);
  if (!HasDisplay()) return;
  char* message = const_cast<char*>(text);
  char zenity[] = "zenity", kdialog[] = "kdialog", xmessage[] = "xmessage";
  char error_flag[] = "--error", no_markup[] = "--no-markup", text_flag[] = "--text";
  char centre[] = "-center";
  char* const with_zenity[] = {zenity, error_flag, no_markup, text_flag, message, nullptr};
  char* const with_kdialog[] = {kdialog, error_flag, message, nullptr};
  char* const with_xmessage[] = {xmessage, centre, message, nullptr};
  if (RunAndWait(with_zenity) || RunAndWait(with_kdialog)) return;
  (void)RunAndWait(with_xmessage);
}

}  // namespace segora
