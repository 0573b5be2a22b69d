// SPDX-License-Identifier: MIT
// Running the segora binary and reading back what it wrote.
#include "e2e/e2e_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "host/host_test_support.h"
#include "support/fixtures.h"
#include "task_writer.h"

extern char** environ;

namespace segora::testing {
namespace {

// Reads a little-endian number byte by byte, so p needs no alignment: 36 04 00 00 in hexadecimal
// gives 0x436, or 1078. The top byte is made unsigned first, because shifting it as an int could
// run into the sign bit.
uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// An inherited variable is left out when extra names it too, so the child does not see two values
// for one name and pick the wrong one.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra) replaced |= x.substr(0, x.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The pointers lead into the given strings, which must stay alive and unchanged until the spawn
// call has returned. The closing null pointer is how the spawn functions find the end.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> p;
  for (std::string& t : texts) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

// Reads both descriptors until each reports end of file (a terminal reports EIO instead).
void Drain(int out_fd, int err_fd, RunResult* result) {
  // Both descriptors are waited for together: reading one to its end first could leave the child
  // blocked on a full pipe at the other, and neither side would go on.
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&result->out, &result->err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, so a finished stream no longer wakes the loop.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// Whether the file exists, or with a final "*" whether any name in its folder begins so.
bool PathAppeared(const std::string& pattern) {
  // For "out/frame_*" the folder is "out" and the names must begin with "frame_". A folder that
  // does not exist yet gives no entries instead of an exception, so a caller can keep asking.
  if (pattern.empty() || pattern.back() != '*') return access(pattern.c_str(), F_OK) == 0;
  const std::filesystem::path prefix(pattern.substr(0, pattern.size() - 1));
  const std::string start = prefix.filename().string();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(prefix.parent_path(), error))
    if (entry.path().filename().string().rfind(start, 0) == 0) return true;
  return false;
}

// Starts the program, collects its output until both streams end, then reaps it. If the pipes or
// the terminal cannot be made, the result comes back as it was initialised.
RunResult Spawn(bool search_path, std::vector<std::string> argv, const RunSetup& setup) {
  RunResult result;
  int out_pipe[2];
  int err_pair[2];  // [0] what we read, [1] what the child writes to
  if (pipe(out_pipe) != 0) return result;
  if (setup.stderr_terminal) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(setup.terminal_columns);
    size.ws_row = 24;
    if (openpty(&err_pair[0], &err_pair[1], nullptr, nullptr,
                setup.terminal_columns > 0 ? &size : nullptr) != 0)
      return result;
  } else if (pipe(err_pair) != 0) {
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pair[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pair[0]);
  int in_pipe[2] = {-1, -1};
  if (!setup.input.empty()) {
    if (pipe(in_pipe) != 0) return result;
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
    // The child must not keep the writing end of its own input, or it would never see end of file
    // there.
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  } else {
    // Without input the child reads end of file at once instead of waiting on the test runner's
    // own input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  std::vector<std::string> env = Environment(setup.env);
  std::vector<char*> env_p = Pointers(env);
  std::vector<char*> argv_p = Pointers(argv);
  pid_t pid = 0;
  const int spawned =
      search_path ? posix_spawnp(&pid, argv_p[0], &actions, nullptr, argv_p.data(), env_p.data())
                  : posix_spawn(&pid, argv_p[0], &actions, nullptr, argv_p.data(), env_p.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent lets go of the writing ends; while it held them, Drain would never see end of file.
  close(out_pipe[1]);
  close(err_pair[1]);
  if (in_pipe[0] >= 0) close(in_pipe[0]);
  if (spawned != 0) {
    close(out_pipe[0]);
    close(err_pair[0]);
    if (in_pipe[1] >= 0) close(in_pipe[1]);
    // The status a shell gives for a command it cannot find.
    result.status = 127;
    return result;
  }
  if (in_pipe[1] >= 0) {
    // Small inputs only: the pipe takes them whole before the program reads.
    (void)!write(in_pipe[1], setup.input.data(), setup.input.size());
    close(in_pipe[1]);
  }
  std::thread signaller;
  std::atomic<bool> done{false};
  if (!setup.signal_when_exists.empty()) {
    // Looks every 2 milliseconds for the awaited file and then signals the child once. If the file
    // never appears, the end of the output sets done and the thread stops without a signal.
    signaller = std::thread([&] {
      while (!done && !PathAppeared(setup.signal_when_exists)) usleep(2000);
      if (!done) kill(pid, setup.signal_number);
    });
  }
  Drain(out_pipe[0], err_pair[0], &result);
  done = true;
  // Joined before waitpid: until the child is reaped its process number cannot be given to another
  // process, so the signal cannot reach a stranger.
  if (signaller.joinable()) signaller.join();
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  return result;
}

}  // namespace

RunResult RunSegora(const std::vector<std::string>& args, const RunSetup& setup) {
  std::vector<std::string> argv{std::string(SEGORA_BINARY_DIR) + "/segora"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Unless a test gives it a configuration folder of its own, the program gets an empty one
  // that it only ever reads: never the user's, never one another test writes to.
  RunSetup own = setup;
  // Only the variable's presence in setup.env counts; one inherited from the test runner's
  // environment is replaced by the empty folder below.
  bool has_home = false;
  for (const std::string& e : setup.env) has_home |= e.rfind("SEGORA_CONFIG_HOME=", 0) == 0;
  if (!has_home) {
    const std::string home = std::string(SEGORA_BINARY_DIR) + "/test-output/e2e-empty-config";
    std::error_code error;
    std::filesystem::create_directories(home, error);
    own.env.push_back("SEGORA_CONFIG_HOME=" + home);
  }
  return Spawn(false, argv, own);
}

// Looks the program up on PATH, unlike RunSegora, and gives it no configuration folder of its own.
RunResult RunProgram(const std::vector<std::string>& argv) {
  return Spawn(true, argv, {});
}

std::vector<std::string> WriteSamplePictures(const std::string& folder,
                                             const std::vector<int>& photos, int step) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < photos.size(); ++i) {
    OwnedBlock image(LoadPhotoSampled(photos[i], step));
    const std::string path = folder + "/picture" + std::to_string(i) + ".bmp";
    // The list keeps its length either way, so that a failure here is reported once and the
    // caller's indexing stays in bounds.
    if (!image || !host::WriteBmpFile(image.get(), path))
      ADD_FAILURE() << "cannot write the sample picture " << path;
    paths.push_back(path);
  }
  return paths;
}

std::vector<TraceLine> ReadTrace(const std::string& folder) {
  const Bytes bytes = ReadBytes(folder + "/trace.txt");
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::vector<TraceLine> lines;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    size_t start = 0;
    // Each turn takes the text before a tab; what follows the last tab is added after the loop.
    // Empty fields are kept, so the positions hold.
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    // One line with fewer than three fields empties the whole result, so a damaged trace is not
    // taken for a shorter one. A fourth field is optional; the first and third must be numbers,
    // since std::stoi throws otherwise.
    if (fields.size() < 3) return {};
    lines.push_back({std::stoi(fields[0]), fields[1], std::stoi(fields[2]),
                     fields.size() > 3 ? fields[3] : ""});
  }
  return lines;
}

std::string FormatTrace(const std::vector<TraceLine>& lines) {
  std::string text;
  for (const TraceLine& l : lines) {
    char number[96];
    std::snprintf(number, sizeof number, "%d %s %d", l.code, l.name.c_str(), l.value);
    text.append(number);
    if (!l.detail.empty()) text.append(" ").append(l.detail, 0, 60);
    text.append("\n");
  }
  return text;
}

// The key must start the text or follow a space, so "eight" is not found inside "height=48". In
// "width=64 height=48" the tag "height=" is at 9, and the number is read from 16, giving 48.
// INT64_MIN means not found.
int64_t DetailNumber(const std::string& detail, const std::string& key) {
  const std::string tag = key + "=";
  const size_t at = detail.find(tag);
  if (at == std::string::npos || (at > 0 && detail[at - 1] != ' ')) return INT64_MIN;
  return std::stoll(detail.substr(at + tag.size()));
}

// Reads frame_0000.bmp, frame_0001.bmp and so on up to the first missing number; later files are
// not looked at. One malformed frame gives an empty result, the same as a folder without frames.
std::vector<OwnedBlock> ReadFrameFolder(const std::string& folder) {
  std::vector<OwnedBlock> frames;
  for (int n = 0;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%04d.bmp", n);
    if (!FileExists(folder + name)) break;
    const Bytes bytes = ReadBytes(folder + name);
    if (bytes.size() < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M' ||
        Le32(&bytes[2]) != bytes.size()) {
      return {};
    }
    DibHeader h;
    std::memcpy(&h, &bytes[14], sizeof h);  // the file header leaves it unaligned
    // The sizes must agree exactly, with no spare bytes at the end, and the pixels must start
    // right after the colour table: with 256 colours at 14 + 40 + 4 * 256 = 1078. Bitmaps stored
    // top-down have a negative height and are refused.
    if (h.header_size != 40 || h.width <= 0 || h.height <= 0 ||
        14 + ImageBlockSize(h.width, h.height, h.bits) != bytes.size() ||
        Le32(&bytes[10]) != 14 + 40 + 4 * ColourTableEntries(h.bits)) {
      return {};
    }
    // The block leaves out the 14-byte file header and holds the rest: bitmap header, colour table
    // and pixels.
    OwnedBlock image(AllocBlock(kBlockMovable, bytes.size() - 14));
    if (!image) return {};
    {
      // The inner scope releases the lock before the block's ownership moves into the list.
      BlockLock lock(image.get());
      std::memcpy(lock.get(), &bytes[14], bytes.size() - 14);
    }
    frames.push_back(std::move(image));
  }
  return frames;
}

}  // namespace segora::testing
