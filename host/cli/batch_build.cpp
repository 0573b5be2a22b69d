// SPDX-License-Identifier: MIT
// The batch build of `segora build`: the settings it starts from, the private configuration
// folder the plug-in sees, the host callback in front of the reference host, and the run of the
// plug-in itself with the scripted user at its dialogs.
#include "batch_build.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include "batch_run.h"
#include "image_decode.h"
#include "interrupt.h"
#include "list_input.h"
#include "memory_estimate.h"
#include "platform/app_data.h"
#include "platform/memory.h"
#include "plugin/plugin_build.h"
#include "posix_compat.h"
#include "settings/extra_settings.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

namespace segora::cli {
namespace {

// The reference host offers both capabilities, so the Pause and Delay fields take 1..1000.
constexpr uint8_t kCapabilities = kCapSupercompress | kCapTrueColour;

constexpr const char* kConfigHomeVariable = "SEGORA_CONFIG_HOME";
// The private folders' names: this stem, then six characters that carry the process's id.
constexpr const char* kPrivateFolderStem = "segora-run-";

std::string TemporaryFolder() {
  std::error_code error;
  std::string folder = std::filesystem::temp_directory_path(error).string();
  if (error || folder.empty()) folder = "/tmp";
  return folder;
}

// The configuration folder the plug-in sees while it runs: a new empty folder of our own named
// by SEGORA_CONFIG_HOME, so that what the main dialog reads when it starts is the run's own and
// what its close writes (its settings file, the list file) never reaches the user's files. The
// folder and what was written into it are removed, and the variable restored, when the guard
// ends. Its name carries the process's id, so that a later run can tell the folder of a run
// that was killed (SIGKILL leaves no time to remove it) and remove it then.
class PrivateConfigFolder {
 public:
  PrivateConfigFolder() {
    const std::string stem = TemporaryFolder() + "/" + kPrivateFolderStem;
    std::string folder;
    for (unsigned attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
      const std::string name = host::OwnTemporaryName(stem, "", attempt);
      if (host::compat::MakePrivateFolder(name.c_str()) == 0) folder = name;
      if (folder.empty() && errno != EEXIST) return;
    }
    if (folder.empty()) return;
    if (const char* old = std::getenv(kConfigHomeVariable)) previous_ = old;
    if (setenv(kConfigHomeVariable, folder.c_str(), 1) != 0) {
      std::error_code error;
      std::filesystem::remove_all(folder, error);
      return;
    }
    folder_ = folder;
  }
  ~PrivateConfigFolder() {
    if (folder_.empty()) return;
    if (previous_) {
      setenv(kConfigHomeVariable, previous_->c_str(), 1);
    } else {
      unsetenv(kConfigHomeVariable);
    }
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
  PrivateConfigFolder(const PrivateConfigFolder&) = delete;
  PrivateConfigFolder& operator=(const PrivateConfigFolder&) = delete;

  [[nodiscard]] bool ok() const { return !folder_.empty(); }
  [[nodiscard]] const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::optional<std::string> previous_;
};

// The run the callback serves; the callback carries no user pointer.
BatchRun* g_run = nullptr;

void PrintMessage(const HeadlessMessage& message, void* user) {
  BatchRun& run = *static_cast<BatchRun*>(user);
  ClearProgress(&run.bar);
  std::fprintf(stderr, "%s\n", message.text.c_str());
  // "Error reading file": say which file and why.
  ReportFailedLoad(run);
}

// What the plug-in calls. Choosing files is the scripted user's part, so ChooseFiles is answered
// from the script here and never reaches the reference host (nor its trace, which keeps the
// requests a build makes of the host); everything else is the reference host's, watched on the
// way back for the file it could not load and for the start and end of a build.
int32_t BatchHostCallback(TaskRecord* task, int32_t code, int32_t value, intptr_t data) {
  BatchRun* run = g_run;
  if (run == nullptr) return 0;
  if (code == kChooseFiles) {
    const ScriptAction* answer = TakeScriptAnswer(&run->answers, ScriptVerb::kAnswerFiles);
    return answer != nullptr
               ? FillFileListAnswer(*answer, reinterpret_cast<char*>(data), kFileListBufferSize)
               : 0;
  }
  if (code == kBuildStarting) run->build_started = true;
  const int32_t result = host::ReferenceHostCallback(task, code, value, data);
  if (code == kLoadImageFile && result == 0 && data != 0)
    run->failed_load = reinterpret_cast<const char*>(data);
  if (code == kFinishTask && value == 1) run->handed_over = true;
  return result;
}

int WriteTextFile(const char* path, const std::string& text) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && written ? 1 : 0;
}

// The plug-in's own files in the private folder, as a person's are when the plug-in starts: the
// run's settings with the dialog's defaults the options give, and the image list file of --list
// as it stands. 1, or 0 with *error set (and *list_failed when the list file was the trouble).
int WritePluginFiles(const BuildOptions& o, std::string* error, int* listed, bool* list_failed,
                     std::vector<ListedPicture>* pictures) {
  if (o.has_pause) g_settings.TransitionPause = static_cast<int32_t>(o.pause);
  if (o.has_delay) g_settings.TransitionDelay = static_cast<int32_t>(o.delay);
  if (o.has_transition) g_settings.TransitionType = o.transition;
  char path[1024];
  // Formatted here rather than by the plug-in's writer, whose text takes a block: the run's
  // own files must not depend on the memory budget, which is the build's to spend.
  const std::time_t now = std::time(nullptr);
  std::string text(FormatSettings(nullptr, 0, kSettingsTable, kSettingsCount, now), '\0');
  FormatSettings(text.data(), text.size() + 1, kSettingsTable, kSettingsCount, now);
  std::string extras(FormatExtraSettings(nullptr, 0, g_extra_settings), '\0');
  FormatExtraSettings(extras.data(), extras.size() + 1, g_extra_settings);
  text += extras;
  if (!SettingsFolder(kSettingsFileName, path, sizeof path) || !CreateFoldersForFile(path) ||
      !WriteTextFile(path, text)) {
    *error = "cannot write the run's settings into its private configuration folder";
    return 0;
  }
  if (o.list.empty()) return 1;
  std::error_code failure;
  if (!ListFilePath(path, sizeof path) ||
      !std::filesystem::create_directories(std::filesystem::path(path).parent_path(), failure)) {
    *error = "cannot copy the image list file " + o.list + " for the run";
    return 0;
  }
  *list_failed = !PrepareListFile(o.list, path, error, listed, pictures);
  return *list_failed ? 0 : 1;
}

// The plug-in run as a host runs it, over a window of the host's own.
void RunPlugin(BatchRun& run) {
  const WindowId host_window = HeadlessCreateWindow(&run.view, 0, nullptr);
  g_run = &run;
  (void)RunPluginBuild(host_window, &run.context);
  g_run = nullptr;
  HeadlessDestroyWindow(&run.view, host_window);
}

// What the run left: the plug-in's messages are out already; add the host's side of a failure.
int RunOutcome(BatchRun& run) {
  ClearProgress(&run.bar);
  if (!run.player.started) {
    PrintLine(run, "the dialog cannot be made");
    return kExitFailed;
  }
  if (run.usage_failed) return kExitUsage;
  if (!run.player.error.empty()) {
    PrintLine(run, "internal error: " + run.player.error);
    return kExitFailed;
  }
  // A picture that could not be added ended the play before Build: said already.
  if (!run.build_started) return kExitFailed;
  if (!run.handed_over) {
    if (!run.session.error.empty()) PrintLine(run, "the host says: " + run.session.error);
    return kExitFailed;
  }
  if (run.session.tasks_completed != 1) {
    PrintLine(run, run.options->output + ": " + run.session.error);
    return kExitFailed;
  }
  return kExitBuilt;
}

int TrueColourIntoGif(const BuildOptions& options) {
  return options.output_kind == host::OutputKind::kGif && g_settings.TransitionTruecolour != 0;
}

// What a signal must not leave behind besides the writer's part file or working folder (which
// the writers name to the handler themselves): the temporary file of -o -, the copy of a
// picture read from standard input, and the private configuration folder with what the plug-in
// writes into it.
void RegisterLeftovers(const BuildOptions& options, const PrivateConfigFolder& config,
                       InterruptCleanup* cleanup) {
  if (options.to_stdout) cleanup->AddFile(options.output);  // in the private folder
  if (!options.stdin_picture.empty()) cleanup->AddFile(options.stdin_picture);
  char path[1024];
  if (SettingsFolder(kSettingsFileName, path, sizeof path)) {
    cleanup->AddFile(path);
  }
  if (ListFilePath(path, sizeof path)) {
    cleanup->AddFile(path);
    const std::filesystem::path list(path);
    cleanup->AddFolder(list.parent_path().string());
    cleanup->AddFolder(list.parent_path().parent_path().string());
  }
  cleanup->AddFolder(config.folder());
}

}  // namespace

void PrintLine(BatchRun& run, const std::string& text) {
  ClearProgress(&run.bar);
  std::fprintf(stderr, "segora: %s\n", text.c_str());
}

void StartHost(BatchRun& run) {
  const BuildOptions& options = *run.options;
  run.session.output_kind = options.output_kind;
  run.session.output_path = options.output;
  run.session.options = options.task;
  // Transparent pictures show the matt colour, as does the frame around a contained picture.
  const uint32_t matt = static_cast<uint32_t>(g_settings.TransitionMattcolour) & 0xFFFFFF;
  run.session.decode.matt = matt;
  run.session.fit = options.fit;
  run.session.fit.matt = matt;
  run.session.expected_loads = static_cast<int32_t>(options.images.size());
  run.session.options.no_replace = options.no_clobber;
  run.session.refuse_create = options.refuse_create;
  run.session.refuse_add_image = options.refuse_add;
  run.session.trace_copy = options.trace_copy;
  run.bar.live = !options.quiet && isatty(STDERR_FILENO);
  run.bar.verbose = options.verbose;
  if (run.bar.live || run.bar.verbose) {
    run.session.progress_observer = DrawProgress;
    run.session.observer_user = &run.bar;
  }
  host::BeginHostSession(&run.session);
}

void DropOutput(BatchRun& run) {
  run.session.output_kind = host::OutputKind::kNone;
  run.session.output_path.clear();
}

void ReportSettingsOutOfRange(const std::string& file, const std::string& text) {
  const std::vector<const SettingDescriptor*> no_number = RowsWithoutNumbers(text);
  for (int32_t r = 0; r < kSettingsCount; ++r) {
    const SettingDescriptor& row = kSettingsTable[r];
    if (std::find(no_number.begin(), no_number.end(), &row) != no_number.end()) {
      // The reader takes it as 0, which a setting held to its range reads as the range's start.
      int64_t low = 0, high = 0;
      const bool ranged = SettingRange(row, &low, &high);
      std::fprintf(stderr, "segora: %s: the value of %s is not a number; it is read as %lld\n",
                   file.c_str(), row.key, static_cast<long long>(ranged && low > 0 ? low : 0));
      continue;
    }
    int64_t low = 0, high = 0;
    if ((row.flags & kSettingWriteOnly) != 0 || !SettingRange(row, &low, &high)) continue;
    const int64_t value = *row.value;
    if (value >= low && value <= high) continue;
    if (SettingHeldToRange(row)) {
      std::fprintf(stderr, "segora: %s: %s = %lld is outside %lld..%lld; it is read as %lld\n",
                   file.c_str(), row.key, static_cast<long long>(value),
                   static_cast<long long>(low), static_cast<long long>(high),
                   static_cast<long long>(value < low ? low : high));
      continue;
    }
    if (high == kLongestDelay) {
      std::fprintf(stderr,
                   "segora: %s: %s = %lld is outside 0..%lld; a GIF or WebP frame shows it as "
                   "%lld\n",
                   file.c_str(), row.key, static_cast<long long>(value),
                   static_cast<long long>(high), static_cast<long long>(value < 0 ? 0 : high));
      continue;
    }
    std::fprintf(stderr,
                 "segora: %s: %s = %lld is outside %lld..%lld; the plug-in's own rule for it "
                 "applies\n",
                 file.c_str(), row.key, static_cast<long long>(value), static_cast<long long>(low),
                 static_cast<long long>(high));
  }
}

// The text of the settings file a run reads (ini, or the per-user one), for the reports on it;
// empty when there is none.
std::string ReadSettingsText(const std::string& ini) {
  char path[1024];
  if (ini.empty() && !SettingsFolder(kSettingsFileName, path, sizeof path)) return "";
  const char* file = ini.empty() ? path : ini.c_str();
  // A pipe would block the run: only a regular file is read, as the settings reader does.
  if (host::CheckReadableFile(file, host::kMaxTextFileBytes) != nullptr) return "";
  std::FILE* f = std::fopen(file, "rb");
  if (f == nullptr) return "";
  std::string text;
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < host::kMaxTextFileBytes)
    text.append(buffer, n);
  std::fclose(f);
  return text;
}

int LoadRunSettings(const std::string& ini, const std::vector<SettingAssignment>& assignments,
                    std::string* error) {
  ResetSettings();
  g_extra_settings = ExtraSettings{};
  if (!ini.empty()) {
    if (const char* why = host::CheckReadableFile(ini.c_str(), host::kMaxTextFileBytes)) {
      *error = "cannot read the settings file " + ini + ": " + why;
      return 0;
    }
    if (!ReadSettingsFile(ini.c_str(), kSettingsTable, kSettingsCount)) {
      *error = "cannot read the settings file " + ini;
      return 0;
    }
  } else {
    // The per-user file, when there is one; a batch build never writes it. Something there
    // that is no regular file (a pipe would block the run) is passed over, with a word.
    char path[1024];
    const bool there =
        SettingsFolder(kSettingsFileName, path, sizeof path) && access(path, F_OK) == 0;
    const char* why = there ? host::CheckReadableFile(path, host::kMaxTextFileBytes) : nullptr;
    if (why != nullptr) {
      std::fprintf(stderr, "segora: %s: %s; the built-in settings apply\n", path, why);
    } else {
      ReadSettings(kSettingsFileName, kSettingsTable, kSettingsCount);
    }
  }
  ReportSettingsOutOfRange(ini.empty() ? kSettingsFileName : ini, ReadSettingsText(ini));
  for (const SettingAssignment& a : assignments) {
    if (a.extra != nullptr) {
      (void)SetExtraSetting(*a.extra, a.text, &g_extra_settings);  // checked when parsed
    } else {
      *a.row->value = a.value;
    }
  }
  return 1;
}

int CheckListFile(const std::string& path, std::string* error) {
  if (const char* why = host::CheckReadableFile(path.c_str(), host::kMaxTextFileBytes)) {
    *error = "cannot read the image list file " + path + ": " + why;
    return 0;
  }
  std::error_code folder_error;
  std::FILE* f =
      std::filesystem::is_directory(path, folder_error) ? nullptr : std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = "cannot read the image list file " + path;
    return 0;
  }
  std::fclose(f);
  return 1;
}

namespace {

// "Memory error" alone does not say that it was the temporary store's disk that ran out, nor
// where that is.
void ReportStoreFailure(BatchRun& run) {
  const int error = SegoraStoreWriteError();
  if (error == 0) return;
  const std::string folder = TemporaryFolder();
  const std::string remedy =
      "; free space there, set TMPDIR to a folder with more, or make the frames smaller "
      "(--max-size)";
  if (error < 0) {
    PrintLine(run, "the temporary store in " + folder +
                       " reached its limit (three quarters of the folder's free space when it was "
                       "made)" +
                       remedy);
    return;
  }
  std::string left;
  struct statvfs fs {};
  if (statvfs(folder.c_str(), &fs) == 0)
    left = " (" + std::to_string(static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize >> 20) +
           " MB free there now)";
  PrintLine(run, "the temporary store in " + folder +
                     " could not be written: " + std::strerror(error) + left + remedy);
}

// Tells before the build starts when its estimate passes what memory (or the budget set in the
// environment) and the temporary store can give, and stops it when its frames alone do. 0 when
// it is not to start.
int CheckBuildMemory(const BuildOptions& options, const std::vector<ListedPicture>& listed) {
  const MemoryEstimate estimate = EstimateBuildMemory(options, g_settings.TransitionType, listed);
  MemoryRoom room;
  room.budget_set = BlockBudgetIsSet();
  room.budget = BlockBudget();
  room.available = AvailableMemory();
  room.resident_limit = SegoraResidentLimit();
  room.store_room = SegoraStoreRoom();
  const MemoryVerdict verdict = JudgeBuildMemory(estimate, room, options);
  std::fputs(verdict.text.c_str(), stderr);
  return verdict.refuse ? 0 : 1;
}

// -o -: the finished file, taken out of the private folder (unlinked as soon as it is open, so
// that nothing is left of it whatever ends the copy) and copied to standard output.
int CopyToStdout(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return 0;
  std::remove(path.c_str());
  char buffer[65536];
  size_t n = 0;
  int ok = 1;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    ok = std::fwrite(buffer, 1, n, stdout) == n ? 1 : 0;
  ok = ok && !std::ferror(in);
  std::fclose(in);
  return ok && std::fflush(stdout) == 0 ? 1 : 0;
}

}  // namespace

// The end of a build renames its part file or working folder over the output: what that
// rename cannot replace is refused now, before any picture is read, rather than after the
// whole build. A mount point cannot be renamed over; a symbolic link to a folder would be
// replaced by the frames' folder rather than filled (and a link planted by someone else is
// never followed). "" when the output can be put in place, else why not.
std::string CheckOutputCanBeReplaced(const BuildOptions& options) {
#if defined(__linux__)
  if (options.to_stdout) return "";
  struct stat out {};
  if (lstat(options.output.c_str(), &out) != 0) return "";
  const bool folder = options.output_kind == host::OutputKind::kFolder;
  if (folder && S_ISLNK(out.st_mode)) {
    struct stat target {};
    if (stat(options.output.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
      std::error_code error;
      const std::string real = std::filesystem::canonical(options.output, error).string();
      return "cannot write frames into " + options.output_name +
             ": it is a symbolic link to a folder, which the finished frames would replace; name "
             "the folder itself" +
             (real.empty() ? std::string() : " (" + real + "/)");
    }
  }
  const std::string parent = std::filesystem::path(options.output).parent_path().string();
  struct stat above {};
  bool mount_point =
      stat(parent.empty() ? "." : parent.c_str(), &above) == 0 && above.st_dev != out.st_dev;
#if defined(STATX_ATTR_MOUNT_ROOT)
  struct statx x {};
  if (statx(AT_FDCWD, options.output.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &x) == 0 &&
      (x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
    mount_point = mount_point || (x.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
  if (mount_point)
    return "cannot write " + std::string(folder ? "frames into " : "") + options.output_name +
           ": it is a mount point, which the finished " + (folder ? "frames" : "file") +
           " cannot replace; " + (folder ? "write into a folder inside it" : "write elsewhere");
#else
  (void)options;
#endif
  return "";
}

int RunBuild(const BuildOptions& given) {
  if (TrueColourIntoGif(given)) {
    std::fprintf(stderr,
                 "segora: a GIF holds palette frames only; write true colour "
                 "(TransitionTruecolour=1) to a .webp file or a folder\nRun 'segora build "
                 "--help' for the options.\n");
    return kExitUsage;
  }
  if (const std::string why = CheckOutputCanBeReplaced(given); !why.empty()) {
    std::fprintf(stderr, "segora: %s\n", why.c_str());
    return kExitFailed;
  }
  // What runs that were killed left behind (a kill leaves no time to remove it): their private
  // folders, and part files beside this run's output.
  host::SweepDeadNames(TemporaryFolder(), kPrivateFolderStem, "", true);
  if (!given.to_stdout) host::SweepDeadParts(given.output);
  BuildOptions options = given;
  int status = kExitFailed;
  {
    // The handler is in place before the private folder exists, and the signals are held back
    // until the folder and every file the run puts in it are registered: a signal at any time
    // finds what it must remove named.
    InterruptCleanup cleanup;
    HeldSignals held;
    PrivateConfigFolder config;
    if (config.ok()) cleanup.AddFolder(config.folder());
    // -o -: the file is written in the private folder, and goes with it whatever happens.
    if (options.to_stdout && config.ok())
      options.output = config.folder() +
                       (options.output_kind == host::OutputKind::kGif ? "/out.gif" : "/out.webp");
    std::string error;
    int listed = 0;  // the pictures the list file names, loaded before the images
    bool list_failed = false;
    std::vector<ListedPicture> pictures;  // the list's
    if (!config.ok() || !WritePluginFiles(options, &error, &listed, &list_failed, &pictures)) {
      if (list_failed) {
        std::fprintf(stderr, "segora: %s\nRun 'segora build --help' for the options.\n",
                     error.c_str());
        return kExitUsage;
      }
      std::fprintf(
          stderr, "segora: %s\n",
          config.ok() ? error.c_str() : "cannot make a private configuration folder for the run");
      return kExitFailed;
    }
    RegisterLeftovers(options, config, &cleanup);
    held.Release();
    if (!CheckBuildMemory(options, pictures)) return kExitFailed;
    BatchRun run;
    run.options = &options;
    std::string script_error;
    if (!ParseUserScript(WriteUserScript(options), &run.script, &script_error)) {
      std::fprintf(stderr, "segora: internal error: %s\n", script_error.c_str());
      return kExitFailed;
    }
    run.answers.script = &run.script;
    run.player.script = &run.script;
    run.player.on_ready = CheckDialogReady;
    run.player.ready_user = &run;
    run.view.on_message = PrintMessage;
    run.view.on_message_user = &run;
    AttachScriptPlayer(&run.view, &run.player);
    run.context = host::MakeHostContext(kCapabilities);
    run.context.callback = BatchHostCallback;
    StartHost(run);
    run.session.expected_loads += listed;
    {
      ScopedCurrentView scoped(HeadlessViewOf(&run.view));
      RunPlugin(run);
    }
    status = RunOutcome(run);
    if (status == kExitFailed) ReportStoreFailure(run);
    FinishProgress(&run.bar);
    if (!host::EndHostSession() && status == kExitBuilt) {
      PrintLine(run, "cannot write the trace to " + options.trace_copy);
      status = kExitFailed;
    }
    if (status == kExitBuilt && options.to_stdout && !CopyToStdout(options.output)) {
      PrintLine(run, std::string("cannot write the animation to standard output: ") +
                         std::strerror(errno != 0 ? errno : EIO));
      status = kExitFailed;
    }
    if (status == kExitBuilt && !options.quiet) {
      const host::TaskOutput& out = run.session.output;
      const std::string name = options.to_stdout ? "standard output" : options.output_name;
      PrintLine(run, FormatBuildSummary(name, out));
    }
  }
  // Everything the run made is released by now; a block left over is a fault of ours.
  if (LiveBlockCount() != 0) {
    std::fprintf(stderr, "segora: internal error: %zu memory blocks were not released\n",
                 LiveBlockCount());
    return kExitFailed;
  }
  return status;
}

}  // namespace segora::cli
