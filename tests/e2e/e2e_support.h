// SPDX-License-Identifier: MIT
// Helpers for the end-to-end tests of the `segora` program: running the built binary with its
// output captured (standard error on a pipe or on a terminal), small input pictures made from
// the sample photographs, and reading back a frame folder (frames, trace, task).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "image/dib.h"
#include "platform/memory.h"

namespace segora::testing {

struct RunResult {
  int status = -1;  // exit status; -1 when the program did not exit normally
  int signal = 0;   // the signal that ended it, 0 when it exited
  std::string out;  // standard output
  std::string err;  // standard error (with a terminal: everything the terminal received)
};

struct RunSetup {
  RunSetup() = default;
  RunSetup(std::vector<std::string> environment) : env(std::move(environment)) {}  // NOLINT

  std::vector<std::string> env;  // NAME=VALUE entries added to (or replacing in) the environment
  bool stderr_terminal = false;  // standard error on a pseudo-terminal instead of a pipe
  int terminal_columns = 0;      // with stderr_terminal: the terminal's width (0: the default)
  std::string input;             // standard input's bytes (empty: /dev/null)
  // When not empty: the program gets signal_number as soon as this file exists (with a final
  // "*": as soon as any name in its folder begins with what precedes the "*").
  std::string signal_when_exists;
  int signal_number = 0;
};

// Runs SEGORA_BINARY_DIR/segora with the arguments and waits for it.
RunResult RunSegora(const std::vector<std::string>& args, const RunSetup& setup = {});
// Runs any program found on PATH; status 127 when it cannot be started.
RunResult RunProgram(const std::vector<std::string>& argv);

// Writes the sample photographs numbered in photos (0..5, repeats allowed), reduced by taking
// every step-th pixel, as BMP files picture0.bmp, picture1.bmp, ... into folder; returns their
// paths in order (a picture that cannot be written fails the test, naming its file).
std::vector<std::string> WriteSamplePictures(const std::string& folder,
                                             const std::vector<int>& photos, int step);

struct TraceLine {
  int32_t code;
  std::string name;
  int32_t value;
  std::string detail;
  bool operator==(const TraceLine&) const = default;
};
std::vector<TraceLine> ReadTrace(const std::string& folder);
std::string FormatTrace(const std::vector<TraceLine>& lines);

// The numbers "key=N" of a trace detail ("index=0 delay=100 transparent=-1").
int64_t DetailNumber(const std::string& detail, const std::string& key);

// frame_NNNN.bmp of a folder, NNNN from 0 while the files exist, each as the packed DIB that
// followed the file header (checked: "BM", sizes, pixel offset). Owned blocks.
std::vector<OwnedBlock> ReadFrameFolder(const std::string& folder);

}  // namespace segora::testing
